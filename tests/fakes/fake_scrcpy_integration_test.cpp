// The fake scrcpy and the fake Tailscale tool do what the session, engine
// and remote tests rely on. Window checks are in fake_scrcpy_gui_test.cpp.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "core/process_runner.h"
#include "support/fixtures.h"

namespace velmaro {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeScrcpy;
using testing::TempDir;

class FakeScrcpyTest : public ::testing::Test {
 protected:
  Result<CommandOutput> scrcpy(const FakeScrcpy& fake, std::vector<std::string> args,
                               std::vector<EnvPair> extra = {}, std::chrono::seconds limit = 20s) {
    auto env = fake.env();
    env.insert(env.end(), extra.begin(), extra.end());
    return rt.block_on(run_hidden_command(testing::fake_scrcpy(), std::move(args), env, limit));
  }

  AsyncRuntime rt{{.io_threads = 2, .cpu_threads = 1}};
  TempDir dir;
};

TEST_F(FakeScrcpyTest, VersionTextDefaultScriptedOrHanging) {
  FakeScrcpy plain(dir, json::object());
  auto out = scrcpy(plain, {"--version"});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->code, 0);
  EXPECT_TRUE(out->stdout_text.starts_with("scrcpy 3.1 <https://github.com/Genymobile/scrcpy>\n"));

  FakeScrcpy old(dir, {{"version_text", "scrcpy 2.4 <https://github.com/Genymobile/scrcpy>\n"}}, "old");
  EXPECT_EQ(scrcpy(old, {"--version"})->stdout_text, "scrcpy 2.4 <https://github.com/Genymobile/scrcpy>\n");

  auto hung = scrcpy(plain, {"--version"}, {{"FAKE_SCRCPY_VERSION_HANG", "1"}}, 1s);
  ASSERT_FALSE(hung.ok());
  EXPECT_EQ(hung.error().kind(), AppError::Kind::Timeout);
}

TEST_F(FakeScrcpyTest, ListingAnswersFromTheScenario) {
  FakeScrcpy fake(dir, {{"answers",
                         {{"--list-cameras",
                           {{"stdout", "[server] INFO: List of cameras:\n    --camera-id=0    (back, 4000x3000, fps=[15, 30])\n"}}},
                          {"--list-camera-sizes", {{"stderr", "ERROR: no camera\n"}, {"exit", 1}}}}}});
  auto cams = scrcpy(fake, {"-s", "R58M123", "--list-cameras"});
  ASSERT_TRUE(cams.ok());
  EXPECT_EQ(cams->code, 0);
  EXPECT_NE(cams->stdout_text.find("--camera-id=0"), std::string::npos);
  auto sizes = scrcpy(fake, {"-s", "R58M123", "--list-camera-sizes", "--camera-id=0"});
  ASSERT_TRUE(sizes.ok());
  EXPECT_EQ(sizes->code, 1);
  EXPECT_EQ(sizes->stderr_text, "ERROR: no camera\n");
}

TEST_F(FakeScrcpyTest, RunPrintsItsLinesJournalsArgvAndEnvironmentAndExits) {
  FakeScrcpy fake(dir, {{"lines", {"INFO: Device: [samsung] SM-G991B (Android 14)", {{"stderr", "WARN: Demuxer error"}}}},
                        {"run_ms", 50},
                        {"exit_code", 3}});
  auto out = scrcpy(fake, {"-s", "R58M123", "--no-window", "--window-title=Pixel 7 - R58M123"},
                    {{"ADB", "/opt/adb"}, {"SCRCPY_SERVER_PATH", "/opt/scrcpy-server"}});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->code, 3);
  EXPECT_EQ(out->stdout_text, "INFO: Device: [samsung] SM-G991B (Android 14)\n");
  EXPECT_EQ(out->stderr_text, "WARN: Demuxer error\n");
  auto starts = fake.events("start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["argv"], json({"-s", "R58M123", "--no-window", "--window-title=Pixel 7 - R58M123"}));
  EXPECT_EQ(starts[0]["env"]["ADB"], "/opt/adb");
  EXPECT_EQ(starts[0]["env"]["SCRCPY_SERVER_PATH"], "/opt/scrcpy-server");
  EXPECT_TRUE(fake.events("window").empty());
  auto exits = fake.events("exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["code"], 3);
}

TEST_F(FakeScrcpyTest, SigtermEndsItWithItsCodeOrIsIgnored) {
  struct Case {
    const char* name;
    json scenario;
    ExitStatus expected;
    const char* action;
  };
  const Case cases[] = {
      {"exits on SIGTERM", {{"sigterm_exit_code", 5}}, {5, std::nullopt}, "exit"},
      {"ignores SIGTERM", {{"on_sigterm", "ignore"}}, {std::nullopt, SIGKILL}, "ignored"},
  };
  for (const auto& c : cases) {
    TempDir case_dir;
    FakeScrcpy fake(case_dir, c.scenario);
    auto child = ChildProcess::start(rt.executor(), {testing::fake_scrcpy(), {"--no-window"}, fake.env()});
    ASSERT_TRUE(child.ok()) << c.name;
    for (int i = 0; i < 500 && fake.events("start").empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(rt.block_on((*child)->stop(500ms)), c.expected) << c.name;
    auto signals = fake.events("signal");
    ASSERT_EQ(signals.size(), 1u) << c.name;
    EXPECT_EQ(signals[0]["signal"], "TERM") << c.name;
    EXPECT_EQ(signals[0]["action"], c.action) << c.name;
  }
}

TEST_F(FakeScrcpyTest, WithoutADisplayItFailsLikeScrcpy) {
  FakeScrcpy fake(dir, json::object());
  auto out = scrcpy(fake, {"-s", "R58M123"}, {{"DISPLAY", ""}});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->code, 1);
  EXPECT_EQ(out->stderr_text, "ERROR: Could not create window: No available video device\n");
}

TEST(FakeTailscale, StatusReportFromAFileWithScriptedExit) {
  AsyncRuntime rt({.io_threads = 1, .cpu_threads = 1});
  TempDir dir;
  auto run = [&](const std::vector<EnvPair>& env) {
    auto out = rt.block_on(run_hidden_command(testing::fake_tailscale(), {"status", "--json"}, env, 20s));
    EXPECT_TRUE(out.ok());
    return out ? *out : CommandOutput{};
  };
  auto running = run({{"FAKE_TAILSCALE_STATUS", "running"}});
  EXPECT_EQ(running.code, 0);
  auto report = json::parse(running.stdout_text);
  EXPECT_EQ(report["BackendState"], "Running");
  EXPECT_EQ(report["Self"]["TailscaleIPs"][0], "100.101.102.103");
  EXPECT_EQ(report["Peer"].size(), 2u);

  EXPECT_EQ(json::parse(run({{"FAKE_TAILSCALE_STATUS", "stopped"}}).stdout_text)["BackendState"], "Stopped");

  testing::FakeTailscale down(dir, "", 1, "failed to connect to local tailscaled; it doesn't appear to be running\n");
  auto failed = run(down.env());
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.stderr_text, "failed to connect to local tailscaled; it doesn't appear to be running\n");
  EXPECT_EQ(down.argvs(), (std::vector<testing::Argv>{{"status", "--json"}}));
}

}  // namespace
}  // namespace velmaro
