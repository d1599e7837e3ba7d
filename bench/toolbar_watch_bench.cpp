// The side toolbar's watcher against a real X server with openbox and 200
// client windows (its own Xvfb): the X11 work of one pass with the mirror's
// window cached, a full search for the mirror, and the time from a mirror
// move to the toolbar's new place, and how often an idle watcher wakes.
//
//   build/bench/toolbar_watch_bench
//
// Goals: a cached pass under 1 ms; a move followed within one period (120 ms)
// plus 20 ms; a watcher sleeps once a period (about 8.3 times a second; the
// counter also counts its waits for the X server, about three a pass).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "config/config_store.h"
#include "platform/x11/x11_window_system.h"
#include "engine/engine_info.h"
#include "sessions/toolbars/toolbar_manager.h"
#include "sessions/toolbars/toolbar_placement.h"
#include "support/paths.h"
#include "support/recording_shell.h"

// Xlib last: its macros clash with names above.
#include "support/x_display.h"

namespace {

using namespace velmaro;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 200;

// The display, 199 windows of other processes and the mirror (this process),
// all managed by openbox.
struct Desk {
  testing::XServerWithWm server;
  Display* d = nullptr;
  std::vector<::Window> others;
  ::Window mirror = 0;
  ::Window toolbar = 0;
  std::shared_ptr<WindowSystem> windows;

  ::Window client(long pid, int x, int y) {
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 200, 300, 0, 0, 0x202020);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(d, w);
    return w;
  }

  Desk() {
    if (!server.ok()) return;
    d = XOpenDisplay(nullptr);
    for (int i = 0; i < kClients - 1; ++i) others.push_back(client(100000 + i, 10 * (i % 50), 5 * (i % 40)));
    mirror = client(getpid(), 300, 200);
    toolbar = client(getpid() + 1, 0, 0);
    XSync(d, False);
    auto opened = x11::open_window_system();
    if (!opened) return;
    windows = *opened;
    // Until openbox manages every one of them.
    for (int i = 0; i < 500; ++i) {
      if (windows->find_process_window(getpid())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

Desk& desk() {
  static Desk desk;
  return desk;
}

void BM_CachedWatcherPass(benchmark::State& state) {
  Desk& k = desk();
  if (!k.windows) return state.SkipWithError("no display");
  testing::TempDir dir;
  ConfigStore config(dir.path() / "config.json", AppConfig{});
  for (auto _ : state) {
    // What one pass does when the toolbar is already in place.
    benchmark::DoNotOptimize(config_snapshot(config).session_behavior.show_side_toolbar);
    auto mirror = k.windows->window_state(k.mirror);
    auto area = k.windows->work_area(k.mirror);
    benchmark::DoNotOptimize(toolbar_geometry(mirror->frame, area, 1.0, 520));
    k.windows->keep_above(k.toolbar, k.mirror, false);
  }
}
BENCHMARK(BM_CachedWatcherPass)->Unit(benchmark::kMicrosecond);

void BM_FullSearch200Clients(benchmark::State& state) {
  Desk& k = desk();
  if (!k.windows) return state.SkipWithError("no display");
  for (auto _ : state) benchmark::DoNotOptimize(k.windows->find_process_window(getpid()));
}
BENCHMARK(BM_FullSearch200Clients)->Unit(benchmark::kMillisecond);

// A real toolbar manager (the shell recording where it is asked to put the
// toolbar) with one session of this process, whose toolbar it opens; closed
// and its watcher joined at the end.
struct OneToolbar {
  OneToolbar(Desk& k, const std::string& id) {
    sessions = new_session_manager(shell, config, std::make_shared<EngineSlot>(), logger, io.get_executor());
    toolbars = new_toolbar_manager(shell, logger, k.windows);
    SessionEntry entry;
    entry.info.id = id;
    entry.info.pid = static_cast<std::uint32_t>(getpid());
    {
      std::lock_guard lock(sessions->sessions->mutex);
      sessions->sessions->entries[id] = std::move(entry);
    }
    sync_toolbars(*toolbars, *sessions, *config);
  }
  ~OneToolbar() {
    close_all_toolbars(*toolbars);
    join_toolbar_watchers(*toolbars);
  }

  testing::TempDir dir;
  boost::asio::io_context io;
  std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
  std::shared_ptr<ConfigStore> config = std::make_shared<ConfigStore>(dir.path() / "config.json", AppConfig{});
  std::shared_ptr<EngineLogger> logger = std::make_shared<EngineLogger>(shell);
  std::shared_ptr<SessionManager> sessions;
  std::shared_ptr<ToolbarManager> toolbars;
};

// A real toolbar manager (the shell recording where it is asked to put the
// toolbar) following the mirror as it moves back and forth.
void BM_MoveToToolbarPlaced(benchmark::State& state) {
  Desk& k = desk();
  if (!k.windows) return state.SkipWithError("no display");
  OneToolbar one(k, "bench");
  auto& shell = one.shell;
  auto placed_x = [&] {
    auto r = shell->window_rect("toolbar-bench");
    return r ? r->x : -1;
  };
  int x = 300;
  for (auto _ : state) {
    x = x == 300 ? 700 : 300;
    const auto t0 = Clock::now();
    XMoveWindow(k.d, k.mirror, x, 200);
    XSync(k.d, False);
    const int frame_right = [&] {
      for (;;) {
        auto m = k.windows->window_state(k.mirror);
        if (m && m->client.x >= x && m->client.x < x + 20) return m->frame.x + m->frame.width;
      }
    }();
    while (placed_x() != frame_right && Clock::now() - t0 < std::chrono::seconds(2))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}
BENCHMARK(BM_MoveToToolbarPlaced)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The times a thread of this process named "scrcpy-toolbar-…" gave up the CPU
// (each sleep between two passes is one); -1 when there is none.
long watcher_switches() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("scrcpy-toolbar", 0) != 0) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

// An idle toolbar beside a mirror that does not move, for 3 s: wake-ups of
// its watcher per second.
void BM_IdleWatcherWakeUps(benchmark::State& state) {
  Desk& k = desk();
  if (!k.windows) return state.SkipWithError("no display");
  OneToolbar one(k, "idle");
  auto& toolbars = one.toolbars;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // placed and shown
  double per_second = 0;
  for (auto _ : state) {
    const long before = watcher_switches();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long after = watcher_switches();
    if (before < 0 || after < 0) return state.SkipWithError("no watcher thread");
    per_second = static_cast<double>(after - before) / std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["wakeups_per_s"] = per_second;
  state.counters["period_ms"] = static_cast<double>(toolbars->timings.period.count());
}
BENCHMARK(BM_IdleWatcherWakeUps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
