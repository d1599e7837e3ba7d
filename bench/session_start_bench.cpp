// Time from start_session to the fake scrcpy's first output line reaching the
// engine log, against the same fake started directly with a line handler: the
// difference is the session launch's own cost (goal: under 50 ms median).
//
//   build/bench/session_start_bench   (20 runs, median)

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "config/config_store.h"
#include "core/async_runtime.h"
#include "core/process_runner.h"
#include "sessions/session_exit.h"
#include "sessions/session_launch.h"
#include "sessions/fake_engine.h"
#include "support/fixtures.h"
#include "support/paths.h"
#include "support/recording_shell.h"

namespace {

using namespace velmaro;
using Clock = std::chrono::steady_clock;

// The direct run compares a whole line with this text, while the session run looks for it inside
// an engine-log payload, after a "[stdout] " prefix.
constexpr const char* kFirstLine = "INFO: Renderer: opengl";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The fake started directly: start to its first stdout line.
Clock::duration direct_start(AsyncRuntime& runtime, const ChildLaunch& launch) {
  std::mutex mutex;
  std::condition_variable seen;
  bool first = false;
  // Taken before the start call, so the cost of creating the process counts, as it does in the
  // session's time.
  const auto t0 = Clock::now();
  auto child = ChildProcess::start(runtime.executor(), launch, [&](OutputStream stream, std::string line) {
    if (stream != OutputStream::Stdout || line != kFirstLine) return;
    std::lock_guard lock(mutex);
    first = true;
    seen.notify_all();
  });
  // A failed start yields zero, which makes process_ms 0 and overhead_ms the full session time.
  if (!child) return Clock::duration::zero();
  {
    std::unique_lock lock(mutex);
    // The flag is tested under the mutex, so a line that arrives before this wait is not missed;
    // the wait gives up after 10 s.
    seen.wait_for(lock, std::chrono::seconds(10), [&] { return first; });
  }
  // Read before the stop, which may take up to a second of grace and is not part of the start.
  const auto elapsed = Clock::now() - t0;
  runtime.block_on((*child)->stop(std::chrono::milliseconds(1000)));
  return elapsed;
}

void BM_StartSessionToFirstOutputLine(benchmark::State& state) {
  testing::TempDir dir;
  testing::FakeScrcpy fake(dir, nlohmann::json::object());
  testing::ScopedEnv env(fake.env());
  AsyncRuntime runtime;
  auto shell = std::make_shared<testing::RecordingShell>();
  auto logger = std::make_shared<EngineLogger>(shell);
  auto store = std::make_shared<ConfigStore>(dir.path() / "config.json", AppConfig{});
  auto engine = std::make_shared<EngineSlot>();
  testing::write_file(dir.path() / "scrcpy-server", "server");
  engine->set(testing::fake_engine_info(dir.path() / "scrcpy-server"));
  auto manager = new_session_manager(shell, store, engine, logger, runtime.executor());
  manager->logs_dir = dir.path() / "logs";

  StartSessionRequest request;
  request.serial = "R5CT20";
  request.preset.window.no_window = true;
  const std::string expected_message = std::string("[stdout] ") + kFirstLine;

  for (auto _ : state) {
    // Empties the recorder before the clock starts, so that only events of this launch can end the
    // wait below.
    shell->clear();
    const auto t0 = Clock::now();
    auto started = runtime.block_on(start_scrcpy_session(manager, request));
    if (!started) {
      state.SkipWithError(started.error().display().c_str());
      break;
    }
    shell->wait_for([&](const std::vector<testing::RecordingShell::Event>& events) {
      for (const auto& e : events) {
        if (e.name == "engine-log" && e.payload.find(expected_message) != std::string::npos) return true;
      }
      return false;
    });
    const auto session = Clock::now() - t0;
    // The reported time is the session's alone, in seconds; stopping it and the direct run below
    // stay outside.
    state.SetIterationTime(std::chrono::duration<double>(session).count());
    // The session ends first, so the direct run does not compete with it for the CPU.
    runtime.block_on(stop_all_and_wait(manager));

    ChildLaunch launch;
    launch.program = testing::fake_scrcpy();
    launch.args = {"--serial", "R5CT20", "--no-window"};
    const auto direct = direct_start(runtime, launch);
    state.counters["process_ms"] = ms(direct);
    // For example, a session of 70 ms beside a direct run of 40 ms gives 30 ms of overhead.
    state.counters["overhead_ms"] = ms(session - direct);
  }
}

// Each repetition calls the function anew with fresh fixtures and times one launch, so the median
// is over 20 separate samples; more iterations would be averaged, with the counters keeping just
// the last one.
BENCHMARK(BM_StartSessionToFirstOutputLine)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
