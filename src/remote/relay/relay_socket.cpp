// The one translation unit of the websocket client (Beast and OpenSSL are
// slow to compile; keep them here and in relay_http.cpp only).

#include "remote/relay/relay_socket.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "remote/name_lookup.h"
#include "remote/relay/relay_tls.h"
#include "remote/relay/relay_model.h"

namespace velmaro::remote::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::string error_text(const beast::error_code& ec) {
  if (ec.category() == asio::error::get_ssl_category()) {
    if (auto reason = ERR_reason_error_string(static_cast<unsigned long>(ec.value()))) return reason;
  }
  return ec.message();
}

bool is_end_of_stream(const beast::error_code& ec) {
  return ec == asio::error::eof || ec == http::error::end_of_stream || ec == ssl::error::stream_truncated;
}

template <class Stream>
class BeastSocket final : public RelaySocket, public std::enable_shared_from_this<BeastSocket<Stream>> {
 public:
  template <class... Args>
  explicit BeastSocket(std::shared_ptr<ssl::context> tls, Args&&... args)
      : tls_(std::move(tls)), ws_(std::forward<Args>(args)...) {}

  websocket::stream<Stream>& ws() { return ws_; }

  void start_read(std::function<void(SocketMessage)> done) override {
    buffer_.clear();
    auto self = this->shared_from_this();
    ws_.async_read(buffer_, [self, done = std::move(done)](beast::error_code ec, std::size_t) {
      SocketMessage msg;
      if (!ec) {
        msg.kind = self->ws_.got_text() ? SocketMessage::Kind::Text : SocketMessage::Kind::Binary;
        msg.data = beast::buffers_to_string(self->buffer_.data());
      } else if (ec == websocket::error::closed) {
        msg.kind = SocketMessage::Kind::Close;
        const auto& reason = self->ws_.reason();
        if (reason.code != websocket::close_code::none) msg.close_code = static_cast<std::uint16_t>(reason.code);
        msg.close_reason = std::string(reason.reason.data(), reason.reason.size());
      } else if (is_end_of_stream(ec)) {
        msg.kind = SocketMessage::Kind::End;
      } else {
        msg.kind = SocketMessage::Kind::Error;
        msg.data = error_text(ec);
      }
      done(std::move(msg));
    });
  }

  asio::awaitable<std::optional<std::string>> send_text(std::string text) override {
    auto self = this->shared_from_this();
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(text), use_tuple);
    if (ec) co_return error_text(ec);
    co_return std::nullopt;
  }

  void drop() override {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  std::shared_ptr<ssl::context> tls_;  // outlives the stream that uses it
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
};

template <class Socket>
void client_settings(Socket& ws) {
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = websocket::stream_base::none();
  timeout.idle_timeout = websocket::stream_base::none();
  timeout.keep_alive_pings = false;
  ws.set_option(timeout);
}

std::string http_error(const http::response<http::string_body>& res) {
  return "HTTP error: " + std::to_string(res.result_int()) + " " + std::string(res.reason());
}

}  // namespace

asio::awaitable<Result<std::shared_ptr<RelaySocket>>> RelaySocket::connect(std::string url, SocketOptions options) {
  auto executor = co_await asio::this_coro::executor;
  auto parts = split_url(url);
  if (!parts) co_return AppError::message("URL error: " + parts.error().text());
  const bool tls = parts->scheme == "wss";
  if (!tls && parts->scheme != "ws") co_return AppError::message("URL error: URL scheme not supported");
  const std::string port = parts->port.empty() ? (tls ? "443" : "80") : parts->port;
  std::string host_field = parts->host.find(':') != std::string::npos ? "[" + parts->host + "]" : parts->host;
  if (!parts->port.empty()) host_field += ":" + parts->port;

  auto [rec, endpoints] = co_await lookup_host(parts->host, port);
  if (rec) co_return AppError::message("IO error: " + error_text(rec));

  http::response<http::string_body> res;
  if (!tls) {
    auto socket = std::make_shared<BeastSocket<beast::tcp_stream>>(nullptr, executor);
    auto& ws = socket->ws();
    auto [cec, ep] = co_await beast::get_lowest_layer(ws).async_connect(endpoints, use_tuple);
    if (cec) co_return AppError::message("IO error: " + error_text(cec));
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
    client_settings(ws);
    auto [hec] = co_await ws.async_handshake(res, host_field, parts->target, use_tuple);
    if (hec) {
      if (hec == websocket::error::upgrade_declined) co_return AppError::message(http_error(res));
      co_return AppError::message(error_text(hec));
    }
    ws.binary(false);
    co_return std::shared_ptr<RelaySocket>(socket);
  }

  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                   ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  ctx->set_verify_mode(ssl::verify_peer);
  if (auto roots = add_relay_roots(ctx->native_handle(), options.roots_pem); !roots) {
    co_return AppError::message("TLS error: " + roots.error().text());
  }
  auto socket = std::make_shared<BeastSocket<beast::ssl_stream<beast::tcp_stream>>>(ctx, executor, *ctx);
  auto& ws = socket->ws();
  auto [cec, ep] = co_await beast::get_lowest_layer(ws).async_connect(endpoints, use_tuple);
  if (cec) co_return AppError::message("IO error: " + error_text(cec));
  beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
  if (!expect_relay_host(ws.next_layer().native_handle(), parts->host)) {
    co_return AppError::message("TLS error: could not set the server name");
  }
  auto [tec] = co_await ws.next_layer().async_handshake(ssl::stream_base::client, use_tuple);
  if (tec) co_return AppError::message("TLS error: " + tls_failure_text(tec, ws.next_layer().native_handle()));
  client_settings(ws);
  auto [hec] = co_await ws.async_handshake(res, host_field, parts->target, use_tuple);
  if (hec) {
    if (hec == websocket::error::upgrade_declined) co_return AppError::message(http_error(res));
    co_return AppError::message(error_text(hec));
  }
  co_return std::shared_ptr<RelaySocket>(socket);
}

}  // namespace velmaro::remote::relay
