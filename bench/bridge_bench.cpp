// Bytes per second through a bridge against a direct loopback connection and
// against socat in the same run, connections per second through a bridge,
// and a write-write-read exchange (which stalls ~40 ms when Nagle's algorithm
// meets a delayed ACK). Goal: at least 0.8x direct, ahead of socat, no stall.
// Run it in a loopback-only namespace:
//   unshare --net bash -c 'ip link set lo up; build/bench/bridge_bench'

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/async_runtime.h"
#include "remote/tailscale/bridge_manager.h"

extern char** environ;

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace velmaro::remote::tailscale;

constexpr std::size_t kTransfer = 64u << 20;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The device stand-in. Each connection starts with one byte of mode:
// 's' reads to the end and answers one byte; 'e' echoes; 'p' answers one byte
// for every two bytes it reads (the write-write-read exchange).
class Device {
 public:
  Device() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    asio::co_spawn(io_, serve(), asio::detached);
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~Device() {
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> serve() {
    while (true) {
      auto [error, socket] = co_await acceptor_.async_accept(asio::make_strand(io_), kTuple);
      if (error) co_return;
      socket.set_option(tcp::no_delay(true));
      asio::co_spawn(socket.get_executor(), handle(std::move(socket)), asio::detached);
    }
  }
  static asio::awaitable<void> handle(tcp::socket socket) {
    std::array<char, 65536> data;
    char mode = 0;
    auto [e0, n0] = co_await asio::async_read(socket, asio::buffer(&mode, 1), kTuple);
    if (e0) co_return;
    std::size_t pending = 0;
    while (true) {
      auto [error, n] = co_await socket.async_read_some(asio::buffer(data), kTuple);
      if (error) {
        if (mode == 's') co_await asio::async_write(socket, asio::buffer("k", 1), kTuple);
        co_return;
      }
      if (mode == 'e') {
        auto [we, wn] = co_await asio::async_write(socket, asio::buffer(data.data(), n), kTuple);
        if (we) co_return;
      } else if (mode == 'p') {
        pending += n;
        while (pending >= 2) {
          pending -= 2;
          co_await asio::async_write(socket, asio::buffer("r", 1), kTuple);
        }
      }
    }
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

Device& device() {
  static Device d;
  return d;
}

velmaro::AsyncRuntime& runtime() {
  static velmaro::AsyncRuntime rt;
  return rt;
}

std::uint16_t bridge_port() {
  static const std::uint16_t port = [] {
    BridgeManagerOptions options;
    options.executor = runtime().executor();
    options.bind_host = []() -> asio::awaitable<std::optional<std::string>> { co_return "127.0.0.1"; };
    options.bridge.peer_rule = [](const asio::ip::address& a) { return a.is_loopback(); };
    // The bench's many connections are sequential: the limit is never met.
    static auto manager = std::make_shared<TailscaleBridgeManager>(std::move(options));
    auto started = runtime().block_on(manager->start("127.0.0.1:" + std::to_string(device().port()), 45555));
    return started ? started->listen_port : std::uint16_t{0};
  }();
  return port;
}

// socat forwarding a port to the device, for comparison.
std::uint16_t socat_port() {
  static const std::uint16_t port = [] {
    const std::uint16_t listen = 45600;
    std::string listen_arg = "TCP-LISTEN:" + std::to_string(listen) + ",bind=127.0.0.1,reuseaddr,fork";
    std::string target_arg = "TCP:127.0.0.1:" + std::to_string(device().port()) + ",nodelay";
    char* argv[] = {const_cast<char*>("socat"), listen_arg.data(), target_arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "socat", nullptr, nullptr, argv, environ) != 0) return std::uint16_t{0};
    static struct Reaper {
      pid_t pid;
      ~Reaper() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    } reaper{pid};
    // Wait for its listener.
    asio::io_context io;
    for (int i = 0; i < 200; ++i) {
      tcp::socket probe(io);
      boost::system::error_code error;
      probe.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), listen), error);
      if (!error) {
        probe.close();
        return listen;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::uint16_t{0};
  }();
  return port;
}

enum Path { kDirect, kBridge, kSocat };

std::uint16_t port_of(Path path) {
  switch (path) {
    case kDirect: return device().port();
    case kBridge: return bridge_port();
    case kSocat: return socat_port();
  }
  return 0;
}

tcp::socket connect_to(asio::io_context& io, std::uint16_t port, char mode) {
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  socket.set_option(tcp::no_delay(true));
  asio::write(socket, asio::buffer(&mode, 1));
  return socket;
}

void BM_Throughput(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  if (port_of(path) == 0) {
    state.SkipWithError("path not available (socat missing?)");
    return;
  }
  asio::io_context io;
  std::vector<char> chunk(1 << 16, 'x');
  for (auto _ : state) {
    tcp::socket socket = connect_to(io, port_of(path), 's');
    for (std::size_t sent = 0; sent < kTransfer; sent += chunk.size()) asio::write(socket, asio::buffer(chunk));
    socket.shutdown(tcp::socket::shutdown_send);
    char done = 0;
    asio::read(socket, asio::buffer(&done, 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTransfer));
}
BENCHMARK(BM_Throughput)->ArgName("direct0_bridge1_socat2")->Arg(kDirect)->Arg(kBridge)->Arg(kSocat)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Connections(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  if (port_of(path) == 0) {
    state.SkipWithError("path not available");
    return;
  }
  asio::io_context io;
  for (auto _ : state) {
    tcp::socket socket = connect_to(io, port_of(path), 'e');
    char byte = 'c';
    asio::write(socket, asio::buffer(&byte, 1));
    asio::read(socket, asio::buffer(&byte, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Connections)->ArgName("direct0_bridge1_socat2")->Arg(kDirect)->Arg(kBridge)->Arg(kSocat)
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// Two small writes, then wait for the answer: milliseconds here mean a Nagle stall.
void BM_WriteWriteRead(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  if (port_of(path) == 0) {
    state.SkipWithError("path not available");
    return;
  }
  asio::io_context io;
  tcp::socket socket = connect_to(io, port_of(path), 'p');
  for (auto _ : state) {
    asio::write(socket, asio::buffer("a", 1));
    asio::write(socket, asio::buffer("b", 1));
    char reply = 0;
    asio::read(socket, asio::buffer(&reply, 1));
  }
}
BENCHMARK(BM_WriteWriteRead)->ArgName("direct0_bridge1_socat2")->Arg(kDirect)->Arg(kBridge)->Arg(kSocat)
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
