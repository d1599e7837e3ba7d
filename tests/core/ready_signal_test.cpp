/*
 * Checks a signal that is set once and that any number of coroutines can wait for. The tests cover
 * waiters resumed from another thread, a wait cut off by cancellation, and a set that races with
 * starting and expiring waits. In each of them a wait that starts after the set must still finish.
 */
#include "core/ready_signal.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "core/async_runtime.h"

namespace velmaro {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Tasks on strands of a four-thread pool wait; each resumes once, on its own
// strand, only after `set`; a task that starts waiting afterwards goes on at once.
TEST(ReadySignal, WaitersResumeOnTheirOwnStrandsOnlyOnceSet) {
  asio::io_context io;
  // Keeps run() from returning in the pool threads before the first coroutine is spawned; it is
  // released at the end so that they can be joined.
  auto guard = asio::make_work_guard(io);
  std::vector<std::thread> pool;
  for (int i = 0; i < 4; ++i) pool.emplace_back([&] { io.run(); });

  ReadySignal signal;
  std::atomic<bool> was_set{false};
  std::atomic<int> resumed{0}, early{0}, off_strand{0};
  constexpr int kWaiters = 16;
  for (int i = 0; i < kWaiters; ++i) {
    auto strand = asio::make_strand(io);
    asio::co_spawn(
        strand,
        [&, strand]() -> asio::awaitable<void> {
          co_await signal.wait();
          // was_set turns true just before signal.set(), so a waiter that still reads false here
          // was resumed too early.
          if (!was_set) ++early;
          if (!strand.running_in_this_thread()) ++off_strand;
          ++resumed;
        },
        asio::detached);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(resumed, 0);
  EXPECT_FALSE(signal.is_set());
  was_set = true;
  signal.set();
  for (int i = 0; i < 500 && resumed < kWaiters; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(resumed, kWaiters);
  EXPECT_EQ(early, 0);
  EXPECT_EQ(off_strand, 0);

  auto late = asio::co_spawn(io, signal.wait(), asio::use_future);
  EXPECT_EQ(late.wait_for(1s), std::future_status::ready);

  guard.reset();
  for (auto& t : pool) t.join();
}

TEST(ReadySignal, ACancelledWaitThrowsAndLeavesTheSignalToLaterWaits) {
  AsyncRuntime rt({.io_threads = 2, .cpu_threads = 1});
  ReadySignal signal;
  boost::system::error_code thrown;
  auto first = rt.block_on([&]() -> asio::awaitable<std::size_t> {
    auto watched_wait = [&]() -> asio::awaitable<void> {
      try {
        co_await signal.wait();
      } catch (const boost::system::system_error& e) {
        thrown = e.code();
        // Rethrown so that the || operator sees the cancelled side as failed and not as completed.
        throw;
      }
    };
    asio::steady_timer t(co_await asio::this_coro::executor, 20ms);
    auto which = co_await (watched_wait() || t.async_wait(asio::use_awaitable));
    co_return which.index();
  }());
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(thrown, asio::error::operation_aborted);
  EXPECT_FALSE(signal.is_set());
  // This wait may begin before or after the set on the next line; it has to end in both orders.
  auto later = rt.spawn(signal.wait(), asio::use_future);
  signal.set();
  later.get();
}

// A set that lands as the waits start or are cut off by their timers.
TEST(ReadySignal, SetRacingWaitsAndTheirTimersNeverHangsOrCrashes) {
  AsyncRuntime rt({.io_threads = 4, .cpu_threads = 1});
  for (int round = 0; round < 50; ++round) {
    // The coroutines hold a reference to this signal, so all futures must be collected before the
    // round ends and destroys it.
    ReadySignal signal;
    std::vector<std::future<std::size_t>> waits;
    for (int i = 0; i < 16; ++i) {
      waits.push_back(rt.spawn(
          [](ReadySignal& e, std::chrono::microseconds limit) -> asio::awaitable<std::size_t> {
            asio::steady_timer t(co_await asio::this_coro::executor, limit);
            auto which = co_await (e.wait() || t.async_wait(asio::use_awaitable));
            co_return which.index();
          }(signal, std::chrono::microseconds(100 * i)),
          asio::use_future));
    }
    // The set moves from 0 to 2450 µs over the rounds while the timers span 0 to 1500 µs. In round
    // 10 it comes at about 500 µs, in the midst of the expiring timers.
    std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
    signal.set();
    for (auto& w : waits) w.get();  // each wait ended, one way or the other
    rt.block_on(signal.wait());
  }
}

}  // namespace
}  // namespace velmaro
