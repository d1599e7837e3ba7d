// relay_input with one tap to 1, 8 and 32 fake devices whose screen sizes are
// warm, beside as many bare `adb -s SERIAL shell input tap` runs of the fake
// adb in a row. Devices are served in turn, so both grow with the count; the
// goal is our cost per device within 1.2x of the bare run (no probe and no
// lookup repeated per device).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "adb/device_manager.h"
#include "config/config_store.h"
#include "core/async_runtime.h"
#include "core/engine_log.h"
#include "core/process_runner.h"
#include "core/time_stamps.h"
#include "engine/engine_info.h"
#include "keymaps/input_executor.h"
#include "support/recording_shell.h"

namespace {

using namespace velmaro;

struct Bench {
  explicit Bench(int devices) {
    dir = std::filesystem::temp_directory_path() / ("velmaro-relay-bench-" + std::to_string(devices));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < devices; ++i) {
      serials.push_back("DEV" + std::to_string(1000 + i));
      list.push_back({{"serial", serials.back()}, {"size", "1080x2400"}});
    }
    std::ofstream(dir / "scenario.json") << nlohmann::json{{"devices", list}}.dump();
    setenv("FAKE_ADB_SCENARIO", (dir / "scenario.json").c_str(), 1);
    setenv("FAKE_ADB_STATE_DIR", (dir / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    unsetenv("FAKE_ADB_JOURNAL");
    auto shell = std::make_shared<testing::RecordingShell>();
    auto engine = std::make_shared<EngineSlot>();
    EngineInfo info;
    info.adb = EngineTool{"adb", adb.string(), "custom", std::nullopt};
    engine->set(info);
    manager = adb::new_device_manager(shell, std::make_shared<ConfigStore>(dir / "config.json", default_app_config()),
                                      engine, std::make_shared<EngineLogger>(shell));
    warm();
    // The server warm-up and the first shell of each device are not what is measured.
    (void)async_runtime().block_on(keymaps::relay_input(*manager, request()));
  }
  ~Bench() { std::filesystem::remove_all(dir); }

  void warm() {
    for (const auto& s : serials) manager->store_screen_size(s, adb::ScreenSize{1080, 2400}, now_epoch_millis());
  }
  keymaps::RelayRequest request() const {
    return keymaps::RelayRequest{serials, keymaps::TapAction{0.5f, 0.5f}, keymaps::CoordinateMode::Normalized};
  }

  std::filesystem::path adb = std::filesystem::path(VELMARO_BINARY_DIR) / "tests/fixtures/bin/adb";
  std::filesystem::path dir;
  std::vector<std::string> serials;
  std::shared_ptr<adb::DeviceManager> manager;
};

void BM_BareTapRuns(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& serial : bench.serials) {
      std::vector<std::string> args{"-s", serial, "shell", "input tap 540 1200"};
      auto run = async_runtime().block_on(run_hidden_command(bench.adb, args, {}, std::chrono::seconds(30)));
      if (!run || !run->success) state.SkipWithError("a bare tap failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RelayInputTap(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    bench.warm();  // sizes stay warm however long the run takes
    state.ResumeTiming();
    auto results = async_runtime().block_on(keymaps::relay_input(*bench.manager, bench.request()));
    if (!results) state.SkipWithError(results.error().display().c_str());
    for (const auto& r : *results) {
      if (!r.success) state.SkipWithError(r.message.c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_BareTapRuns)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RelayInputTap)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
