#include "remote/name_lookup.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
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

// Completes `handler` once: with the lookup's answer, or at once with
// operation_aborted when its cancellation slot is signalled, whichever comes
// first. The lookup thread keeps only the shared state alive.
template <class Handler>
void initiate_lookup(Handler handler, asio::any_io_executor fallback, std::string host, std::string service) {
  struct State {
    std::mutex mutex;
    std::optional<Handler> handler;
    asio::any_io_executor work;  // tracked until the handler is posted
  };
  auto state = std::make_shared<State>();
  auto slot = asio::get_associated_cancellation_slot(handler);
  state->work = asio::prefer(asio::get_associated_executor(handler, fallback), asio::execution::outstanding_work.tracked);
  state->handler.emplace(std::move(handler));

  auto complete = [state, slot](error_code ec, LookupResults results) mutable {
    std::optional<Handler> taken;
    asio::any_io_executor work;
    {
      std::lock_guard lock(state->mutex);
      if (!state->handler) return;
      taken.emplace(std::move(*state->handler));
      state->handler.reset();
      work = std::move(state->work);
    }
    asio::post(work, [h = std::move(*taken), ec, results = std::move(results), slot]() mutable {
      slot.clear();
      std::move(h)(ec, std::move(results));
    });
  };

  if (slot.is_connected()) {
    slot.assign([complete](asio::cancellation_type type) mutable {
      if (type != asio::cancellation_type::none) complete(asio::error::operation_aborted, {});
    });
  }
  if (!detail::start_lookup(std::move(host), std::move(service), complete)) {
    complete(asio::error::no_buffer_space, {});
  }
}

}  // namespace

asio::awaitable<std::tuple<error_code, LookupResults>> lookup_host(std::string host, std::string service) {
  auto executor = co_await asio::this_coro::executor;
  auto token = asio::as_tuple(asio::use_awaitable);
  co_return co_await asio::async_initiate<decltype(token), void(error_code, LookupResults)>(
      [executor](auto handler, std::string h, std::string s) {
        initiate_lookup(std::move(handler), executor, std::move(h), std::move(s));
      },
      token, std::move(host), std::move(service));
}

}  // namespace velmaro::remote
