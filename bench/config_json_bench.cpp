// Reading a configuration through the strict layer against nlohmann's plain
// parse of the same text (the floor: a reader that keeps no places and checks
// no records), at three sizes, so a cost that grows faster than the text shows
// as a ratio that grows with the size. Also the pretty write, the read from a
// parsed value, and the read + write against nlohmann's parse + dump.

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <string>

#include "config/app_config.h"
#include "ratio_report.h"

namespace {

using velmaro::AppConfig;

// Scale 50: 50 keymaps of 100 bindings, 200 presets, 1,000 saved devices,
// window positions and aliases (about 1.7 MB pretty-printed).
constexpr std::array<int, 3> kScales{1, 10, 50};

// Clones the default configuration's first preset and keymap instead of building records by hand,
// so a new field with a default is carried along. Scale 10 gives 40 presets, 10 keymaps of 100
// bindings and 200 each of devices, window positions and aliases.
std::string config_text(int scale) {
  AppConfig config = velmaro::default_app_config();
  // Copies, not references: the clear() calls below destroy the originals. front() also needs the
  // default configuration to hold at least one preset and one keymap.
  const auto preset = config.presets.front();
  const auto keymap = config.keymaps.front();
  config.presets.clear();
  for (int i = 0; i < 4 * scale; ++i) {
    auto p = preset;
    p.id = "preset-" + std::to_string(i);
    p.extra_args = {"--no-mipmaps", "--power-off-on-close"};
    // Sevenths rarely end in a short decimal, so the number reader and writer have real digits to
    // handle: i = 1 gives about 1.642857, while i = 7 gives exactly 2.5.
    p.camera.zoom = 1.5f + static_cast<float>(i) / 7.0f;
    config.presets.push_back(std::move(p));
  }
  config.keymaps.clear();
  for (int k = 0; k < scale; ++k) {
    auto m = keymap;
    m.id = "keymap-" + std::to_string(k);
    m.bindings.clear();
    // Cycles through the template's first four bindings, so binding 5 is a copy of number 1. The
    // default keymap must have at least four.
    for (int b = 0; b < 100; ++b) m.bindings.push_back(keymap.bindings[b % 4]);
    config.keymaps.push_back(std::move(m));
  }
  for (int i = 0; i < 20 * scale; ++i) {
    // The added number keeps the last group of the id at twelve digits: i = 7 ends in
    // 100000000007. Hosts repeat after 250 devices, but ids and serials stay distinct.
    config.saved_devices.push_back(velmaro::SavedWirelessDevice{
        "0b6f1c1e-7a4d-4c1b-9a55-" + std::to_string(100000000000 + i), "192.168.1." + std::to_string(i % 250) + ":5555",
        "Device " + std::to_string(i), "R58M" + std::to_string(i), "2026-01-01T10:00:00.123+00:00", i % 2 == 0});
    config.window_positions["serial-" + std::to_string(i)] = velmaro::WindowGeometry{-1920 + i, 40 + i, 800, 1600};
    // The quotes inside the alias make the writer escape and the reader unescape.
    config.aliases["serial-" + std::to_string(i)] = "Alias \"" + std::to_string(i) + "\"";
  }
  return velmaro::app_config_to_pretty_json(config);
}

// Builds each text once and keeps it, so generation stays out of the timed loops. The returned
// reference stays valid when other scales are added, because std::map does not move its elements.
const std::string& text(int scale) {
  static std::map<int, std::string> texts;
  auto it = texts.find(scale);
  if (it == texts.end()) it = texts.emplace(scale, config_text(scale)).first;
  return it->second;
}

// Call it after the timed loop, when iterations() holds the full count.
void set_bytes(benchmark::State& state, const std::string& t) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
  state.counters["kB"] = static_cast<double>(t.size()) / 1000.0;
}

void BM_StrictRead(benchmark::State& state) {
  const std::string& t = text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto r = velmaro::app_config_from_json(t);
    // A run marked with an error is left out by RatioReporter, so its ratio prints as "not
    // measured" instead of a misleading figure.
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  set_bytes(state, t);
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& t = text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto j = nlohmann::json::parse(t);
    benchmark::DoNotOptimize(j);
  }
  set_bytes(state, t);
}

void BM_PrettyWrite(benchmark::State& state) {
  const std::string& t = text(static_cast<int>(state.range(0)));
  // Parsed before the loop, so only the writer is timed.
  const AppConfig config = velmaro::app_config_from_json(t).value();
  for (auto _ : state) {
    auto out = velmaro::app_config_to_pretty_json(config);
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state, t);
}

void BM_StrictReadAndPrettyWrite(benchmark::State& state) {
  const std::string& t = text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto r = velmaro::app_config_from_json(t);
    auto out = velmaro::app_config_to_pretty_json(r.value());
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state, t);
}

void BM_NlohmannParseAndDump(benchmark::State& state) {
  const std::string& t = text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto j = nlohmann::json::parse(t);
    // An indent of 2 makes the floor pay for line breaks and indentation too, as the pretty writer
    // does.
    auto out = j.dump(2);
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state, t);
}

// Starts from a tree parsed outside the loop, so the cost of reading text is excluded; no byte
// rate is set for that reason.
void BM_ValueRead(benchmark::State& state) {
  const auto value = nlohmann::json::parse(text(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto r = velmaro::app_config_from_value(value);
    benchmark::DoNotOptimize(r);
  }
}

// UseRealTime also appends "/real_time" to the case name, which main() relies on when it looks up
// the results.
void each_scale(benchmark::internal::Benchmark* b) {
  for (int s : kScales) b->Arg(s);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
void largest_scale(benchmark::internal::Benchmark* b) {
  b->Arg(kScales.back())->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_StrictRead)->Apply(each_scale);
BENCHMARK(BM_NlohmannParse)->Apply(each_scale);
BENCHMARK(BM_PrettyWrite)->Apply(largest_scale);
BENCHMARK(BM_StrictReadAndPrettyWrite)->Apply(largest_scale);
BENCHMARK(BM_NlohmannParseAndDump)->Apply(largest_scale);
BENCHMARK(BM_ValueRead)->Apply(largest_scale);

}  // namespace

// Each ratio names its cases exactly as the library prints them, such as
// "BM_StrictRead/10/real_time"; a renamed case or changed option must be followed here. Asking for
// the text sizes also builds all the texts before the first benchmark starts.
int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  for (int s : kScales) {
    const std::string arg = "/" + std::to_string(s) + "/real_time";
    ratios.push_back({"strict read / nlohmann parse, scale " + std::to_string(s) + " (" +
                          std::to_string(text(s).size() / 1000) + " kB)",
                      "BM_StrictRead" + arg, "BM_NlohmannParse" + arg});
  }
  const std::string big = "/" + std::to_string(kScales.back()) + "/real_time";
  ratios.push_back({"strict read+write / nlohmann parse+dump", "BM_StrictReadAndPrettyWrite" + big,
                    "BM_NlohmannParseAndDump" + big});
  return bench::run_with_ratios(argc, argv, std::move(ratios));
}
