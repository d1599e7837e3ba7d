/*
 * Checks which threads the runtime uses and how results and exceptions travel between them. A task
 * started through block_on, spawn or spawn_detached runs on the io threads, can hand work to the
 * CPU pool or the UI thread, and resumes on an io thread with the value or the exception. The
 * tests run on real threads, so the objects they share must outlive the tasks.
 */
#include "core/async_runtime.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/recording_shell.h"

namespace velmaro {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

TEST(AsyncRuntime, BlockOnGivesTheValueOrRethrows) {
  AsyncRuntime rt({.io_threads = 2, .cpu_threads = 1});
  EXPECT_EQ(rt.block_on([]() -> asio::awaitable<int> { co_return 42; }()), 42);
  EXPECT_THROW(rt.block_on([]() -> asio::awaitable<void> {
                 throw std::runtime_error("boom");
                 // Never reached, but a co_return makes the lambda a coroutine. Without it the
                 // exception would leave the call itself, before block_on had a task to run.
                 co_return;
               }()),
               std::runtime_error);
}

TEST(AsyncRuntime, BlockOnFromAnIoThreadIsRefusedInsteadOfDeadlocking) {
  AsyncRuntime rt({.io_threads = 1, .cpu_threads = 1});
  bool refused = rt.block_on([&rt]() -> asio::awaitable<bool> {
    try {
      // The only io thread is busy with the outer task, so waiting here for another one would last
      // forever; the call has to throw std::logic_error.
      rt.block_on([]() -> asio::awaitable<void> { co_return; }());
    } catch (const std::logic_error&) {
      co_return true;
    }
    co_return false;
  }());
  EXPECT_TRUE(refused);
}

TEST(AsyncRuntime, CpuWorkRunsOffTheIoThreadsAndResumesOnThem) {
  AsyncRuntime rt({.io_threads = 2, .cpu_threads = 2});
  struct Seen {
    // Both flags start at the wrong answer, so a function that was not run, or a missing check,
    // fails the test.
    bool fn_on_io = true;
    bool resumed_on_io = false;
    int value = 0;
  };
  Seen seen = rt.block_on([&rt]() -> asio::awaitable<Seen> {
    Seen s;
    s.value = co_await run_on_cpu_pool(rt.cpu_executor(), [&] {
      s.fn_on_io = rt.executor().running_in_this_thread();
      return 7;
    });
    s.resumed_on_io = rt.executor().running_in_this_thread();
    co_return s;
  }());
  EXPECT_FALSE(seen.fn_on_io);
  EXPECT_TRUE(seen.resumed_on_io);
  EXPECT_EQ(seen.value, 7);
}

TEST(AsyncRuntime, CpuWorkExceptionReachesTheAwaitingTask) {
  AsyncRuntime rt({.io_threads = 1, .cpu_threads = 1});
  EXPECT_THROW(rt.block_on([&rt]() -> asio::awaitable<void> {
                 co_await run_on_cpu_pool(rt.cpu_executor(), []() -> int { throw std::runtime_error("decode"); });
               }()),
               std::runtime_error);
}

// The UI thread here is a plain thread draining the recording shell's posts.
TEST(AsyncRuntime, UiWorkRunsOnTheThreadThatDrainsPosts) {
  AsyncRuntime rt({.io_threads = 2, .cpu_threads = 1});
  testing::RecordingShell shell;
  // Posts now wait for drain(), so the function can run only on the thread below, not at once on
  // the io thread that posted it.
  shell.run_posts_inline = false;
  std::atomic<bool> done{false};
  std::thread::id ui_id;
  std::thread ui([&] {
    // A plain variable is enough: it is read only after join(), which orders the write before the
    // read.
    ui_id = std::this_thread::get_id();
    while (!done) {
      shell.drain();
      std::this_thread::sleep_for(1ms);
    }
  });
  struct Seen {
    std::thread::id fn_thread;
    bool resumed_on_io = false;
    bool threw = false;
  };
  Seen seen = rt.block_on([&]() -> asio::awaitable<Seen> {
    Seen s;
    s.fn_thread = co_await on_ui_thread(shell, [] { return std::this_thread::get_id(); });
    s.resumed_on_io = rt.executor().running_in_this_thread();
    try {
      co_await on_ui_thread(shell, [] { throw std::runtime_error("no window"); });
    } catch (const std::runtime_error&) {
      s.threw = true;
    }
    co_return s;
  }());
  // The loop must go on draining until block_on has returned, as the task waits for its posts;
  // join() would not return without the flag.
  done = true;
  ui.join();
  EXPECT_EQ(seen.fn_thread, ui_id);
  EXPECT_TRUE(seen.resumed_on_io);
  EXPECT_TRUE(seen.threw);
}

TEST(AsyncRuntime, DetachedTaskThatThrowsLeavesTheRuntimeWorking) {
  AsyncRuntime rt({.io_threads = 1, .cpu_threads = 1});
  spawn_detached(rt.executor(), []() -> asio::awaitable<void> {
    throw std::runtime_error("escaped");
    co_return;
  }());
  std::atomic<bool> ran{false};
  // The flag is a parameter, not a capture: the closure is gone once the task is spawned.
  spawn_detached(rt.executor(), [](std::atomic<bool>& flag) -> asio::awaitable<void> {
    asio::steady_timer t(co_await asio::this_coro::executor, 10ms);
    co_await t.async_wait(asio::use_awaitable);
    flag = true;
  }(ran));
  EXPECT_EQ(rt.block_on([]() -> asio::awaitable<int> { co_return 1; }()), 1);
  // block_on may return while the 10 ms timer is still pending, so this polls for up to 500 times
  // 2 ms, about a second, and stops as soon as the flag is set.
  for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(ran);
}

TEST(AsyncRuntime, StopWithSuspendedTasksIsClean) {
  AsyncRuntime rt({.io_threads = 2, .cpu_threads = 1});
  spawn_detached(rt.executor(), []() -> asio::awaitable<void> {
    asio::steady_timer t(co_await asio::this_coro::executor, 1h);
    co_await t.async_wait(asio::use_awaitable);
  }());
  // The task still has an hour to wait, so stopping must abandon it and not wait for it. A second
  // call has to return as well.
  rt.stop();
  rt.stop();
}

// Branches of one task that would overlap if they ran on two io threads at once.
struct Overlaps {
  std::atomic<bool> inside{false};
  std::atomic<int> seen{0};

  asio::awaitable<void> branch(int steps) {
    for (int i = 0; i < steps; ++i) {
      // exchange returns the old value: true means another branch is between this line and the
      // reset, which cannot happen on a strand.
      if (inside.exchange(true)) ++seen;
      // Spends time inside the marked section to make an overlap likely; volatile keeps the
      // compiler from removing the loop.
      for (volatile int spin = 0; spin < 2000; spin = spin + 1) {
      }
      inside = false;
      // Gives the other branches a turn. The mark is cleared before this suspension, or plain
      // interleaving would be counted as an overlap.
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
  }
  asio::awaitable<void> task() { co_await (branch(200) && branch(200) && branch(200)); }
};

TEST(AsyncRuntime, EveryWayOfStartingATaskRunsItOnAStrandOfItsOwn) {
  // Four io threads leave room for three branches at once, so a start without a strand would have
  // the chance to overlap.
  AsyncRuntime rt({.io_threads = 4, .cpu_threads = 1});
  Overlaps by_block_on, by_spawn, detached;
  rt.block_on(by_block_on.task());
  auto spawned = rt.spawn(by_spawn.task(), asio::use_future);
  std::promise<void> done;
  spawn_detached(rt.executor(), [](Overlaps& o, std::promise<void>& p) -> asio::awaitable<void> {
    co_await o.task();
    p.set_value();
  }(detached, done));
  // Both waits come before the counters are read, and they keep the locals alive until the tasks
  // have finished with them.
  spawned.get();
  done.get_future().get();
  EXPECT_EQ(by_block_on.seen, 0);
  EXPECT_EQ(by_spawn.seen, 0);
  EXPECT_EQ(detached.seen, 0);
}

}  // namespace
}  // namespace velmaro
