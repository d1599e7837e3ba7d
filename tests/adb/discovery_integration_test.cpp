// Wireless discovery with the scan's base address, connector and clock
// injected, so that it only ever reaches loopback.

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "adb/discovery.h"
#include "adb_bridge_fixture.h"

namespace velmaro::adb {
namespace {

namespace ip = boost::asio::ip;
using nlohmann::json;
using testing::AdbBridge;
using namespace std::chrono_literals;

ip::address_v4 v4(const char* text) { return ip::make_address_v4(text); }

AppConfig with_saved(std::initializer_list<const char*> addresses) {
  AppConfig config = default_app_config();
  for (const char* address : addresses) {
    SavedWirelessDevice saved;
    saved.id = std::string("id-") + address;
    saved.address = address;
    config.saved_devices.push_back(saved);
  }
  return config;
}

std::vector<std::string> states_of(const std::vector<Device>& devices) {
  std::vector<std::string> out;
  for (const auto& d : devices) out.push_back(d.serial + "=" + d.state);
  return out;
}

// Counts what a connector is asked, and how many attempts are in flight at most.
struct ConnectorProbe {
  std::mutex mutex;
  std::vector<std::string> asked;
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};
  std::atomic<int> cancelled{0};

  void begin(const ip::tcp::endpoint& to) {
    {
      std::lock_guard lock(mutex);
      asked.push_back(to.address().to_string() + ":" + std::to_string(to.port()));
    }
    int now = ++in_flight;
    int seen = most_in_flight.load();
    while (now > seen && !most_in_flight.compare_exchange_weak(seen, now)) {
    }
  }
  std::size_t asked_count() {
    std::lock_guard lock(mutex);
    return asked.size();
  }

  // An attempt that takes `wait` and never connects; one that is cut off counts as cancelled.
  DiscoveryOptions::Connector waiting(std::chrono::milliseconds wait) {
    return [this, wait](ip::tcp::endpoint to, std::chrono::milliseconds) -> boost::asio::awaitable<bool> {
      begin(to);
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, wait);
      auto [error] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
      if (error) ++cancelled;
      --in_flight;
      co_return false;
    };
  }
  // The real connector, watched.
  DiscoveryOptions::Connector real() {
    return [this](ip::tcp::endpoint to, std::chrono::milliseconds limit) -> boost::asio::awaitable<bool> {
      begin(to);
      bool opened = co_await tcp_connect_with_timeout(to, limit);
      --in_flight;
      co_return opened;
    };
  }
};

TEST(Discovery, FindsExactlyTheTwoLoopbackListenersAndTheRememberedDevices) {
  boost::asio::io_context io;
  ip::tcp::acceptor first(io, {v4("127.0.0.2"), 0});
  first.listen();
  const unsigned short port = first.local_endpoint().port();
  ip::tcp::acceptor second(io, {v4("127.0.0.3"), port});
  second.listen();

  const std::string a = "127.0.0.2:" + std::to_string(port);
  const std::string b = "127.0.0.3:" + std::to_string(port);
  AdbBridge bridge(json::object(), with_saved({"127.0.0.9:1", "phone.lan", b.c_str()}));  // adb 29: no mdns
  ConnectorProbe probe;
  DiscoveryOptions options;
  options.local_address = [] { return v4("127.0.0.1"); };
  options.connect = probe.real();
  options.scan_port = port;
  options.now_millis = [] { return std::int64_t{1700000000000}; };

  auto devices = bridge.run(discover_wireless_devices(bridge.manager, options));
  EXPECT_EQ(states_of(devices), (std::vector<std::string>{a + "=available", b + "=available", "127.0.0.9:1=saved",
                                                          "phone.lan:5555=saved"}));
  for (const auto& d : devices) {
    EXPECT_EQ(d.connection, ConnectionKind::Wifi);
    EXPECT_EQ(d.last_seen, 1700000000000);
  }
  EXPECT_EQ(probe.asked_count(), 253u + 2u) << "253 scanned hosts and the two numeric saved addresses";
  EXPECT_EQ(std::count(probe.asked.begin(), probe.asked.end(), "127.0.0.1:" + std::to_string(port)), 0)
      << "the PC's own host is not scanned";
  auto info = bridge.log_messages("info");
  EXPECT_NE(std::find(info.begin(), info.end(), "Network scan finished: 4 wireless endpoint(s) found"), info.end());
}

TEST(Discovery, MdnsServicesAreOfferedUnlessTheirHostIsListed) {
  AdbBridge bridge(
      json{{"devices", {{{"serial", "192.168.1.40:5555"}}}},
           {"mdns",
            {{{"name", "adb-R3CN90ABCDE-Xy12Zq"}, {"type", "_adb-tls-connect._tcp."}, {"endpoint", "192.168.1.30:37099"}},
             {{"name", "adb-ZX1G22-Ab12Cd"}, {"type", "_adb-tls-connect._tcp."}, {"endpoint", "192.168.1.40:41000"}}}}});
  ConnectorProbe probe;
  DiscoveryOptions options;
  options.local_address = [] { return std::optional<ip::address_v4>(); };  // no usable address: no scan
  options.connect = probe.waiting(1ms);
  auto devices = bridge.run(discover_wireless_devices(bridge.manager, options));
  ASSERT_EQ(states_of(devices), (std::vector<std::string>{"192.168.1.30:37099=available"}));
  EXPECT_EQ(devices[0].hardware_serial, "R3CN90ABCDE");
  EXPECT_EQ(devices[0].ip, "192.168.1.30");
  EXPECT_EQ(devices[0].port, 37099);
  EXPECT_EQ(probe.asked_count(), 0u);
}

TEST(Discovery, NeverMoreThan48ScanProbesOr8SavedChecksInFlight) {
  std::vector<std::string> saved_addresses;
  for (int host = 1; host <= 20; ++host) saved_addresses.push_back("10.9.0." + std::to_string(host) + ":5555");
  AppConfig config = default_app_config();
  for (const auto& address : saved_addresses) {
    SavedWirelessDevice saved;
    saved.id = address;
    saved.address = address;
    config.saved_devices.push_back(saved);
  }
  AdbBridge bridge(json::object(), std::move(config));

  ConnectorProbe scan;
  ConnectorProbe saved;
  auto scan_connect = scan.waiting(30ms);
  auto saved_connect = saved.waiting(30ms);
  DiscoveryOptions options;
  options.local_address = [] { return v4("10.1.2.3"); };
  options.connect = [&](ip::tcp::endpoint to, std::chrono::milliseconds limit) {
    return to.address().to_v4().to_bytes()[1] == 9 ? saved_connect(to, limit) : scan_connect(to, limit);
  };
  auto devices = bridge.run(discover_wireless_devices(bridge.manager, options));
  EXPECT_EQ(scan.asked_count(), 253u);
  EXPECT_EQ(std::count(scan.asked.begin(), scan.asked.end(), "10.1.2.3:5555"), 0);
  EXPECT_EQ(scan.most_in_flight.load(), 48);
  EXPECT_EQ(saved.asked_count(), 20u);
  EXPECT_EQ(saved.most_in_flight.load(), 8);
  EXPECT_EQ(devices.size(), 20u);
}

TEST(Discovery, AConnectorThatNeverAnswersIsCutOffAtTheProbeLimit) {
  AdbBridge bridge(json::object(), with_saved({"10.9.0.1:5555"}));
  ConnectorProbe probe;
  DiscoveryOptions options;
  options.local_address = [] { return v4("10.1.2.3"); };
  options.connect = probe.waiting(1h);  // a black hole
  const auto started = std::chrono::steady_clock::now();
  auto devices = bridge.run(discover_wireless_devices(bridge.manager, options));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(probe.asked_count(), 254u);
  EXPECT_EQ(probe.cancelled.load(), 254) << "every attempt was cut off, none ran out by itself";
  // Six waves of 48 at 350 ms, then one saved check of 400 ms: never less.
  EXPECT_GE(took, 6 * kScanProbeLimit + kSavedProbeLimit);
  EXPECT_EQ(states_of(devices), (std::vector<std::string>{"10.9.0.1:5555=saved"}));
}

TEST(Discovery, ASecondDiscoveryWhileOneRunsAnswersWithTheLastResult) {
  AdbBridge bridge(json::object(), with_saved({"10.9.0.1:5555"}));
  ConnectorProbe probe;
  DiscoveryOptions options;
  options.local_address = [] { return v4("10.1.2.3"); };
  // Just under the probe's limit, so the first discovery lasts about two
  // seconds and a loaded machine still starts the second one inside it.
  options.connect = probe.waiting(300ms);

  auto during_a_discovery = [&]() -> std::vector<Device> {
    const std::size_t before = probe.asked_count();
    auto running = bridge.runtime.spawn(discover_wireless_devices(bridge.manager, options),
                                         boost::asio::use_future);
    while (probe.asked_count() == before) std::this_thread::sleep_for(1ms);
    auto meanwhile = bridge.run(discover_wireless_devices(bridge.manager, options));
    auto finished = running.get();
    EXPECT_EQ(probe.asked_count() - before, 254u) << "one scan and one saved check in all";
    EXPECT_EQ(states_of(finished), (std::vector<std::string>{"10.9.0.1:5555=saved"}));
    return meanwhile;
  };
  EXPECT_TRUE(during_a_discovery().empty()) << "nothing was found before the first discovery of the run";
  EXPECT_EQ(states_of(during_a_discovery()), (std::vector<std::string>{"10.9.0.1:5555=saved"}));
}

TEST(TcpConnectWithTimeout, OpensOnlyWhereSomethingListens) {
  boost::asio::io_context io;
  ip::tcp::acceptor acceptor(io, {v4("127.0.0.1"), 0});
  acceptor.listen();
  const auto open = acceptor.local_endpoint();
  ip::tcp::acceptor closing(io, {v4("127.0.0.1"), 0});
  const auto closed = closing.local_endpoint();
  closing.close();

  AsyncRuntime runtime;
  EXPECT_TRUE(runtime.block_on(tcp_connect_with_timeout(open, 350ms)));
  EXPECT_FALSE(runtime.block_on(tcp_connect_with_timeout(closed, 350ms)));
}

}  // namespace
}  // namespace velmaro::adb
