// A flood of commands from the page, all sent at once as a page's script
// would: device listings with a configuration save every third command
// (`rename_device`, which saves and then lists; the share can be set), and a `get_config` every 500
// commands. Reports the peak of open descriptors, the failed saves and
// listings, and the slowest `get_config` answer (the goal: every save works,
// every `get_config` within 1 s).
//
// Environment:
//   VELMARO_FLOOD_COMMANDS  how many commands (default 10000)
//   VELMARO_FLOOD_SAVE_EVERY  one command in this many is a save (default 3)
//   VELMARO_FLOOD_ADB       the adb to list with (default the fake; /usr/bin/adb for the real one)
//   VELMARO_FLOOD_RAISE     0: keep the inherited soft limit on open files (default: raise it, as main does)
// Run inside scripts/loopback-only; with `prlimit --nofile=1024:` to start from the common soft limit.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "config/admin_password.h"
#include "core/open_file_limit.h"
#include "support/command_harness.h"

namespace {

using namespace velmaro;
using Clock = std::chrono::steady_clock;

std::size_t open_descriptors() {
  std::size_t n = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++n;
    ::closedir(dir);
  }
  return n > 2 ? n - 3 : 0;  // ".", ".." and the directory's own descriptor
}

std::size_t env_number(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

void BM_CommandFlood(benchmark::State& bench) {
  const std::size_t commands = env_number("VELMARO_FLOOD_COMMANDS", 10000);
  const std::size_t save_every = std::max<std::size_t>(1, env_number("VELMARO_FLOOD_SAVE_EVERY", 3));
  const char* adb_env = std::getenv("VELMARO_FLOOD_ADB");
  const std::filesystem::path adb = adb_env && *adb_env ? std::filesystem::path(adb_env) : testing::fake_adb();
  if (env_number("VELMARO_FLOOD_RAISE", 1) != 0) (void)raise_open_file_limit();
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);

  for (auto _ : bench) {
    set_initial_admin_credential_file("");
    testing::CommandHarness h(adb);
    // Warm the adb server up first, as the program's own first listing does.
    (void)h.call("list_devices", "{}");

    std::mutex mutex;
    std::condition_variable all_done;
    std::size_t answered = 0, saves = 0, failed_saves = 0, listings = 0, failed_listings = 0;
    std::string first_save_error, first_listing_error;
    std::atomic<double> slowest_get_config{0};
    std::atomic<std::size_t> get_configs{0};
    std::size_t total = 0;

    std::atomic<bool> sampling{true};
    std::atomic<std::size_t> peak{open_descriptors()};
    std::thread sampler([&] {
      while (sampling) {
        std::size_t now = open_descriptors();
        if (now > peak) peak = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });

    auto reply = [&](bool save) {
      return [&, save](bool ok, std::string json) {
        std::lock_guard lock(mutex);
        (save ? saves : listings)++;
        if (!ok) {
          (save ? failed_saves : failed_listings)++;
          std::string& first = save ? first_save_error : first_listing_error;
          if (first.empty()) first = json;
        }
        if (++answered == total) all_done.notify_all();
      };
    };
    const auto started = Clock::now();
    {
      std::lock_guard lock(mutex);
      total = commands;
    }
    for (std::size_t i = 0; i < commands; ++i) {
      if (i % 500 == 250) {
        auto asked = Clock::now();
        h.send("get_config", "{}", [&, asked](bool, std::string) {
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
          double seen = slowest_get_config.load();
          while (ms > seen && !slowest_get_config.compare_exchange_weak(seen, ms)) {
          }
          ++get_configs;
        });
      }
      if (i % save_every == 0) {
        h.send("rename_device", fmt::format(R"({{"serial":"FLOOD{}","alias":"Flood {}"}})", i % 64, i), reply(true));
      } else {
        h.send("list_devices", "{}", reply(false));
      }
    }
    {
      std::unique_lock lock(mutex);
      all_done.wait_for(lock, std::chrono::minutes(5), [&] { return answered == total; });
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    sampling = false;
    sampler.join();

    bench.counters["commands"] = static_cast<double>(commands);
    bench.counters["answered"] = static_cast<double>(answered);
    bench.counters["saves"] = static_cast<double>(saves);
    bench.counters["failed_saves"] = static_cast<double>(failed_saves);
    bench.counters["listings"] = static_cast<double>(listings);
    bench.counters["failed_listings"] = static_cast<double>(failed_listings);
    bench.counters["peak_fds"] = static_cast<double>(peak.load());
    bench.counters["slowest_get_config_ms"] = slowest_get_config.load();
    bench.counters["get_configs"] = static_cast<double>(get_configs.load());
    bench.counters["seconds"] = seconds;
    bench.counters["soft_limit"] = static_cast<double>(limit.rlim_cur);
    if (!first_save_error.empty()) std::cerr << "first failed save: " << first_save_error << "\n";
    if (!first_listing_error.empty()) std::cerr << "first failed listing: " << first_listing_error << "\n";

    if (adb != testing::fake_adb()) {
      // The real adb's server outlives the bench otherwise.
      (void)std::system(fmt::format("'{}' kill-server >/dev/null 2>&1", adb.string()).c_str());
    }
  }
}
BENCHMARK(BM_CommandFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
