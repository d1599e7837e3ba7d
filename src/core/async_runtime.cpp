/*
 * Runs coroutines on a few io threads and heavy work on a separate pool, both owned by one lazily
 * created runtime. Exceptions that escape a detached task or a handler are reported to standard
 * error.
 */
#include "core/async_runtime.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace velmaro::inline core {

asio::awaitable<void> sleep_for(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
}

namespace {

unsigned default_threads(unsigned wanted, unsigned low, unsigned high) {
  if (wanted != 0) return wanted;
  // hardware_concurrency may return 0 when unknown, and the clamp then gives `low`. With bounds 2
  // and 4, 16 cores give 4 threads.
  return std::clamp(std::thread::hardware_concurrency(), low, high);
}

void report_escaped(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Background task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Background task failed with an unknown exception\n");
  }
}

}  // namespace

AsyncRuntime::AsyncRuntime(Options options)
    : cpu_(default_threads(options.cpu_threads, 1, 4)), keep_running_(asio::make_work_guard(io_)) {
  const unsigned count = default_threads(options.io_threads, 2, 4);
  io_threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    io_threads_.emplace_back([this] {
      // A handler that throws must not take the thread (and the program) down.
      for (;;) {
        try {
          io_.run();
          // The work guard keeps run() from returning while idle, so a normal return means the
          // runtime is stopping. After an exception the loop enters run() again, which needs no
          // restart.
          return;
        } catch (...) {
          report_escaped(std::current_exception());
        }
      }
    });
  }
}

AsyncRuntime::~AsyncRuntime() { stop(); }

void AsyncRuntime::stop() {
  if (stopped_) return;
  stopped_ = true;
  keep_running_.reset();
  io_.stop();
  // The threads must be joined before io_threads_ is cleared, since destroying a joinable
  // std::thread terminates the program.
  for (auto& t : io_threads_) t.join();
  io_threads_.clear();
  cpu_.stop();
  cpu_.join();
}

namespace {
std::once_flag g_runtime_once;
AsyncRuntime* g_runtime = nullptr;
std::mutex g_shutdown_mutex;
}  // namespace

AsyncRuntime& async_runtime() {
  std::call_once(g_runtime_once, [] { g_runtime = new AsyncRuntime(); });
  return *g_runtime;
}

void shutdown_async_runtime() {
  // stopped_ is a plain bool, so this lock keeps concurrent shutdown calls from both joining the
  // threads.
  std::lock_guard lock(g_shutdown_mutex);
  async_runtime().stop();
}

void spawn_detached(asio::any_io_executor executor, asio::awaitable<void> task) {
  asio::co_spawn(asio::make_strand(std::move(executor)), std::move(task), [](std::exception_ptr failure) {
    if (failure) report_escaped(failure);
  });
}

}  // namespace velmaro::core
