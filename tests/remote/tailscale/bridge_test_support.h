#pragma once

// Loopback helpers for the bridge tests: a device stand-in that echoes, plain
// blocking clients, and the bridge log of this test process.

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "support/paths.h"

namespace velmaro::remote::tailscale::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Listens on every loopback address (127.0.0.0/8). Echoes what it reads; at the end of its input it writes "<eof>" and closes.
class EchoDevice {
 public:
  EchoDevice() : acceptor_(io_, tcp::endpoint(tcp::v4(), 0)) {
    asio::co_spawn(io_, serve(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~EchoDevice() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::atomic<int> accepted{0};
  std::atomic<int> open{0};

 private:
  asio::awaitable<void> serve() {
    while (true) {
      auto [error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
      if (error) co_return;
      ++accepted;
      asio::co_spawn(io_, echo(std::move(socket)), asio::detached);
    }
  }
  asio::awaitable<void> echo(tcp::socket socket) {
    ++open;
    char data[4096];
    while (true) {
      auto [error, n] = co_await socket.async_read_some(asio::buffer(data), asio::as_tuple(asio::use_awaitable));
      if (error == asio::error::eof) {
        co_await asio::async_write(socket, asio::buffer("<eof>", 5), asio::as_tuple(asio::use_awaitable));
      }
      if (error) break;
      auto [write_error, m] =
          co_await asio::async_write(socket, asio::buffer(data, n), asio::as_tuple(asio::use_awaitable));
      if (write_error) break;
    }
    --open;
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// A blocking client whose reads give up after `timeout`.
class Client {
 public:
  explicit Client(std::chrono::milliseconds timeout = std::chrono::seconds(10)) : socket_(io_) { timeout_ = timeout; }

  bool connect(std::uint16_t port, const std::string& to = "127.0.0.1", const std::string& from = "") {
    boost::system::error_code error;
    socket_.open(tcp::v4(), error);
    timeval tv{static_cast<time_t>(timeout_.count() / 1000), static_cast<suseconds_t>((timeout_.count() % 1000) * 1000)};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (!from.empty()) socket_.bind(tcp::endpoint(asio::ip::make_address(from), 0), error);
    if (error) return false;
    socket_.connect(tcp::endpoint(asio::ip::make_address(to), port), error);
    return !error;
  }
  bool send(const std::string& text) {
    boost::system::error_code error;
    asio::write(socket_, asio::buffer(text), error);
    return !error;
  }
  void shutdown_send() {
    boost::system::error_code error;
    socket_.shutdown(tcp::socket::shutdown_send, error);
  }
  // Reads until `size` bytes came, the end, an error or the timeout.
  std::string read(std::size_t size) {
    std::string out;
    char data[4096];
    while (out.size() < size) {
      boost::system::error_code error;
      const std::size_t n = socket_.read_some(asio::buffer(data), error);
      if (error) {
        last_error = error;
        break;
      }
      out.append(data, n);
    }
    return out;
  }
  // Reads to the end; the error that ended the reading is `last_error`.
  std::string read_all() { return read(static_cast<std::size_t>(-1)); }
  void close() {
    boost::system::error_code error;
    socket_.close(error);
  }
  boost::system::error_code last_error;

 private:
  asio::io_context io_;
  tcp::socket socket_;
  std::chrono::milliseconds timeout_;
};

inline bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The bridge log of this process, in a temporary folder of its own; set up
// before the first line is written.
inline const std::filesystem::path& bridge_log_dir() {
  static const std::filesystem::path dir = [] {
    char name[] = "/tmp/velmaro-bridge-test-XXXXXX";
    const char* made = ::mkdtemp(name);
    ::setenv("XDG_RUNTIME_DIR", made ? made : "/tmp", 1);
    return std::filesystem::path(made ? made : "/tmp");
  }();
  return dir;
}
inline std::string bridge_log() { return velmaro::testing::read_file(bridge_log_dir() / "velmaro-bridge.log"); }
inline bool log_has(const std::string& text) { return bridge_log().find(text) != std::string::npos; }

// A port on which nothing listens.
inline std::uint16_t closed_port() {
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

}  // namespace velmaro::remote::tailscale::testing
