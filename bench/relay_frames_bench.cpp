// Frames per second from the fake relay service through the native side: the
// websocket read, the counters, Base64 and the "relay-frame" event JSON up to
// the shell's emit, for 20 KB frames over ws and wss (loopback).
//
//   build/bench/relay_frames_bench   (run inside a loopback-only namespace)

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/async_runtime.h"
#include "remote/relay/relay_stream.h"
#include "support/fake_relay.h"
#include "support/fixtures.h"
#include "support/paths.h"
#include "support/recording_shell.h"

namespace {

using namespace velmaro;
using namespace velmaro::remote::relay;

// Counts the frame events and keeps none of them.
class CountingShell : public testing::RecordingShell {
 public:
  void emit_to(std::string_view label, std::string_view event, std::string payload) override {
    if (event == "relay-frame") frames.fetch_add(1);
  }
  std::vector<std::string> window_labels() override { return {"main"}; }
  std::atomic<std::uint64_t> frames{0};
};

void frames_through(benchmark::State& state, testing::FakeRelay::Tls tls) {
  testing::TempDir dir;
  testing::FakeRelay relay(dir, tls);
  std::optional<testing::ScopedEnv> roots;
  if (tls != testing::FakeRelay::Tls::Plain) roots.emplace(testing::EnvVars{{"SSL_CERT_FILE", relay.ca_file().string()}});
  AsyncRuntime runtime;
  StreamOptions options;
  options.executor = runtime.executor();
  RelayStreamManager manager(options);
  auto shell = std::make_shared<CountingShell>();
  manager.spawn_stream(shell, relay.base_url(), "bench", std::nullopt, std::nullopt);
  if (!relay.wait_for("ws-text", 1)) {
    state.SkipWithError("the stream did not connect");
    return;
  }
  constexpr int kBurst = 2000;
  std::uint64_t total = 0;
  for (auto _ : state) {
    const auto start = shell->frames.load();
    relay.command({{"op", "binary_burst"}, {"size", 20'000}, {"count", kBurst}});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shell->frames.load() < start + kBurst && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    total += shell->frames.load() - start;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  manager.stop_streams(std::nullopt);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void BM_RelayFramesWs(benchmark::State& state) { frames_through(state, testing::FakeRelay::Tls::Plain); }
void BM_RelayFramesWss(benchmark::State& state) { frames_through(state, testing::FakeRelay::Tls::Trusted); }

BENCHMARK(BM_RelayFramesWs)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RelayFramesWss)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
