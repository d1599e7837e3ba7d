#pragma once

// The relay's client websocket, apart from Beast: one connection, one read at
// a time, one write at a time. Pings are answered with the same payload by
// the websocket layer itself. "wss" verifies the server against the relay's roots
// (relay_tls.h, the same as the HTTP requests'), with SNI and a host-name check. Beast stays in relay_socket.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/result.h"

namespace velmaro::remote::relay {

struct SocketMessage {
  // End: the connection ended without a close message (TCP end, TLS cut short).
  enum class Kind { Text, Binary, Close, End, Error };
  Kind kind = Kind::Error;
  std::string data;  // the message, or the error text
  std::optional<std::uint16_t> close_code;
  std::string close_reason;
};

struct SocketOptions {
  // PEM roots to trust instead of the built-in web roots (tests).
  std::optional<std::string> roots_pem;
};

class RelaySocket {
 public:
  virtual ~RelaySocket() = default;

  // Opens `url` ("ws://" or "wss://") on the awaiting coroutine's executor.
  // Honours the awaiting coroutine's cancellation. The error is the text for
  // "WebSocket connect failed: {}".
  static boost::asio::awaitable<Result<std::shared_ptr<RelaySocket>>> connect(std::string url,
                                                                             SocketOptions options);

  // Starts one read; `done` runs on the socket's executor with what came.
  virtual void start_read(std::function<void(SocketMessage)> done) = 0;
  // Writes one text message; the error text, or nothing.
  virtual boost::asio::awaitable<std::optional<std::string>> send_text(std::string text) = 0;
  // Drops the connection at once, without a close message.
  virtual void drop() = 0;
};

}  // namespace velmaro::remote::relay
