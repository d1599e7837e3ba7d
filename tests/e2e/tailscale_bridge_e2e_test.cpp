// The real program's bridges: registered at start, re-targeted by the device
// listing, stopped on the way out.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/paths.h"
#include "support/webdriver_session.h"
#include "../shell/gui_support.h"
#include "e2e/program_support.h"

namespace velmaro {
namespace {

using namespace std::chrono_literals;
using testing::invoke_script;

// The test drives the real program through WebDriver, with a fake adb, a private session bus and a
// fake tray host around it. Quitting goes through the tray menu, because the stop lines checked at
// the end are logged on the way out.
TEST(TailscaleBridgeE2e, ABridgeFollowsItsDeviceAndEndsWithTheProgram) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test runs this under Xvfb)";
  testing::TempDir home;
  testing::PrivateSessionBus bus;
  auto env = testing::isolated_environment(home);
  env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
  testing::FakeTrayHost host;
  ASSERT_TRUE(host.ready());
  // adb lists the device on its new port; the Tailscale client reports no address.
  testing::FakeAdb adb(home, {{"devices", nlohmann::json::array({{{"serial", "127.0.0.1:40123"}}})}});
  // The PATH entry is overwritten in place, so a lookup on PATH finds the fake programs and not
  // those installed on the machine.
  for (auto& [key, value] : env)
    if (key == "PATH") value = testing::fake_bin_dir().string();
  for (const auto& pair : adb.env()) env.push_back(pair);
  env.emplace_back("FAKE_TAILSCALE_STATUS", "stopped");

  testing::WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));
  auto program = testing::driven_program((home / "run").string());
  ASSERT_TRUE(program);

  // The bridge starts on target port 40000 while adb lists 40123, so the port check further down
  // can pass only if the listing moved the target.
  auto started = session.execute_async(
      invoke_script("start_tailscale_bridge", "{targetIp: '127.0.0.1:40000', listenPort: 46555}"));
  ASSERT_TRUE(started.contains("ok")) << started.dump();
  EXPECT_EQ(started["ok"]["listenPort"], 46555);

  // The next listing moves the bridge to the port adb lists.
  ASSERT_TRUE(session.execute_async(invoke_script("list_devices", "{}")).contains("ok"));
  auto status = session.execute_async(invoke_script("get_tailscale_bridge_status", "{}"));
  ASSERT_TRUE(status.contains("ok")) << status.dump();
  // A size of 1 shows that the bridge was re-targeted and not joined by a second one; it also
  // guards the [0] below.
  ASSERT_EQ(status["ok"]["bridges"].size(), 1u) << status.dump();
  EXPECT_EQ(status["ok"]["bridges"][0]["targetPort"], 40123) << status.dump();

  ASSERT_TRUE(testing::spin_until([&] { return !host.items().empty(); }, 20s));
  auto item = host.items().front();
  std::vector<testing::FakeTrayHost::MenuEntry> menu;
  // The lambda stores what it polls, so on success `menu` holds the same two entries that were
  // counted and menu[1] exists.
  ASSERT_TRUE(testing::spin_until([&] { return (menu = host.menu(item)).size() == 2; }, 20s));
  ASSERT_TRUE(host.click(item, menu[1].id));
  EXPECT_TRUE(testing::spin_until([&] { return testing::process_gone(*program); }, 20s));
  // The log is read after the wait for the process to end, since the stop lines are written during
  // shutdown.
  const std::string log = testing::read_file(home / "run" / "velmaro-bridge.log");
  EXPECT_NE(log.find("stop: bridge on port 46555 (target 127.0.0.1) removed via stop-all"), std::string::npos) << log;
  EXPECT_NE(log.find("stop: stop-all complete; 1 bridge(s) removed, 0 remaining"), std::string::npos) << log;
}

}  // namespace
}  // namespace velmaro
