#pragma once

// The relay's HTTP client: one request per client, no redirect followed, no
// connection kept. HTTPS verifies the server against the built-in web roots
// (never the system store, never SSL_CERT_FILE/SSL_CERT_DIR), with SNI and a
// host-name check. Beast and OpenSSL stay in relay_http.cpp.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/result.h"

namespace velmaro::remote::relay {

// The relay's replies are a few hundred bytes; a longer body is refused
// rather than held in memory.
inline constexpr std::size_t kMaxReplyBody = 4 * 1024 * 1024;

// Debian's Mozilla root set as PEM, built into the program.
std::string_view built_in_web_roots();

struct HttpClientOptions {
  // One limit for the whole request: connect, send, head and body.
  std::chrono::milliseconds total_limit{15'000};
  // PEM roots to trust instead of the built-in ones (tests).
  std::optional<std::string> roots_pem;
};

struct HttpRequest {
  std::string method;  // "GET", "POST", "DELETE"
  std::string url;
  std::optional<std::string> json_body;  // sent with content type application/json
};

// What became of a request. Either `unreachable` (no reply head), or a
// status with the body text (invalid UTF-8 made U+FFFD) or `body_error`.
struct HttpOutcome {
  std::optional<std::string> unreachable;
  unsigned status = 0;
  std::string body;
  std::optional<std::string> body_error;
};

class RelayHttpClient {
 public:
  // Fails with the TLS layer's text when the roots cannot be loaded.
  static Result<std::shared_ptr<RelayHttpClient>> build(HttpClientOptions options);
  ~RelayHttpClient();

  boost::asio::awaitable<HttpOutcome> send(HttpRequest request);

  struct Impl;

 private:
  explicit RelayHttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmaro::remote::relay
