#include "core/ready_signal.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

namespace velmaro {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Tasks on strands of a four-thread pool wait; each resumes once, on its own
// strand, only after `set`; a task that starts waiting afterwards goes on at once.
TEST(ReadySignal, WaitersResumeOnTheirOwnStrandsOnlyOnceSet) {
  asio::io_context io;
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

}  // namespace
}  // namespace velmaro
