// Every time limit of the remote side holds while the name server never
// answers. The test program runs in a network and a mount namespace of its
// own, whose resolv.conf names a server on loopback that swallows every query
// and asks the resolver to wait 30 s for it.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "remote/name_lookup.h"
#include "remote/relay/relay_client.h"
#include "remote/relay/relay_stream.h"
#include "remote/tailscale/bridge_manager.h"
#include "remote/tailscale/bridge_test_support.h"
#include "support/private_network.h"

namespace velmaro::remote {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

constexpr const char* kSilentHost = "relay.silent.test";

// Made while the process has one thread: every later thread shares both namespaces.
const int kSilentServer = [] {
  if (!velmaro::testing::enter_private_network()) return -1;
  char dir[] = "/tmp/velmaro-silent-dns-XXXXXX";
  if (!::mkdtemp(dir)) return -1;
  const std::string conf = std::string(dir) + "/resolv.conf";
  std::ofstream(conf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    return -1;
  }
  // Bound and never read: each query waits in its queue unanswered.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(53);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return -1;
  return fd;
}();

class SilentNameServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSilentServer < 0) GTEST_SKIP() << "no private network and mount namespace here";
  }
  AsyncRuntime runtime{{.io_threads = 2, .cpu_threads = 1}};
};

TEST_F(SilentNameServer, RelayRequestsEndByTheirLimit) {
  relay::HttpClientOptions quick;
  quick.total_limit = 500ms;
  const std::string base = fmt::format("http://{}:8080", kSilentHost);
  const auto started = Clock::now();
  auto health = runtime.block_on(relay::relay_health(base, quick));
  auto listed = runtime.block_on(relay::relay_list_devices(base, quick));
  // Without the lookup's own 30 s.
  EXPECT_LT(Clock::now() - started, 15s);
  ASSERT_FALSE(health);
  EXPECT_EQ(health.error().text(), "Relay unreachable at " + base + ": error sending request: operation timed out");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text(), "Relay unreachable at " + base + ": error sending request: operation timed out");
}

TEST_F(SilentNameServer, AStreamConnectEndsByItsLimit) {
  relay::StreamOptions options;
  options.executor = runtime.executor();
  options.connect_limit = 500ms;
  relay::RelayStreamManager manager(std::move(options));
  const auto started = Clock::now();
  manager.spawn_stream(nullptr, fmt::format("http://{}:8080", kSilentHost), "d1", std::nullopt, std::nullopt);
  ASSERT_TRUE(tailscale::testing::wait_until([&] { return manager.last_stream_error("d1").has_value(); }, 20s));
  EXPECT_LT(Clock::now() - started, 15s);
  EXPECT_EQ(manager.last_stream_error("d1"), "WebSocket connect failed: timed out after 500 ms");
}

// The bridge's connect limit covers the target's lookup; the client is
// closed and its slot given back.
TEST_F(SilentNameServer, ABridgeTargetConnectEndsByItsLimit) {
  tailscale::BridgeManagerOptions options;
  options.executor = runtime.executor();
  options.bind_host = []() -> asio::awaitable<std::optional<std::string>> { co_return std::nullopt; };
  options.bridge.peer_rule = [](const asio::ip::address& a) { return a.is_loopback(); };
  options.bridge.connect_limit = 500ms;
  auto manager = std::make_shared<tailscale::TailscaleBridgeManager>(std::move(options));
  ASSERT_TRUE(runtime.block_on(manager->start(fmt::format("{}:5555", kSilentHost), std::nullopt)));
  tailscale::testing::Client client(20s);
  ASSERT_TRUE(client.connect(5555));
  client.send("CNXN");
  const auto started = Clock::now();
  EXPECT_EQ(client.read_all(), "");
  EXPECT_LT(Clock::now() - started, 15s);
  ASSERT_TRUE(tailscale::testing::wait_until([&] { return manager->status_for(5555).active_connections == 0; }));
  EXPECT_EQ(manager->status_for(5555).last_error,
            tailscale::describe_bridge_connect_error({kSilentHost, 5555}, asio::error::timed_out));
  manager->stop(std::nullopt);
}

// An abandoned lookup keeps nothing waiting: many in a row end by their
// limits, and a lookup of a literal address still answers.
TEST_F(SilentNameServer, AbandonedLookupsDoNotHoldLaterOnes) {
  auto race = [&](std::string host) {
    return runtime.block_on([](std::string h) -> asio::awaitable<int> {
      using namespace asio::experimental::awaitable_operators;
      asio::steady_timer limit(co_await asio::this_coro::executor, 200ms);
      auto outcome = co_await (lookup_host(h, "80") || limit.async_wait(asio::as_tuple(asio::use_awaitable)));
      if (outcome.index() == 1) co_return -1;
      co_return static_cast<int>(std::get<1>(std::get<0>(outcome)).size());
    }(std::move(host)));
  };
  const auto started = Clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(race(fmt::format("n{}.{}", i, kSilentHost)), -1);
  EXPECT_GE(race("127.0.0.1"), 1);
  EXPECT_LT(Clock::now() - started, 15s);
}

}  // namespace
}  // namespace velmaro::remote
