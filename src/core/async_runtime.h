#pragma once

// The async runtime: one io_context driven by a few threads for I/O-bound
// tasks (C++20 coroutines), a separate pool for CPU-heavy work, and the
// bridges between them and the UI thread.
//
//   asio::awaitable<void> task() {
//     auto png = co_await run_on_cpu_pool([&] { return encode(image); });
//     co_await on_ui_thread(shell, [&] { return shell.set_clipboard_image(image); });
//   }
//   spawn_detached(task());
//
// Rules: never block an io thread (no waiting on the UI thread, no long
// computation: send it to the CPU pool), never hold a mutex across co_await.
//
// Concurrency: every task runs on a strand of its own (`spawn_detached`,
// `AsyncRuntime::spawn` and `block_on` make one), so no two steps of one task
// ever run at once. Asio's `||` / `&&`, parallel groups and per-operation
// cancellation need that: two branches completing on two io threads at once
// corrupt the cancellation signals (a crash in cancellation_signal::emit).
// - Start tasks only through those three, never with co_spawn on executor().
// - Inside a task, make timers, sockets and child coroutines on
//   `co_await asio::this_coro::executor` (the task's strand), and never post
//   the task's own work to the raw io_context.
// - Do not co_spawn a child onto another strand and await it: Boost 1.81
//   forwards the cancellation there through a pointer that can outlive its
//   signal. What tasks on several strands share goes through a mutex, a
//   concurrent_channel, a `ReadySignal`, or a post to the strand that owns it.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/shell.h"

namespace velmaro::inline core {

namespace asio = boost::asio;

class AsyncRuntime {
 public:
  struct Options {
    unsigned io_threads = 0;   // 0: 2 to 4, by the number of cores
    unsigned cpu_threads = 0;  // 0: 1 to 4, by the number of cores
  };

  // Starts the threads at once.
  explicit AsyncRuntime(Options options);
  AsyncRuntime() : AsyncRuntime(Options{}) {}
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // The raw io executor, for objects that make their own strand or are safe
  // from any thread (channels). A task is never run on it directly.
  asio::io_context::executor_type executor() noexcept { return io_.get_executor(); }
  asio::thread_pool::executor_type cpu_executor() noexcept { return cpu_.get_executor(); }
  asio::io_context& io_context() noexcept { return io_; }

  // Stops both pools and joins their threads. Tasks still suspended are
  // destroyed with the io_context (their children are killed by their
  // handles). Idempotent; must not be called from one of the runtime's threads.
  void stop();

  // Runs `task` on the runtime and blocks the calling thread until it ends;
  // its exception, if any, is rethrown here. For the UI thread's exit step and
  // for tests. Throws std::logic_error when called on an io thread, where it
  // would deadlock.
  template <class T>
  T block_on(asio::awaitable<T> task) {
    if (executor().running_in_this_thread()) throw std::logic_error("block_on called on an io thread");
    return spawn(std::move(task), asio::use_future).get();
  }

  // Starts `task` on a strand of its own; `token` gets its end (as co_spawn's).
  template <class T, class Token>
  auto spawn(asio::awaitable<T> task, Token&& token) {
    return asio::co_spawn(asio::make_strand(io_), std::move(task), std::forward<Token>(token));
  }

 private:
  asio::io_context io_;
  asio::thread_pool cpu_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_running_;
  std::vector<std::thread> io_threads_;
  bool stopped_ = false;
};

// The program's runtime, created on first use. `shutdown_async_runtime` stops
// it at exit; it is never destroyed, so late users find a stopped runtime
// rather than a dangling one.
AsyncRuntime& async_runtime();
void shutdown_async_runtime();

// Runs `task` on a strand of its own on `executor`'s context, without anyone
// awaiting it. An exception that escapes the task is written to standard
// error; it never ends the program.
void spawn_detached(asio::any_io_executor executor, asio::awaitable<void> task);
inline void spawn_detached(asio::awaitable<void> task) {
  spawn_detached(async_runtime().executor(), std::move(task));
}

// Suspends the calling task for `delay`; it resumes on its own executor.
asio::awaitable<void> sleep_for(std::chrono::milliseconds delay);

namespace detail {

// Hands `fn` to `poster` (which runs it on some other thread) and resumes the
// awaiting coroutine on its own executor with the result or the exception.
// The coroutine's io_context counts as busy meanwhile; no io thread waits.
template <class R, class Poster, class F>
asio::awaitable<R> post_and_resume(Poster poster, F fn) {
  using Value = std::conditional_t<std::is_void_v<R>, bool, R>;
  auto init = [&poster, &fn](auto handler) {
    auto work = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    using Handler = decltype(handler);
    using Work = decltype(work);
    struct Job {
      Handler completion;
      Work work;
      F fn;
    };
    // Shared so the posted function stays copyable (DesktopShell::post takes a std::function).
    auto job = std::make_shared<Job>(Job{std::move(handler), std::move(work), std::move(fn)});
    poster([job]() {
      std::exception_ptr failure;
      std::optional<Value> value;
      try {
        if constexpr (std::is_void_v<R>) {
          job->fn();
          value.emplace(true);
        } else {
          value.emplace(job->fn());
        }
      } catch (...) {
        failure = std::current_exception();
      }
      auto target = job->work;
      asio::post(target, [job, failure, value = std::move(value)]() mutable {
        std::move(job->completion)(failure, std::move(value));
      });
    });
  };
  std::optional<Value> value =
      co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, std::optional<Value>)>(
          std::move(init), asio::use_awaitable);
  if constexpr (!std::is_void_v<R>) co_return std::move(*value);
}

}  // namespace detail

// Runs `fn` on the CPU pool and resumes with its result (or its exception).
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_on_cpu_pool(asio::thread_pool::executor_type pool, F fn) {
  using R = std::invoke_result_t<F&>;
  return detail::post_and_resume<R>(
      [pool](std::function<void()> job) { asio::post(pool, std::move(job)); }, std::move(fn));
}
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_on_cpu_pool(F fn) {
  return run_on_cpu_pool(async_runtime().cpu_executor(), std::move(fn));
}

// Runs `fn` on the UI thread through `shell.post` and resumes with its result
// (or its exception). Not cancellable: once posted, `fn` runs. The UI thread
// must not block on a task that is awaiting this (it would wait for itself).
template <class F>
asio::awaitable<std::invoke_result_t<F&>> on_ui_thread(DesktopShell& shell, F fn) {
  using R = std::invoke_result_t<F&>;
  return detail::post_and_resume<R>(
      [&shell](std::function<void()> job) { shell.post(std::move(job)); }, std::move(fn));
}

}  // namespace velmaro::core
