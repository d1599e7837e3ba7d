#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace velmaro::inline core {

// A one-shot signal for tasks on any executor: `wait` resumes once `set` has
// been called (at once when it already was), on the waiting task's own
// executor. For start-up work that later tasks must not overtake, and for
// events several tasks race against a timer (a child's exit).
//
// Each waiter sleeps on a timer of its own executor, which `set` cancels there,
// so a wait can lose a `||` cleanly: cancelling it throws operation_aborted in
// the waiting task and leaves the signal alone.
class ReadySignal {
 public:
  // Any thread; a second call does nothing.
  void set() {
    std::vector<Waiter> woken;
    {
      std::lock_guard lock(mutex_);
      if (set_) return;
      set_ = true;
      woken.swap(waiters_);
    }
    // A timer is touched only on its own executor (the waiting task's strand).
    for (auto& waiter : woken) {
      boost::asio::post(waiter.executor, [timer = std::move(waiter.timer)] {
        if (auto t = timer.lock()) t->cancel();
      });
    }
  }

  bool is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
  }

  boost::asio::awaitable<void> wait() {
    auto executor = co_await boost::asio::this_coro::executor;
    auto timer = std::make_shared<boost::asio::steady_timer>(executor, boost::asio::steady_timer::time_point::max());
    {
      std::lock_guard lock(mutex_);
      if (set_) co_return;
      std::erase_if(waiters_, [](const Waiter& w) { return w.timer.expired(); });
      waiters_.push_back(Waiter{executor, timer});
    }
    // A wake-up posted before the wait starts runs after it: both are on this strand.
    auto [ec] = co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (is_set()) co_return;
    throw boost::system::system_error(ec ? ec : boost::asio::error::operation_aborted);
  }

 private:
  struct Waiter {
    boost::asio::any_io_executor executor;
    std::weak_ptr<boost::asio::steady_timer> timer;
  };
  mutable std::mutex mutex_;
  bool set_ = false;
  std::vector<Waiter> waiters_;
};

}  // namespace velmaro::core
