#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/admin_password.h"
#include "config/config_store.h"
#include "support/command_harness.h"

namespace velmaro {
namespace {

using nlohmann::json;
using testing::CommandHarness;

// The soft limit on open files lowered for the test, put back after it.
struct LowOpenFileLimit {
  explicit LowOpenFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    low.rlim_cur = std::min(soft, saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &low);
  }
  ~LowOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
  rlimit saved{};
};

struct NoInstalledCredential {
  NoInstalledCredential() { set_initial_admin_credential_file(""); }
  ~NoInstalledCredential() { set_initial_admin_credential_file(kInitialAdminCredentialFile); }
};

// Many page commands at once, under a soft limit of 256 open files: the
// listings share their `adb devices -l` runs, so no command runs out of
// descriptors and every save works.
TEST(CommandFlood, SavesKeepWorkingAndListingsShareTheirAdbRuns) {
  NoInstalledCredential no_credential;
  testing::TempDir dir;
  // A slow listing, so that the flood arrives while one runs.
  testing::FakeAdb adb(dir, json{{"devices", json::array()},
                                 {"rules", {{{"match", {{"exact", {"devices", "-l"}}}}, {"delay_ms", 300},
                                             {"pass", true}}}}});
  testing::ScopedEnv adb_env(adb.env());
  CommandHarness h;
  ASSERT_TRUE(h.call("list_devices", "{}").ok);
  LowOpenFileLimit low(256);

  constexpr int kCommands = 600;
  std::mutex mutex;
  std::condition_variable answered;
  int replies = 0;
  std::vector<std::string> failures;
  for (int i = 0; i < kCommands; ++i) {
    auto done = [&](bool ok, std::string text) {
      std::lock_guard lock(mutex);
      if (!ok) failures.push_back(std::move(text));
      ++replies;
      answered.notify_all();
    };
    if (i % 10 == 0) {
      h.send("rename_device", json{{"serial", "S" + std::to_string(i)}, {"alias", "Phone"}}.dump(), done);
    } else {
      h.send("list_devices", "{}", done);
    }
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, std::chrono::minutes(3), [&] { return replies == kCommands; }))
        << replies << " of " << kCommands << " answered";
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
  EXPECT_EQ(config_snapshot(*h.state->config).aliases.size(), static_cast<std::size_t>(kCommands / 10));

  std::size_t runs = 0;
  for (const auto& argv : adb.argvs()) runs += argv == testing::Argv{"devices", "-l"};
  // One run each would be 601; joined, a handful (how many depends on the load).
  EXPECT_LE(runs, 30u);
  std::cout << "adb devices -l runs for " << kCommands << " commands: " << runs << "\n";
}

}  // namespace
}  // namespace velmaro
