// One device listing as the program runs it by default (automatic Wi-Fi on)
// against the fake adb with 1, 8 and 32 ready USB devices whose Wi-Fi address
// cannot be read: cold (every device probed, every address asked), cached
// (probes young and complete, addresses waiting for their next turn), and
// cached with the addresses asked at every listing (no wait between two
// attempts), beside the fake's bare `devices -l` run. A cached listing should
// cost about one adb run whatever the device count; the ratios are printed at
// the end. Times are wall-clock: the calling thread only waits.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "adb/auto_wifi.h"
#include "adb/device_listing.h"
#include "adb/wireless.h"
#include "config/config_store.h"
#include "core/async_runtime.h"
#include "core/engine_log.h"
#include "core/process_runner.h"
#include "core/shell.h"
#include "engine/engine_info.h"
#include "ratio_report.h"

namespace {

using namespace velmaro;

// Events go nowhere: the bench measures the listing, not a window.
class NullShell : public DesktopShell {
 public:
  // Runs the work at once on the calling thread, so no event loop is needed and the work has
  // finished when post() returns.
  void post(std::function<void()> fn) override { fn(); }
  void emit_all(std::string_view, std::string) override {}
  void emit_to(std::string_view, std::string_view, std::string) override {}
  Result<void> open_window(const WindowOptions&) override { return {}; }
  bool window_exists(std::string_view) override { return false; }
  std::vector<std::string> window_labels() override { return {}; }
  Result<void> show_window(std::string_view) override { return {}; }
  Result<void> hide_window(std::string_view) override { return {}; }
  Result<void> close_window(std::string_view) override { return {}; }
  Result<void> focus_window(std::string_view) override { return {}; }
  Result<void> unminimize_window(std::string_view) override { return {}; }
  Result<void> minimize_window(std::string_view) override { return {}; }
  Result<bool> is_window_visible(std::string_view) override { return false; }
  Result<void> set_always_on_top(std::string_view, bool) override { return {}; }
  Result<bool> is_always_on_top(std::string_view) override { return false; }
  Result<void> set_window_size(std::string_view, double, double) override { return {}; }
  Result<void> set_window_position(std::string_view, int, int) override { return {}; }
  Result<WindowRect> window_rect(std::string_view) override { return WindowRect{}; }
  Result<double> scale_factor(std::string_view) override { return 1.0; }
  Result<std::uint64_t> native_handle(std::string_view) override { return std::uint64_t{0}; }
  // Answers before returning, with no files chosen, so a caller waiting for the callback is not
  // left hanging.
  void pick_files(const FileDialogOptions&, std::function<void(std::vector<std::string>)> done) override { done({}); }
  void pick_save_path(const FileDialogOptions&, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  Result<void> open_url(std::string_view) override { return {}; }
  Result<void> reveal_path(std::string_view) override { return {}; }
  Result<std::optional<std::string>> clipboard_text() override { return std::optional<std::string>{}; }
  Result<void> set_clipboard_text(std::string_view) override { return {}; }
  Result<void> set_clipboard_image(const RgbaImage&) override { return {}; }
  void notify(std::string_view, std::string_view) override {}
  bool tray_available() override { return false; }
  void request_exit(int) override {}
};

// A complete listing setup in its own temporary directory: a scenario for the fake adb, the
// environment that points to it, and a device manager with nothing cached yet. The environment
// belongs to the whole process, so the latest Bench built decides which scenario is in force; keep
// only one alive at a time.
struct Bench {
  explicit Bench(int devices) {
    // The name depends only on the device count, so 8 devices always use
    // "velmaro-listing-bench-8". Clearing it first keeps state left by an interrupted run from
    // changing the result.
    dir = std::filesystem::temp_directory_path() / ("velmaro-listing-bench-" + std::to_string(devices));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < devices; ++i) {
      // Starting at 1000 keeps the serials the same length: 32 devices run from DEV1000 to
      // DEV1031.
      list.push_back({{"serial", "DEV" + std::to_string(1000 + i)}, {"usb", "1-" + std::to_string(i)},
                      {"size", "1080x2400"}});
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before any adb run can read it.
    std::ofstream(dir / "scenario.json") << nlohmann::json{{"devices", list}}.dump();
    setenv("FAKE_ADB_SCENARIO", (dir / "scenario.json").c_str(), 1);
    setenv("FAKE_ADB_STATE_DIR", (dir / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // Drops a value inherited from the calling shell, which would otherwise reach the measured
    // runs.
    unsetenv("FAKE_ADB_JOURNAL");
    AppConfig config = default_app_config();
    auto shell = std::make_shared<NullShell>();
    auto engine = std::make_shared<EngineSlot>();
    EngineInfo info;
    // The engine slot names the fake by its full path, so the listing does not depend on an adb
    // found through PATH.
    info.adb = EngineTool{"adb", adb.string(), "custom", std::nullopt};
    engine->set(info);
    manager = adb::new_device_manager(shell, std::make_shared<ConfigStore>(dir / "config.json", config), engine,
                                      std::make_shared<EngineLogger>(shell));
    // Installs the program's own automatic Wi-Fi step instead of a stub, so its cost is part of
    // the listings measured.
    manager->set_auto_wifi_attempt(adb::auto_enable_wifi);
  }
  ~Bench() { std::filesystem::remove_all(dir); }

  // This initializer runs before the constructor body, which already needs the path for the engine
  // slot.
  std::filesystem::path adb = std::filesystem::path(VELMARO_BINARY_DIR) / "tests/fixtures/bin/adb";
  std::filesystem::path dir;
  std::shared_ptr<adb::DeviceManager> manager;
};

// The floor for the ratios. It goes through run_hidden_command as well, so the cost of the runner
// is in the floor and does not count against the listing. The Bench is here for its scenario and
// environment; its manager stays unused.
void BM_BareDevicesRun(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::string> args{"devices", "-l"};
    auto run = async_runtime().block_on(run_hidden_command(bench.adb, args, {}, std::chrono::seconds(10)));
    benchmark::DoNotOptimize(run);
  }
}

// A new Bench for each iteration means a new manager, so no probe or address result carries over
// from the listing before.
void BM_ColdListing(benchmark::State& state) {
  for (auto _ : state) {
    // Writing the scenario and building the manager are setup, so the clock stands still for them.
    state.PauseTiming();
    Bench bench(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    auto listed = async_runtime().block_on(adb::list_adb_devices(bench.manager));
    if (!listed) state.SkipWithError(listed.error().display().c_str());
  }
}

void BM_CachedListing(benchmark::State& state) {
  // One manager serves the whole loop, and the untimed listing after it fills the caches; without
  // that, the first iteration would be a cold one. The library may call this function several
  // times with growing iteration counts, and each call warms up again.
  Bench bench(static_cast<int>(state.range(0)));
  (void)async_runtime().block_on(adb::list_adb_devices(bench.manager));
  for (auto _ : state) {
    auto listed = async_runtime().block_on(adb::list_adb_devices(bench.manager));
    if (!listed) state.SkipWithError(listed.error().display().c_str());
  }
}

// Every listing asks each device's three address sources again.
void BM_CachedListingAskingAddresses(benchmark::State& state) {
  // The timings are shared by the whole process, so they are kept here and put back at the end;
  // otherwise cases run later would also ask for addresses every time.
  const adb::WirelessTimings kept = adb::wireless_timings();
  adb::WirelessTimings no_wait = kept;
  // Both the first and the longest wait go to zero, so no attempt is put off, however many have
  // failed before.
  no_wait.address_retry_first = no_wait.address_retry_longest = std::chrono::milliseconds(0);
  // Must come before the shared body below, so that its warm-up listing already runs without
  // waits.
  adb::set_wireless_timings(no_wait);
  BM_CachedListing(state);
  adb::set_wireless_timings(kept);
}

void counts(benchmark::internal::Benchmark* b) {
  for (int n : {1, 8, 32}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_BareDevicesRun)->Apply(counts);
// The count is fixed because the paused setup adds nothing to the measured time, and the library
// would otherwise repeat it until enough time had been measured. It also adds "/iterations:3" to
// the case name.
BENCHMARK(BM_ColdListing)->Apply(counts)->Iterations(3);
BENCHMARK(BM_CachedListing)->Apply(counts);
BENCHMARK(BM_CachedListingAskingAddresses)->Apply(counts);

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  // Repeats the device counts from counts(); a number found only here would print as "not
  // measured".
  for (int n : {1, 8, 32}) {
    const std::string arg = "/" + std::to_string(n);
    const std::string bare = "BM_BareDevicesRun" + arg + "/real_time";
    // For example, a cached listing of 12 ms over a bare run of 10 ms prints 1.200, so a value
    // near 1 means the listing costs about one adb run.
    ratios.push_back({"cached listing / bare run, " + std::to_string(n) + " devices",
                      "BM_CachedListing" + arg + "/real_time", bare});
    ratios.push_back({"cached, addresses asked each time / bare run, " + std::to_string(n),
                      "BM_CachedListingAskingAddresses" + arg + "/real_time", bare});
    // The fixed iteration count is part of the name to look up, as in
    // "BM_ColdListing/8/iterations:3/real_time"; change it together with the registration above.
    ratios.push_back({"cold listing / bare run, " + std::to_string(n) + " devices",
                      "BM_ColdListing" + arg + "/iterations:3/real_time", bare});
  }
  return bench::run_with_ratios(argc, argv, std::move(ratios));
}
