#include "adb/device_watcher.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "adb/device_listing.h"
#include "core/engine_log.h"

namespace velmaro::adb {

namespace {

// `signal` is the task's own cancellation signal: the frame keeps it alive, since
// the task's slot points into it for as long as the task runs.
asio::awaitable<void> run_device_watcher(std::shared_ptr<DeviceManager> manager, std::chrono::milliseconds period,
                                         std::shared_ptr<asio::cancellation_signal> signal) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Deadlines advance by the period from the first tick, so ticks missed during
  // a slow listing fire back to back until the watcher has caught up.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    timer.expires_at(next);
    co_await timer.async_wait(asio::use_awaitable);
    next += period;
    auto listed = co_await list_adb_devices(manager);
    if (listed) {
      manager->note_watcher_warning(std::nullopt);
    } else {
      std::string text = listed.error().display();
      if (manager->note_watcher_warning(text)) emit_engine_log(manager->logger(), "warn", "adb", std::move(text));
    }
  }
}

}  // namespace

void start_device_watcher(const std::shared_ptr<DeviceManager>& manager, asio::any_io_executor executor,
                          std::chrono::milliseconds period) {
  // The watcher runs on its own strand so that the abort, posted there, never
  // races the task's own steps.
  auto strand = asio::make_strand(executor);
  auto signal = std::make_shared<asio::cancellation_signal>();
  // The completion handler owns the signal too: asio clears the task's slot after
  // the task's frame is gone, so the frame alone cannot keep the signal alive.
  asio::co_spawn(strand, run_device_watcher(manager, period, signal),
                 asio::bind_cancellation_slot(signal->slot(), [signal](std::exception_ptr) {}));
  DeviceManager::WatcherHandle handle{[strand, signal] {
    asio::post(strand, [signal] { signal->emit(asio::cancellation_type::terminal); });
  }};
  if (auto old = manager->exchange_watcher(std::move(handle))) old->abort();
}

void stop_device_watcher(DeviceManager& manager) {
  if (auto old = manager.exchange_watcher(std::nullopt)) old->abort();
}

}  // namespace velmaro::adb

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <cstdio>

#include <fmt/format.h>

namespace velmaro::adb {

namespace {
constexpr std::chrono::seconds kSessionStopBound{6};
constexpr std::chrono::seconds kKillServerLimit{10};
}  // namespace

asio::awaitable<void> shutdown_adb_on_exit(std::function<asio::awaitable<std::size_t>()> stop_all_sessions,
                                           std::shared_ptr<DeviceManager> manager) {
  using namespace asio::experimental::awaitable_operators;
  if (stop_all_sessions) {
    asio::steady_timer bound(co_await asio::this_coro::executor, kSessionStopBound);
    try {
      co_await (stop_all_sessions() || bound.async_wait(asio::use_awaitable));
    } catch (const std::exception&) {
      // The exit goes on whatever the sessions did.
    }
  }
  stop_device_watcher(*manager);
  if (!listing_settings(*manager).kill_adb_on_exit) co_return;
  std::vector<std::string> args{"kill-server"};
  auto run = co_await manager->run_adb(std::move(args), kKillServerLimit, true);
  if (!run) std::fputs(fmt::format("Could not stop adb server: {}\n", run.error().display()).c_str(), stderr);
}

}  // namespace velmaro::adb
