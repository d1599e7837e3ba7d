// Reading and writing a large configuration through the strict layer, against
// nlohmann's parse + dump of the same text as the reference. Compare the
// times of BM_StrictReadAndPrettyWrite and BM_NlohmannParseAndDump.

#include <benchmark/benchmark.h>

#include <string>

#include "config/app_config.h"

namespace {

using velmaro::AppConfig;

std::string large_config_text() {
  AppConfig config = velmaro::default_app_config();
  const auto preset = config.presets.front();
  const auto keymap = config.keymaps.front();
  config.presets.clear();
  for (int i = 0; i < 200; ++i) {
    auto p = preset;
    p.id = "preset-" + std::to_string(i);
    p.extra_args = {"--no-mipmaps", "--power-off-on-close"};
    p.camera.zoom = 1.5f + static_cast<float>(i) / 7.0f;
    config.presets.push_back(std::move(p));
  }
  config.keymaps.clear();
  for (int k = 0; k < 50; ++k) {
    auto m = keymap;
    m.id = "keymap-" + std::to_string(k);
    m.bindings.clear();
    for (int b = 0; b < 100; ++b) m.bindings.push_back(keymap.bindings[b % 4]);
    config.keymaps.push_back(std::move(m));
  }
  for (int i = 0; i < 1000; ++i) {
    config.saved_devices.push_back(velmaro::SavedWirelessDevice{
        "0b6f1c1e-7a4d-4c1b-9a55-" + std::to_string(100000000000 + i), "192.168.1." + std::to_string(i % 250) + ":5555",
        "Device " + std::to_string(i), "R58M" + std::to_string(i), "2026-01-01T10:00:00.123+00:00", i % 2 == 0});
    config.window_positions["serial-" + std::to_string(i)] = velmaro::WindowGeometry{-1920 + i, 40 + i, 800, 1600};
    config.aliases["serial-" + std::to_string(i)] = "Alias \"" + std::to_string(i) + "\"";
  }
  return velmaro::app_config_to_pretty_json(config);
}

const std::string& text() {
  static const std::string t = large_config_text();
  return t;
}

void BM_StrictRead(benchmark::State& state) {
  for (auto _ : state) {
    auto r = velmaro::app_config_from_json(text());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_StrictRead)->Unit(benchmark::kMillisecond);

void BM_PrettyWrite(benchmark::State& state) {
  const AppConfig config = velmaro::app_config_from_json(text()).value();
  for (auto _ : state) {
    auto out = velmaro::app_config_to_pretty_json(config);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_PrettyWrite)->Unit(benchmark::kMillisecond);

void BM_StrictReadAndPrettyWrite(benchmark::State& state) {
  for (auto _ : state) {
    auto r = velmaro::app_config_from_json(text());
    auto out = velmaro::app_config_to_pretty_json(r.value());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_StrictReadAndPrettyWrite)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseAndDump(benchmark::State& state) {
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text());
    auto out = j.dump(2);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_NlohmannParseAndDump)->Unit(benchmark::kMillisecond);

void BM_ValueRead(benchmark::State& state) {
  const auto value = nlohmann::json::parse(text());
  for (auto _ : state) {
    auto r = velmaro::app_config_from_value(value);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ValueRead)->Unit(benchmark::kMillisecond);

}  // namespace
