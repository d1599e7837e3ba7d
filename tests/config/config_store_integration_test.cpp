/*
 * Drives a whole config store on a real folder, first from eight threads, then from child
 * processes killed at random moments. Both tests use the same mix of changes. The threaded one
 * requires the file to equal the store's memory; the other reloads after each kill and requires no
 * warnings and no lost aliases.
 */
#include "config/config_store.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/admin_password.h"
#include "support/paths.h"
#include "support/temp_home.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::read_file;
using velmaro::testing::TempHome;

constexpr const char* kStamp = "20260102-030405";

SavedWirelessDevice device(int n) {
  SavedWirelessDevice d;
  d.id = "id-" + std::to_string(n);
  d.address = "10.0.0." + std::to_string(n % 200) + ":5555";
  return d;
}

// One change of a mixed workload, chosen by `n`.
Result<AppConfig> change(ConfigStore& store, int n) {
  // Case 2 removes what the preceding step added: n = 6 removes the address of device 5. Threads
  // start at multiples of 1000, so they share these addresses, and a removal may find its device
  // already gone; the tests still require ok.
  switch (n % 4) {
    case 0:
      return set_device_alias(store, "serial-" + std::to_string(n % 13), "alias " + std::to_string(n));
    case 1:
      return upsert_saved_wireless_device(store, device(n));
    case 2:
      return remove_saved_wireless_device(store, device(n - 1).address);
    default: {
      AppConfig next = config_snapshot(store);
      next.language = "lang-" + std::to_string(n);
      next.window_positions["w" + std::to_string(n % 7)] = WindowGeometry{n, -n, 640, 480};
      return replace_config(store, std::move(next));
    }
  }
}

class ConfigStoreIntegrationTest : public ::testing::Test {
 protected:
  // The credential setting outlives the fixture object, so the destructor puts the normal value
  // back for later tests in this process.
  ConfigStoreIntegrationTest() { set_initial_admin_credential_file(""); }
  ~ConfigStoreIntegrationTest() override { set_initial_admin_credential_file(kInitialAdminCredentialFile); }
  TempHome home;
};

TEST_F(ConfigStoreIntegrationTest, ConcurrentChangesEndWithTheFileEqualToMemory) {
  LoadedConfig loaded = load_config_from(home.config_dir(), kStamp);
  ASSERT_TRUE(loaded.warnings.empty());
  ConfigStore& store = *loaded.store;

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop goes on changing it while threads run.
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 25; ++i) ASSERT_TRUE(change(store, t * 1000 + i).ok());
    });
  }
  for (auto& thread : threads) thread.join();

  const AppConfig memory = config_snapshot(store);
  EXPECT_EQ(read_file(store.path()), app_config_to_pretty_json(memory));
  EXPECT_FALSE(fs::exists(store.path().string() + ".tmp"));
  LoadedConfig again = load_config_from(home.config_dir(), kStamp);
  EXPECT_TRUE(again.warnings.empty());
  EXPECT_EQ(config_snapshot(*again.store), memory);
}

[[noreturn]] void change_forever(const fs::path& dir) {
  LoadedConfig loaded = load_config_from(dir, kStamp);
  for (int n = 0;; ++n) {
    // `_exit` ends the child without running the test program's exit handlers inherited through
    // the fork.
    if (!change(*loaded.store, n).ok()) ::_exit(3);
  }
}

TEST_F(ConfigStoreIntegrationTest, ChangesKilledAtAnyMomentLeaveAReadableFile) {
  const fs::path dir = home.config_dir();
  {
    LoadedConfig first = load_config_from(dir, kStamp);
    ASSERT_TRUE(first.warnings.empty());
    // A larger file makes each save last longer, so more kills land inside one.
    AppConfig big = config_snapshot(*first.store);
    // No step in `change` removes these 2000 entries; it only adds up to 13 `serial-` aliases.
    // That makes the count a valid check after each kill.
    for (int i = 0; i < 2000; ++i) big.aliases["device-" + std::to_string(i)] = std::string(40, 'a');
    ASSERT_TRUE(replace_config(*first.store, big).ok());
  }

  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) change_forever(dir);
    // Waits 2 to about 42 ms, so the child usually has time to load before the kill.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // `kill` also succeeds on a child that has exited but is not yet reaped, so the wait status is
    // what proves it was still running.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the changing child stopped by itself, status " << status;

    LoadedConfig loaded = load_config_from(dir, kStamp);
    ASSERT_TRUE(loaded.warnings.empty()) << "round " << round << ": " << loaded.warnings.front();
    ASSERT_EQ(config_snapshot(*loaded.store).aliases.size() >= 2000, true) << "round " << round;
  }
}

}  // namespace
}  // namespace velmaro
