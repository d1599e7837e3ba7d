#pragma once

// Task sets for the adb flows: a counting semaphore that bounds how many
// connects or probes are in flight, and waits for a set of tasks run at once.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace velmaro::adb {

namespace asio = boost::asio;

// A counting semaphore for tasks on any number of io threads. Permits are
// tokens in a channel: acquiring receives one, releasing puts it back.
class AsyncSemaphore {
 public:
  AsyncSemaphore(asio::any_io_executor executor, std::size_t permits) : tokens_(executor, permits) {
    for (std::size_t i = 0; i < permits; ++i) tokens_.try_send(boost::system::error_code{});
  }

  // Holds one permit until it goes.
  class Permit {
   public:
    explicit Permit(AsyncSemaphore* owner) : owner_(owner) {}
    Permit(Permit&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (owner_) owner_->tokens_.try_send(boost::system::error_code{});
    }

   private:
    AsyncSemaphore* owner_;
  };

  asio::awaitable<Permit> acquire() {
    co_await tokens_.async_receive(asio::use_awaitable);
    co_return Permit(this);
  }

 private:
  asio::experimental::concurrent_channel<void(boost::system::error_code)> tokens_;
};

namespace detail {

// Runs every task at once and waits for all: the order they ended in, and each
// task's exception and value by its place in `tasks`.
template <typename T>
asio::awaitable<std::tuple<std::vector<std::size_t>, std::vector<std::exception_ptr>, std::vector<T>>> wait_all(
    std::vector<asio::awaitable<T>> tasks) {
  auto executor = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(executor, std::move(tasks[0]), asio::deferred));
  std::vector<Op> ops;
  ops.reserve(tasks.size());
  for (auto& task : tasks) ops.push_back(asio::co_spawn(executor, std::move(task), asio::deferred));
  auto [order, errors, values] = co_await asio::experimental::make_parallel_group(std::move(ops))
                                     .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  co_return std::tuple{std::move(order), std::move(errors), std::move(values)};
}

}  // namespace detail

// Runs every task at once and waits for all of them. The results come in the
// order the tasks ended; a task that ended by an exception gives none.
template <typename T>
asio::awaitable<std::vector<T>> run_all_in_end_order(std::vector<asio::awaitable<T>> tasks) {
  if (tasks.empty()) co_return std::vector<T>{};
  auto [order, errors, values] = co_await detail::wait_all(std::move(tasks));
  std::vector<T> results;
  results.reserve(values.size());
  for (std::size_t index : order) {
    if (!errors[index]) results.push_back(std::move(values[index]));
  }
  co_return results;
}

// The same, with the results in the order of `tasks`; a task that ended by an
// exception gives `fallback`.
template <typename T>
asio::awaitable<std::vector<T>> run_all_in_task_order(std::vector<asio::awaitable<T>> tasks, T fallback) {
  if (tasks.empty()) co_return std::vector<T>{};
  auto [order, errors, values] = co_await detail::wait_all(std::move(tasks));
  std::vector<T> results(values.size(), fallback);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!errors[i]) results[i] = std::move(values[i]);
  }
  co_return results;
}

}  // namespace velmaro::adb
