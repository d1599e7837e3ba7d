// The scan's bounded connects on the multi-threaded runtime, on loopback only:
// connects that hang against a full accept queue, connects that end exactly at
// the limit, several scans at once. A connect and its timer completing on two
// io threads at once used to crash the program here.

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "adb/discovery.h"
#include "core/async_runtime.h"

namespace velmaro::adb {
namespace {

namespace ip = boost::asio::ip;
using namespace std::chrono_literals;

constexpr unsigned kIoThreads = 4;
constexpr int kRounds = 4;
constexpr int kScansAtOnce = 4;

ip::address_v4 loopback_host(unsigned host) { return ip::address_v4({127, 0, 0, static_cast<unsigned char>(host)}); }

// Listeners on 127.0.0.x, all on one port. A hanging host's accept queue is
// full (backlog 0, one connection held), so the kernel drops every further
// SYN and a connect to it hangs; an accepting host completes connects (nobody
// accepts them, the queue is long); any other host refuses at once.
class LoopbackHosts {
 public:
  LoopbackHosts(const std::vector<unsigned>& hanging, const std::vector<unsigned>& accepting) {
    for (unsigned host : accepting) listen_on(host, ip::tcp::socket::max_listen_connections);
    for (unsigned host : hanging) {
      auto& acceptor = listen_on(host, 0);
      auto& filler = fillers_.emplace_back(io_);
      filler.connect(acceptor.local_endpoint());
    }
  }
  std::uint16_t port() const { return port_; }
  std::string endpoint(unsigned host) const { return loopback_host(host).to_string() + ":" + std::to_string(port_); }

 private:
  ip::tcp::acceptor& listen_on(unsigned host, int backlog) {
    auto& acceptor = acceptors_.emplace_back(io_);
    ip::tcp::endpoint at(loopback_host(host), port_);
    acceptor.open(at.protocol());
    acceptor.bind(at);
    acceptor.listen(backlog);
    port_ = acceptor.local_endpoint().port();
    return acceptor;
  }

  boost::asio::io_context io_;
  std::uint16_t port_ = 0;
  std::deque<ip::tcp::acceptor> acceptors_;
  std::deque<ip::tcp::socket> fillers_;
};

// Runs `scans` scans at once on `rt` and waits for all of them.
std::vector<std::vector<std::string>> scan_at_once(AsyncRuntime& rt, const DiscoveryOptions& options, int scans) {
  std::vector<std::future<std::vector<std::string>>> running;
  for (int i = 0; i < scans; ++i) running.push_back(rt.spawn(scan_subnet_for_adb(options), boost::asio::use_future));
  std::vector<std::vector<std::string>> results;
  for (auto& r : running) {
    auto found = r.get();
    std::sort(found.begin(), found.end());
    results.push_back(std::move(found));
  }
  return results;
}

TEST(DiscoveryStress, HangingConnectsAgainstFullAcceptQueuesAreCutOffCleanly) {
  std::vector<unsigned> hanging;
  for (unsigned host = 3; host <= 254; host += 2) hanging.push_back(host);
  const std::vector<unsigned> accepting{10, 100, 200};
  LoopbackHosts hosts(hanging, accepting);

  AsyncRuntime rt({.io_threads = kIoThreads, .cpu_threads = 1});
  // The fixture itself: a connect to a full queue must hang, not be refused or complete.
  ASSERT_FALSE(rt.block_on(tcp_connect_with_timeout({loopback_host(hanging.front()), hosts.port()}, 100ms)));
  ASSERT_TRUE(rt.block_on(tcp_connect_with_timeout({loopback_host(accepting.front()), hosts.port()}, 1s)));

  DiscoveryOptions options;  // the real connector
  options.local_address = [] { return loopback_host(1); };
  options.scan_port = hosts.port();
  std::vector<std::string> expected{hosts.endpoint(10), hosts.endpoint(100), hosts.endpoint(200)};
  std::sort(expected.begin(), expected.end());
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& found : scan_at_once(rt, options, kScansAtOnce)) EXPECT_EQ(found, expected) << "round " << round;
  }
}

// A connector that answers "open" after the probe's own limit plus an offset
// chosen by the host: well before, exactly at, or well after the limit.
TEST(DiscoveryStress, ConnectsThatEndAtTheLimitEitherCountOrNotButNeverCrash) {
  enum class When { Early, AtLimit, Late };
  auto when = [](unsigned host) { return static_cast<When>(host % 3); };
  auto offset = [](When w) {
    switch (w) {
      case When::Early: return -100ms;
      case When::AtLimit: return 0ms;
      case When::Late: return 100ms;
    }
    return 0ms;
  };
  DiscoveryOptions options;
  options.local_address = [] { return loopback_host(1); };
  options.connect = [&](ip::tcp::endpoint to, std::chrono::milliseconds limit) -> boost::asio::awaitable<bool> {
    const auto host = to.address().to_v4().to_bytes()[3];
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit + offset(when(host)));
    auto [error] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return !error;
  };

  AsyncRuntime rt({.io_threads = kIoThreads, .cpu_threads = 1});
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& found : scan_at_once(rt, options, kScansAtOnce)) {
      std::size_t early = 0;
      for (const auto& endpoint : found) {
        const auto host = static_cast<unsigned>(std::stoul(endpoint.substr(endpoint.rfind('.') + 1)));
        EXPECT_NE(when(host), When::Late) << endpoint << " answered after the limit, round " << round;
        if (when(host) == When::Early) ++early;
      }
      EXPECT_EQ(early, 84u) << "every host that answered in time, round " << round;
    }
  }
}

}  // namespace
}  // namespace velmaro::adb
