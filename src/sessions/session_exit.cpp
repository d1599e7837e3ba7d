/*
 * Follows a running scrcpy process to its end and carries stop requests to it. The two sides meet
 * in the session table: a stop function moves the sender out of an entry and fires it, then the
 * session's monitor coroutine wakes on the channel, ends the child and erases the entry. Stopping
 * all sessions therefore only has to watch the table run empty. The table's mutex is never held
 * across a co_await, so a suspended coroutine cannot block the others.
 */
#include "sessions/session_exit.h"

#include <algorithm>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/event_payloads.h"
#include "core/heap_limits.h"
#include "core/unicode.h"
#include "sessions/session_report.h"

namespace velmaro::inline sessions {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

namespace {

// Cancellation makes the wait throw, which is how the endless sampling loop is left.
asio::awaitable<void> sleep_until(Clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_at(deadline);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<void> sleep_for(Clock::duration duration) { co_await sleep_until(Clock::now() + duration); }

// Samples the mirror window on a fixed grid until cancelled; a tick that was
// missed while busy is skipped, not made up.
asio::awaitable<void> sample_window(MirrorWindowLocator locate, std::uint32_t pid,
                                    std::shared_ptr<std::optional<WindowGeometry>> last,
                                    std::chrono::milliseconds period) {
  // The first sample is taken at once. With a period of 500 ms and a lookup that ends at 1200 ms,
  // next moves from 0 over 500 and 1000 to 1500. The period must be above zero, or the inner loop
  // would not end.
  auto next = Clock::now();
  while (true) {
    co_await sleep_until(next);
    // A failed lookup keeps the earlier rectangle, so the last known one survives the closing of
    // the window.
    if (auto rect = locate(pid)) *last = *rect;
    const auto now = Clock::now();
    while (next <= now) next += period;
  }
}

}  // namespace

Result<AppConfig> save_window_position(ConfigStore& store, const std::string& serial, const WindowGeometry& rect) {
  return store.mutate([&](AppConfig& config) { config.window_positions[serial] = rect; });
}

asio::awaitable<void> monitor_session_exit(SessionMonitor m) {
  SessionManager& manager = *m.manager;
  EngineLogger& logger = *manager.logger;

  auto last_rect = std::make_shared<std::optional<WindowGeometry>>();
  // The captured pointer lives in the closure, not in the coroutine made from it, so wait_stop
  // must stay alive during the wait.
  auto wait_stop = [stop = m.stop]() -> asio::awaitable<void> {
    // Fired, or closed: a stop either way.
    co_await stop->async_receive(asio::as_tuple(asio::use_awaitable));
  };
  std::optional<ExitStatus> status;
  if (m.remember_window_position && manager.locate_window) {
    // The first to finish cancels the others. Index 0 is the child's own exit; the sampler has no
    // normal end, so another index means a stop and leaves status empty.
    auto first = co_await (m.child->wait() || wait_stop() ||
                           sample_window(manager.locate_window, m.pid, last_rect,
                                         manager.timings.window_sample_period));
    if (first.index() == 0) status = std::get<0>(first);
  } else {
    auto first = co_await (m.child->wait() || wait_stop());
    if (first.index() == 0) status = std::get<0>(first);
  }
  // A stop: SIGTERM first so that scrcpy can finish a recording, SIGKILL
  // after the grace period.
  if (!status) status = co_await m.child->stop(manager.timings.stop_grace);
  m.stop->close();

  if (m.remember_window_position && *last_rect) {
    auto saved = save_window_position(*manager.config, m.serial, **last_rect);
    if (saved) {
      emit_config_updated(*manager.app, *saved);
    } else {
      emit_engine_log(logger, "warn", "scrcpy",
                      fmt::format("Could not save the window position: {}", saved.error().display()));
    }
  }

  // No code counts as a failure, like any code but 0, also after a requested stop.
  const std::optional<int> code = status->code;
  const std::string code_text = code ? std::to_string(*code) : std::string("unknown");

  {
    // Erased before the exit event goes out, so that a listener may start the same device again at
    // once.
    std::lock_guard lock(manager.sessions->mutex);
    manager.sessions->entries.erase(m.id);
  }
  const bool success = code && *code == 0;

  // The process can be gone while its last lines are still in the pipes. The bound is needed
  // because another process that inherited a pipe can keep it open.
  co_await (m.child->wait_output_end() || sleep_for(manager.timings.reader_join_bound));

  const std::vector<std::string> stderr_lines = snapshot_output_lines(*m.output->stderr_capture);
  const std::vector<std::string> stdout_lines = snapshot_output_lines(*m.output->stdout_capture);

  std::optional<std::string> summary;
  if (success) {
    emit_scrcpy_log(logger, m.id, "info", fmt::format("Session exited normally (code {})", code_text));
  } else {
    summary = summarize_exit_output(stderr_lines, stdout_lines);
    emit_scrcpy_log(logger, m.id, "error",
                    fmt::format("Session exited with code {}: {}", code_text,
                                summary ? *summary : std::string("no stderr output captured")));
    const std::string captured = stderr_lines.empty() ? std::string("<no stderr output>") : join_lines(stderr_lines, "\n");
    emit_engine_log(logger, "error", "scrcpy",
                    fmt::format("scrcpy failed for {} (exit code {})\nExecutable: {}\nCommand: {}\nArguments: {}\n"
                                "Captured stderr:\n{}",
                                m.serial, code_text, decode_utf8_lossy(m.executable.native()), m.display,
                                debug_argument_list(m.args), captured));
  }

  SessionExitedPayload payload;
  payload.id = m.id;
  payload.serial = m.serial;
  payload.code = code;
  payload.success = success;
  payload.duration_ms = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m.started).count());
  payload.error = summary;
  manager.app->emit_all(kSessionExitedEvent, session_exited_json(payload));
  give_back_free_heap();
}

Result<void> stop_session_by_id(SessionManager& manager, std::string_view id) {
  std::lock_guard lock(manager.sessions->mutex);
  auto it = manager.sessions->entries.find(std::string(id));
  if (it == manager.sessions->entries.end()) return AppError::not_found("Session is not running");
  if (!it->second.stop) return AppError::message("Session is already stopping");
  StopSender sender = std::move(*it->second.stop);
  // A moved-from optional still holds a value, so the reset is what marks the entry as stopping
  // for the next call.
  it->second.stop.reset();
  sender.fire();
  emit_engine_log(*manager.logger, "info", "scrcpy", fmt::format("Stopping session {}", id));
  return {};
}

asio::awaitable<std::size_t> stop_all_and_wait(std::shared_ptr<SessionManager> manager) {
  std::size_t count = 0;
  {
    std::lock_guard lock(manager->sessions->mutex);
    for (auto& [id, entry] : manager->sessions->entries) {
      if (!entry.stop) continue;
      StopSender sender = std::move(*entry.stop);
      entry.stop.reset();
      sender.fire();
      ++count;
    }
  }
  if (count == 0) co_return 0;
  const auto deadline = Clock::now() + manager->timings.stop_all_bound;
  while (Clock::now() < deadline) {
    {
      std::lock_guard lock(manager->sessions->mutex);
      if (manager->sessions->entries.empty()) break;
    }
    // The last sleep is cut to the time left: with 30 ms to go and a poll of 100 ms it waits 30
    // ms.
    co_await sleep_for(std::min<Clock::duration>(manager->timings.stop_all_poll, deadline - Clock::now()));
  }
  co_return count;
}

}  // namespace velmaro::sessions
