// One device listing against the fake adb with 1, 8 and 32 ready devices:
// cold (every device probed) and cached (probes young and complete), beside
// the fake's bare `devices -l` run. A cached listing should cost about one
// adb run whatever the device count.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "adb/device_listing.h"
#include "config/config_store.h"
#include "core/async_runtime.h"
#include "core/engine_log.h"
#include "core/process_runner.h"
#include "core/shell.h"
#include "engine/engine_info.h"

namespace {

using namespace velmaro;

// Events go nowhere: the bench measures the listing, not a window.
class NullShell : public DesktopShell {
 public:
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

struct Bench {
  explicit Bench(int devices) {
    dir = std::filesystem::temp_directory_path() / ("velmaro-listing-bench-" + std::to_string(devices));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < devices; ++i) {
      list.push_back({{"serial", "DEV" + std::to_string(1000 + i)}, {"usb", "1-" + std::to_string(i)},
                      {"size", "1080x2400"}});
    }
    std::ofstream(dir / "scenario.json") << nlohmann::json{{"devices", list}}.dump();
    setenv("FAKE_ADB_SCENARIO", (dir / "scenario.json").c_str(), 1);
    setenv("FAKE_ADB_STATE_DIR", (dir / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    unsetenv("FAKE_ADB_JOURNAL");
    AppConfig config = default_app_config();
    config.auto_enable_wifi_on_usb = false;
    auto shell = std::make_shared<NullShell>();
    auto engine = std::make_shared<EngineSlot>();
    EngineInfo info;
    info.adb = EngineTool{"adb", adb.string(), "custom", std::nullopt};
    engine->set(info);
    manager = adb::new_device_manager(shell, std::make_shared<ConfigStore>(dir / "config.json", config), engine,
                                      std::make_shared<EngineLogger>(shell));
  }
  ~Bench() { std::filesystem::remove_all(dir); }

  std::filesystem::path adb = std::filesystem::path(VELMARO_BINARY_DIR) / "tests/fixtures/bin/adb";
  std::filesystem::path dir;
  std::shared_ptr<adb::DeviceManager> manager;
};

void BM_BareDevicesRun(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::string> args{"devices", "-l"};
    auto run = async_runtime().block_on(run_hidden_command(bench.adb, args, {}, std::chrono::seconds(10)));
    benchmark::DoNotOptimize(run);
  }
}

void BM_ColdListing(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Bench bench(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    auto listed = async_runtime().block_on(adb::list_adb_devices(bench.manager));
    if (!listed) state.SkipWithError(listed.error().display().c_str());
  }
}

void BM_CachedListing(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  (void)async_runtime().block_on(adb::list_adb_devices(bench.manager));
  for (auto _ : state) {
    auto listed = async_runtime().block_on(adb::list_adb_devices(bench.manager));
    if (!listed) state.SkipWithError(listed.error().display().c_str());
  }
}

BENCHMARK(BM_BareDevicesRun)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdListing)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CachedListing)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
