#pragma once

// Host-name lookups that a time limit can abandon. Asio's resolver runs
// getaddrinfo on one shared thread and cannot cancel it, so a name server that
// never answers would hold every limit raced against it (and every later
// lookup queued behind it). Each lookup here runs on a thread of its own; the
// awaiting coroutine waits on a timer the thread wakes, so a cancelled lookup
// ends at once with `operation_aborted` and its thread drops the answer when
// getaddrinfo finally returns.

#include <cstddef>
#include <functional>
#include <tuple>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace velmaro::remote {

using LookupResults = boost::asio::ip::tcp::resolver::results_type;

// At most this many lookups wait on the name service at once; one more fails
// at once with `no_buffer_space` rather than start another thread.
inline constexpr std::size_t kMaxLookupsInFlight = 64;

namespace detail {
using LookupDone = std::function<void(boost::system::error_code, LookupResults)>;
// Runs the lookup on a thread of its own and calls `done` from it (once).
// False when too many lookups are in flight (`done` is not called).
bool start_lookup(std::string host, std::string service, LookupDone done);
}  // namespace detail

// What Asio's tcp::resolver::async_resolve(host, service) gives (TCP, any
// family, addresses as configured), with per-operation cancellation: the
// awaitable operators' `||` against a timer ends it when the timer fires.
// Await it from a task on a strand (as every task here runs).
boost::asio::awaitable<std::tuple<boost::system::error_code, LookupResults>> lookup_host(std::string host,
                                                                                       std::string service);

}  // namespace velmaro::remote
