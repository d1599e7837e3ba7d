// The fake scrcpy's window carries what the mirror-window lookup reads.

#include <cstdlib>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "core/process_runner.h"
#include "support/fixtures.h"

namespace velmaro {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(FakeScrcpyWindow, HasTheGivenTitlePidAndClass) {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as none, since no window could be opened with it either.
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  AsyncRuntime rt({.io_threads = 1, .cpu_threads = 1});
  testing::TempDir dir;
  testing::FakeScrcpy fake(dir, json::object());
  auto child = ChildProcess::start(
      rt.executor(), {testing::fake_scrcpy(),
                      {"-s", "R58M123", "--window-title", "Pixel 7 – R58M123", "--window-width=300", "--window-height=500"},
                      fake.env()});
  ASSERT_TRUE(child.ok()) << child.error().display();
  // Waits up to about 5 seconds for the fake to journal its window. If none appears, the size
  // check below ends the test before windows[0] is read.
  for (int i = 0; i < 500 && fake.events("window").empty(); ++i) std::this_thread::sleep_for(10ms);
  auto windows = fake.events("window");
  ASSERT_EQ(windows.size(), 1u);
  const auto id = windows[0]["id"].get<unsigned long>();
  EXPECT_EQ(windows[0]["title"], "Pixel 7 – R58M123");

  // xprop asks the X server for the properties by window id, so the checks rest on the window
  // itself and not on the fake's journal.
  auto props = rt.block_on(run_hidden_command(
      "/usr/bin/xprop", {"-id", fmt::format("{:#x}", id), "_NET_WM_PID", "_NET_WM_NAME", "WM_CLASS"}, {}, 10s));
  ASSERT_TRUE(props.ok()) << props.error().display();
  // The window has to carry the pid of the process started here, or a lookup by the child's pid
  // would not find it.
  EXPECT_NE(props->stdout_text.find(fmt::format("_NET_WM_PID(CARDINAL) = {}", (*child)->pid())), std::string::npos)
      << props->stdout_text;
  EXPECT_NE(props->stdout_text.find("_NET_WM_NAME(UTF8_STRING) = \"Pixel 7 – R58M123\""), std::string::npos)
      << props->stdout_text;
  EXPECT_NE(props->stdout_text.find("WM_CLASS(STRING) = \"scrcpy\", \"scrcpy\""), std::string::npos)
      << props->stdout_text;

  // Code 0 without a signal shows that the fake ended by itself when asked to stop and did not
  // have to be killed.
  EXPECT_EQ(rt.block_on((*child)->stop(2s)), (ExitStatus{0, std::nullopt}));
}

}  // namespace
}  // namespace velmaro
