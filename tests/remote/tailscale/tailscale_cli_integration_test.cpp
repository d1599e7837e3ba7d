/*
 * Runs the Tailscale status lookup against a fake tailscale program that is found through the PATH
 * of a scoped environment. The later tests give the fake a report, an exit code or an error text,
 * put its variables in place and then block on the lookup through the fixture's runtime. The
 * environment has to be set before the call, because it decides which tool is found and what that
 * tool prints. An absent tool and a failing tool both yield a status, while a tool that hangs
 * yields an error.
 */
#include "remote/tailscale/tailscale_cli.h"

#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "support/fixtures.h"

namespace velmaro::remote::tailscale {
namespace {

using namespace std::chrono_literals;
using testing::EnvVars;
using testing::FakeTailscale;
using testing::ScopedEnv;
using testing::TempDir;

// Takes the list by value, so the caller's own variables stay as they were.
EnvVars with_path(EnvVars vars, const std::string& path) {
  vars.emplace_back("PATH", path);
  return vars;
}

class TailscaleCli : public ::testing::Test {
 protected:
  Result<TailscaleStatus> run(std::chrono::seconds limit = kStatusLimit) {
    return runtime.block_on(get_tailscale_status(limit));
  }
  // Declared before the runtime and so destroyed after it: the folder is still there while the
  // runtime shuts down.
  TempDir dir;
  AsyncRuntime runtime{{.io_threads = 2, .cpu_threads = 1}};
};

TEST_F(TailscaleCli, FindsTheToolOnThePathOnly) {
  {
    ScopedEnv env({{"PATH", "relative/bin:" + testing::fake_bin_dir().string()}});
    EXPECT_EQ(find_tailscale_cli(), testing::fake_bin_dir() / "tailscale");
  }
  {
    // A relative PATH entry would search the working folder: never.
    const auto cwd = std::filesystem::current_path();
    // The working folder now holds the fake tool, so a lookup that followed "." would find it.
    std::filesystem::current_path(testing::fake_bin_dir());
    ScopedEnv env({{"PATH", ".:" + dir.path().string()}});
    EXPECT_EQ(find_tailscale_cli(), std::nullopt);
    // The working folder belongs to the whole process, so it is put back before the run. PATH
    // still leads to no tool, and that must give a default status, not an error.
    std::filesystem::current_path(cwd);
    auto status = run();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, TailscaleStatus{});
  }
}

TEST_F(TailscaleCli, RunsStatusJsonAndReadsTheReport) {
  FakeTailscale fake(dir, testing::read_file(testing::fixtures_dir() / "fake-tailscale/status/running.json"));
  ScopedEnv env(with_path(fake.env(), testing::fake_bin_dir().string()));
  auto status = run();
  ASSERT_TRUE(status) << status.error().display();
  EXPECT_EQ(json::to_compact(*status),
            R"({"installed":true,"running":true,"backendState":"Running","selfIp":"100.101.102.103",)"
            R"("selfHostName":"workstation","peers":[)"
            R"({"id":"nodekey:0000000000000000000000000000000000000000000000000000000000000002","hostName":"pixel-7",)"
            R"("dnsName":"pixel-7.tail1234.ts.net","ipv4":"100.64.0.7","os":"android","online":true,"isShared":false},)"
            R"({"id":"nodekey:0000000000000000000000000000000000000000000000000000000000000003","hostName":"tablet",)"
            R"("dnsName":"tablet.shared-tailnet.ts.net","ipv4":"100.88.1.9","os":"android","online":false,"isShared":true}]})");
  EXPECT_EQ(fake.argvs(), (std::vector<testing::Argv>{{"status", "--json"}}));
  EXPECT_EQ(runtime.block_on(tailscale_self_ip()), "100.101.102.103");
}

TEST_F(TailscaleCli, FailuresOfTheToolBecomeTheBackendState) {
  struct Case {
    const char* name;
    std::string report;
    int exit_code;
    std::string stderr_text;
    std::string backend_state;
  } cases[] = {
      {"not running", "", 1, "failed to connect to local tailscaled; it doesn't appear to be running\n",
       "failed to connect to local tailscaled; it doesn't appear to be running"},
      {"silent failure", "", 1, " \n", "Unknown"},
      {"truncated report", R"({"BackendState": "Runn)", 0, "", "Unparseable: "},
  };
  for (const auto& c : cases) {
    FakeTailscale fake(dir, c.report, c.exit_code, c.stderr_text);
    ScopedEnv env(with_path(fake.env(), testing::fake_bin_dir().string()));
    auto status = run();
    ASSERT_TRUE(status) << c.name;
    EXPECT_TRUE(status->installed) << c.name;
    EXPECT_FALSE(status->running) << c.name;
    // Only the start is compared, so "Unparseable: " matches whatever detail follows it.
    EXPECT_EQ(status->backend_state.substr(0, c.backend_state.size()), c.backend_state) << c.name;
    EXPECT_EQ(runtime.block_on(tailscale_self_ip()), std::nullopt) << c.name;
  }
}

TEST_F(TailscaleCli, AHangingToolFailsWithTheRunnersTimeLimitText) {
  FakeTailscale fake(dir, "{}");
  EnvVars vars = with_path(fake.env(), testing::fake_bin_dir().string());
  // The delay of 2500 ms outlasts the 1 s limit passed to run() below.
  vars.emplace_back("FAKE_TAILSCALE_DELAY_MS", "2500");
  ScopedEnv env(vars);
  auto status = run(1s);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().display().find("Timed out: Command timed out after 1s: "), 0u) << status.error().display();
  // A bridge start treats it as no address.
  EXPECT_EQ(runtime.block_on(tailscale_self_ip()), std::nullopt);
}

}  // namespace
}  // namespace velmaro::remote::tailscale
