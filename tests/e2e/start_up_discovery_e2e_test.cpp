// The real program started with an adb it detects, so that the page's start-up
// Wi-Fi discovery runs: mDNS, the remembered devices and the scan of the /24
// around the PC's own address, where almost every connect hangs to its limit.
#include <ifaddrs.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "e2e/program_support.h"
#include "support/fixtures.h"
#include "support/paths.h"
#include "support/webdriver_session.h"

namespace velmaro {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::WebDriverSession;

// The address the scan is centred on, and one host of its /24 that answers on
// the adb port; all the others are unroutable, so their connects hang.
constexpr const char* kOwnAddress = "10.77.0.2";
constexpr const char* kAnsweringHost = "10.77.0.7";

// Asked over netlink, which answers for this process's own namespace (sysfs
// may still show the machine's).
bool only_loopback_here() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool only_lo = true;
  for (ifaddrs* i = list; i; i = i->ifa_next)
    if (std::string(i->ifa_name) != "lo") only_lo = false;
  ::freeifaddrs(list);
  return only_lo;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Puts a /24 and a default route on the loopback of this private namespace,
// and takes them away again, so the program finds an address to scan around.
class LoopbackSubnet {
 public:
  LoopbackSubnet() {
    ok_ = run(std::string("ip addr add ") + kOwnAddress + "/24 dev lo") &&
          run(std::string("ip addr add ") + kAnsweringHost + "/32 dev lo") && run("ip route add default dev lo");
  }
  ~LoopbackSubnet() {
    run("ip route del default dev lo 2>/dev/null");
    run(std::string("ip addr del ") + kAnsweringHost + "/32 dev lo 2>/dev/null");
    run(std::string("ip addr del ") + kOwnAddress + "/24 dev lo 2>/dev/null");
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class StartUpDiscoveryE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test runs this under Xvfb)";
    env = testing::isolated_environment(home);
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
  }

  // The fake adb on PATH, so engine detection finds it and the page scans.
  testing::FakeAdb with_fake_adb(const nlohmann::json& scenario) {
    testing::FakeAdb adb(home, scenario);
    for (auto& [key, value] : env)
      if (key == "PATH") value = testing::fake_bin_dir().string();
    for (const auto& pair : adb.env()) env.push_back(pair);
    return adb;
  }

  TempDir home;
  testing::PrivateSessionBus bus;
  WebDriverSession::Environment env;
};

TEST_F(StartUpDiscoveryE2eTest, TheScanOfTheOwnSubnetFindsTheAnsweringHostAndTheProgramLives) {
  // Changing addresses and routes is only done where nothing but loopback
  // exists: the private namespace that scripts/test runs the suites in.
  if (::geteuid() != 0 || !only_loopback_here())
    GTEST_SKIP() << "needs root in a private network namespace with loopback only (scripts/test makes one)";
  LoopbackSubnet subnet;
  ASSERT_TRUE(subnet.ok()) << "could not put a test subnet on the namespace's loopback";

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor listener(
      io, {boost::asio::ip::make_address(kAnsweringHost), 5555});
  const std::string found = std::string(kAnsweringHost) + ":5555";

  testing::FakeAdb adb = with_fake_adb(
      {{"devices", nlohmann::json::array()}, {"endpoints", {{found, {{"connect", "ok"}, {"model", "Pixel_7"}}}}}});
  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));
  auto program = testing::driven_program((home / "run").string());
  ASSERT_TRUE(program);

  // The page connects to what its start-up discovery found.
  const auto connected = [&] {
    for (const auto& argv : adb.argvs())
      if (argv.size() >= 2 && argv[0] == "connect" && argv[1] == found) return true;
    return false;
  };
  EXPECT_TRUE(testing::spin_until(connected, 60s)) << "the start-up discovery did not reach " << found;

  // A second discovery while hanging connects are raced against their limits.
  auto again = session.execute_async(testing::invoke_script("discover_wireless_devices", "{}"));
  ASSERT_TRUE(again.contains("ok")) << again.dump();

  std::this_thread::sleep_for(10s);
  EXPECT_FALSE(testing::process_gone(*program)) << "the program died while discovering";
  auto now = session.execute_async(testing::invoke_script("now_iso_string", "{}"));
  EXPECT_TRUE(now.contains("ok")) << now.dump();
}

}  // namespace
}  // namespace velmaro
