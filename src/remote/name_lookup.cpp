#include "remote/name_lookup.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/detail/socket_ops.hpp>

namespace velmaro::remote {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

std::atomic<std::size_t> in_flight{0};

}  // namespace

bool detail::start_lookup(std::string host, std::string service, LookupDone done) {
  if (in_flight.fetch_add(1) >= kMaxLookupsInFlight) {
    in_flight.fetch_sub(1);
    return false;
  }
  try {
    std::thread([host = std::move(host), service = std::move(service), done = std::move(done)] {
      // The same query as asio's resolver makes for (host, service).
      asio::detail::addrinfo_type hints{};
      hints.ai_flags = AI_ADDRCONFIG;
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_protocol = IPPROTO_TCP;
      asio::detail::addrinfo_type* info = nullptr;
      error_code ec;
      asio::detail::socket_ops::getaddrinfo(host.empty() ? nullptr : host.c_str(),
                                            service.empty() ? nullptr : service.c_str(), hints, &info, ec);
      LookupResults results;
      if (!ec) results = LookupResults::create(info, host, service);
      if (info) asio::detail::socket_ops::freeaddrinfo(info);
      in_flight.fetch_sub(1);
      done(ec, std::move(results));
    }).detach();
  } catch (const std::system_error&) {
    in_flight.fetch_sub(1);
    return false;
  }
  return true;
}

namespace {

// What a lookup's thread shares with the coroutine that awaits it. The
// thread holds no I/O object and no executor of its own: a runtime that is
// gone before getaddrinfo returns is never touched.
struct Pending {
  std::mutex mutex;
  bool done = false;
  error_code error;
  LookupResults results;
  // Set while the coroutine waits; cleared (under the mutex) when it goes on.
  asio::steady_timer* wake = nullptr;
  std::optional<asio::any_io_executor> executor;
};

}  // namespace

asio::awaitable<std::tuple<error_code, LookupResults>> lookup_host(std::string host, std::string service) {
  auto executor = co_await asio::this_coro::executor;
  auto pending = std::make_shared<Pending>();
  asio::steady_timer wake(executor, asio::steady_timer::time_point::max());
  // However the coroutine ends (answered, cancelled, destroyed), the thread
  // lets go of its timer and executor first.
  struct Abandon {
    std::shared_ptr<Pending> p;
    ~Abandon() {
      std::lock_guard lock(p->mutex);
      p->wake = nullptr;
      p->executor.reset();
    }
  } abandon{pending};
  {
    std::lock_guard lock(pending->mutex);
    pending->wake = &wake;
    pending->executor = executor;
  }
  const bool started =
      detail::start_lookup(std::move(host), std::move(service), [pending](error_code ec, LookupResults results) {
        std::lock_guard lock(pending->mutex);
        if (!pending->executor) return;  // nobody waits any more
        pending->done = true;
        pending->error = ec;
        pending->results = std::move(results);
        asio::post(*pending->executor, [pending] {
          std::lock_guard inner(pending->mutex);
          if (pending->wake) pending->wake->cancel();
        });
      });
  if (!started) co_return std::tuple{error_code(asio::error::no_buffer_space), LookupResults{}};
  // Ends when the thread wakes it, or when the awaiting side is cancelled
  // (a timer's wait honours per-operation cancellation).
  bool answered;
  {
    std::lock_guard lock(pending->mutex);
    answered = pending->done;
  }
  if (!answered) (void)co_await wake.async_wait(asio::as_tuple(asio::use_awaitable));
  std::lock_guard lock(pending->mutex);
  if (!pending->done) co_return std::tuple{error_code(asio::error::operation_aborted), LookupResults{}};
  co_return std::tuple{pending->error, std::move(pending->results)};
}

}  // namespace velmaro::remote
