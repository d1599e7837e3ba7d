#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace velmaro::inline core {

// A one-shot signal for tasks on any executor: `wait` resumes once `set` has
// been called (at once when it already was), on the waiting task's own
// executor. For start-up work that later tasks must not overtake.
class ReadySignal {
 public:
  void set() {
    std::vector<std::function<void()>> waiters;
    {
      std::lock_guard lock(mutex_);
      set_ = true;
      waiters.swap(waiters_);
    }
    for (auto& resume : waiters) resume();
  }

  bool is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
  }

  boost::asio::awaitable<void> wait() {
    if (is_set()) co_return;
    auto init = [this](auto handler) {
      auto work = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                      boost::asio::execution::outstanding_work.tracked);
      // Shared, so the resumption fits a copyable std::function.
      auto pending = std::make_shared<decltype(handler)>(std::move(handler));
      auto resume = [pending, work] { boost::asio::post(work, std::move(*pending)); };
      std::unique_lock lock(mutex_);
      if (set_) {
        lock.unlock();
        resume();
        return;
      }
      waiters_.push_back(std::move(resume));
    };
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void()>(std::move(init),
                                                                                        boost::asio::use_awaitable);
  }

 private:
  mutable std::mutex mutex_;
  bool set_ = false;
  std::vector<std::function<void()>> waiters_;
};

}  // namespace velmaro::core
