// The one translation unit of the HTTP client (Beast and OpenSSL are slow to
// compile; keep them here and in relay_socket.cpp only).

#include "remote/relay/relay_http.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/version.hpp>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/unicode.h"
#include "remote/name_lookup.h"
#include "remote/relay/relay_model.h"
#include "remote/relay/relay_tls.h"

namespace velmaro::remote::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

namespace {

std::string openssl_error_text() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "no certificate could be read";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

std::string error_text(const beast::error_code& ec) {
  if (ec == beast::error::timeout || ec == asio::error::operation_aborted) return "operation timed out";
  std::string text = ec.message();
  if (ec.category() == asio::error::get_ssl_category()) {
    // OpenSSL's reason alone reads best ("certificate verify failed").
    if (auto reason = ERR_reason_error_string(static_cast<unsigned long>(ec.value()))) text = reason;
  }
  return text;
}

}  // namespace

struct RelayHttpClient::Impl {
  HttpClientOptions options;
  ssl::context tls{ssl::context::tls_client};
};

RelayHttpClient::RelayHttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RelayHttpClient::~RelayHttpClient() = default;

Result<std::shared_ptr<RelayHttpClient>> RelayHttpClient::build(HttpClientOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  impl->tls.set_verify_mode(ssl::verify_peer);
  auto roots = add_relay_roots(impl->tls.native_handle(), impl->options.roots_pem);
  if (!roots) return std::move(roots).error();
  return std::shared_ptr<RelayHttpClient>(new RelayHttpClient(std::move(impl)));
}

namespace {

std::string body_limit_text() {
  return fmt::format("error decoding response body: the reply is larger than {} MiB", kMaxReplyBody / (1024 * 1024));
}

struct Exchange {
  http::request<http::string_body> request;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
};

// Sends the request on `stream` and reads the reply into `x`, all by the
// stream's deadline. Answers the stage's failure: `head_failed` when no head
// arrived.
template <class Stream>
asio::awaitable<void> exchange(Stream& stream, Exchange& x, HttpOutcome& out) {
  auto [wec, wn] = co_await http::async_write(stream, x.request, use_tuple);
  if (wec) {
    out.unreachable = error_text(wec);
    co_return;
  }
  auto [hec, hn] = co_await http::async_read_header(stream, x.buffer, x.parser, use_tuple);
  if (hec == http::error::body_limit) {
    // The head announced a body beyond the cap.
    out.status = x.parser.get().result_int();
    out.body_error = body_limit_text();
    co_return;
  }
  if (hec) {
    out.unreachable = error_text(hec);
    co_return;
  }
  out.status = x.parser.get().result_int();
  auto [bec, bn] = co_await http::async_read(stream, x.buffer, x.parser, use_tuple);
  if (bec == http::error::body_limit) {
    out.body_error = body_limit_text();
    co_return;
  }
  if (bec) {
    out.body_error = "error decoding response body: " + error_text(bec);
    co_return;
  }
  out.body = decode_utf8_lossy(x.parser.get().body());
}

}  // namespace

asio::awaitable<HttpOutcome> RelayHttpClient::send(HttpRequest request) {
  HttpOutcome out;
  auto executor = co_await asio::this_coro::executor;
  const auto deadline = std::chrono::steady_clock::now() + impl_->options.total_limit;

  auto parts = split_url(request.url);
  if (!parts) {
    out.unreachable = "builder error: " + parts.error().text();
    co_return out;
  }
  const bool tls = parts->scheme == "https";
  if (!tls && parts->scheme != "http") {
    out.unreachable = "builder error: URL scheme is not allowed";
    co_return out;
  }
  const std::string port = parts->port.empty() ? (tls ? "443" : "80") : parts->port;

  asio::steady_timer timer(executor, deadline);
  auto resolved = co_await (lookup_host(parts->host, port) || timer.async_wait(use_tuple));
  if (resolved.index() == 1) {
    out.unreachable = "error sending request: operation timed out";
    co_return out;
  }
  auto [rec, endpoints] = std::get<0>(resolved);
  if (rec) {
    out.unreachable = "error sending request: dns error: " + error_text(rec);
    co_return out;
  }

  Exchange x;
  x.parser.body_limit(kMaxReplyBody);
  x.parser.header_limit(64 * 1024);
  x.request.method_string(request.method);
  x.request.target(parts->target);
  x.request.version(11);
  std::string host_field = parts->host.find(':') != std::string::npos ? "[" + parts->host + "]" : parts->host;
  if (!parts->port.empty()) host_field += ":" + parts->port;
  x.request.set(http::field::host, host_field);
  x.request.set(http::field::accept, "*/*");
  x.request.set(http::field::connection, "close");
  if (request.json_body) {
    x.request.set(http::field::content_type, "application/json");
    x.request.body() = *request.json_body;
  }
  x.request.prepare_payload();

  beast::tcp_stream tcp_stream(executor);
  tcp_stream.expires_at(deadline);
  auto [cec, endpoint] = co_await tcp_stream.async_connect(endpoints, use_tuple);
  if (cec) {
    out.unreachable = "error sending request: " + error_text(cec);
    co_return out;
  }

  if (!tls) {
    co_await exchange(tcp_stream, x, out);
  } else {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(tcp_stream), impl_->tls);
    if (!expect_relay_host(stream.native_handle(), parts->host)) {
      out.unreachable = "error sending request: " + openssl_error_text();
      co_return out;
    }
    beast::get_lowest_layer(stream).expires_at(deadline);
    auto [hec] = co_await stream.async_handshake(ssl::stream_base::client, use_tuple);
    if (hec) {
      out.unreachable = "error sending request: " +
                        (hec == beast::error::timeout ? error_text(hec) : tls_failure_text(hec, stream.native_handle()));
      co_return out;
    }
    co_await exchange(stream, x, out);
    // The connection is dropped, not shut down: it is never reused.
  }
  if (out.unreachable) out.unreachable = "error sending request: " + *out.unreachable;
  co_return out;
}

}  // namespace velmaro::remote::relay
