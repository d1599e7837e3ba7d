#include "remote/tailscale/bridge_proxy.h"

#include <array>
#include <tuple>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "remote/name_lookup.h"
#include "remote/remote_log.h"

namespace velmaro::remote::tailscale {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Strand = asio::strand<asio::any_io_executor>;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// One proxied connection. Touched only on its own strand.
struct Connection {
  using Clock = std::chrono::steady_clock;

  explicit Connection(tcp::socket accepted)
      : client(std::move(accepted)), strand(client.get_executor()), target(strand), watch_timer(strand),
        opened(Clock::now()), last_traffic(opened) {}
  tcp::socket client;
  asio::any_io_executor strand;
  tcp::socket target;
  asio::steady_timer watch_timer;
  bool cancelled = false;
  bool closed = false;
  // Set by the first failure; the copy is over after it.
  std::optional<std::string> copy_failure;
  // Directions of the copy still running, and which reached their end.
  int directions_left = 2;
  std::array<bool, 2> direction_ended{};
  const Clock::time_point opened;
  Clock::time_point last_traffic;
  bool client_spoke = false;
  // When each direction began to wait for its writing side (0: client to
  // target, 1: target to client).
  std::array<std::optional<Clock::time_point>, 2> write_waiting_since;

  void fail(std::string text) {
    if (!copy_failure) copy_failure = std::move(text);
    close_all();
  }

  void close_all() {
    closed = true;
    error_code ignored;
    watch_timer.cancel();
    client.close(ignored);
    target.close(ignored);
  }
};

// Refusals are written at most once a second per kind, with a count of the
// ones left out, so a flood cannot fill the log folder.
struct RefusalLog {
  std::chrono::steady_clock::time_point last{};
  std::size_t suppressed = 0;
  bool written = false;

  void note(const std::string& line) {
    const auto now = std::chrono::steady_clock::now();
    if (written && now - last < std::chrono::seconds(1)) {
      ++suppressed;
      return;
    }
    if (suppressed > 0) {
      write_bridge_log(fmt::format("{} ({} more refused since the last such line)", line, suppressed));
    } else {
      write_bridge_log(line);
    }
    written = true;
    last = now;
    suppressed = 0;
  }
};

std::string endpoint_text(const tcp::endpoint& endpoint) {
  return target_text(endpoint.address().to_string(), endpoint.port());
}

void set_keepalive(tcp::socket& socket) {
  error_code ignored;
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  const int fd = socket.native_handle();
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSeconds, sizeof kKeepAliveIdleSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSeconds, sizeof kKeepAliveIntervalSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
}

// The error a reset or a failed keepalive left on `socket`, or none.
error_code pending_error(tcp::socket& socket) {
  int value = 0;
  socklen_t size = sizeof value;
  if (!socket.is_open() || ::getsockopt(socket.native_handle(), SOL_SOCKET, SO_ERROR, &value, &size) != 0) return {};
  return error_code(value, asio::error::get_system_category());
}

// Reads and writes directly while the sockets are ready and waits only when
// one is not: a wait per 8 KiB chunk would cost a trip through the scheduler.
// Both sockets are non-blocking.
asio::awaitable<void> copy_direction(std::shared_ptr<Connection> c, int direction) {
  tcp::socket& from = direction == 0 ? c->client : c->target;
  tcp::socket& to = direction == 0 ? c->target : c->client;
  std::array<char, kCopyBufferSize> buffer;
  // Let the other tasks of this thread run now and then on a busy connection.
  constexpr int kChunksPerTurn = 64;
  int chunks = 0;
  error_code error;
  while (true) {
    const std::size_t n = from.read_some(asio::buffer(buffer), error);
    if (error == asio::error::would_block) {
      std::tie(error) = co_await from.async_wait(tcp::socket::wait_read, kTuple);
      if (error) break;
      continue;
    }
    if (error == asio::error::eof) {
      // Pass the half-close on; the other direction goes on.
      error_code ignored;
      to.shutdown(tcp::socket::shutdown_send, ignored);
      c->direction_ended[direction] = true;
      if (--c->directions_left == 0) c->close_all();
      co_return;
    }
    if (error) break;
    c->last_traffic = Connection::Clock::now();
    if (direction == 0) c->client_spoke = true;
    std::size_t written = 0;
    while (written < n) {
      written += to.write_some(asio::buffer(buffer.data() + written, n - written), error);
      if (error == asio::error::would_block) {
        c->write_waiting_since[direction] = Connection::Clock::now();
        std::tie(error) = co_await to.async_wait(tcp::socket::wait_write, kTuple);
        c->write_waiting_since[direction].reset();
      }
      if (error) break;
    }
    if (error) break;
    if (++chunks == kChunksPerTurn) {
      chunks = 0;
      co_await asio::post(c->strand, asio::use_awaitable);
    }
  }
  // The first error ends both directions. A wait cut short by the other
  // direction's failure or by a limit reports that, not its own abort.
  if (!c->closed) c->fail(error.message());
  co_return;
}

// Until `socket` is reset or its keepalive fails: then the connection ends at
// once, whichever waits the copy is in. That is a failure while the peer's
// own direction still runs; after its end (it closed, and then refused what
// came late) the connection just ends. A wake-up without an error (the end of
// both directions, urgent data) ends only the watch.
asio::awaitable<void> watch_for_reset(std::shared_ptr<Connection> c, int reading_direction) {
  tcp::socket& socket = reading_direction == 0 ? c->client : c->target;
  auto [error] = co_await socket.async_wait(tcp::socket::wait_error, kTuple);
  if (error || c->closed) co_return;
  const error_code reset = pending_error(socket);
  if (!reset) co_return;
  if (c->direction_ended[reading_direction]) c->close_all();
  else c->fail(reset.message());
}

// The write-stall, opening and idle limits, checked every watch interval.
asio::awaitable<void> watch_limits(std::shared_ptr<Connection> c, const BridgeOptions& options) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  while (!c->closed) {
    c->watch_timer.expires_after(options.watch_interval);
    (void)co_await c->watch_timer.async_wait(kTuple);
    if (c->closed) co_return;
    const auto now = Connection::Clock::now();
    for (const auto& since : c->write_waiting_since) {
      if (since && now - *since >= options.write_stall_limit) {
        c->fail(fmt::format("no data could be written for {} ms", options.write_stall_limit.count()));
        co_return;
      }
    }
    if (!c->client_spoke && now - c->opened >= options.opening_limit) {
      c->fail(fmt::format("the client sent nothing for {} ms", options.opening_limit.count()));
      co_return;
    }
    if (now - c->last_traffic >= options.idle_limit) {
      c->fail(fmt::format("no data either way for {} ms", options.idle_limit.count()));
      co_return;
    }
  }
}

// Connects `c->target` to one of the target's addresses; the error of the last
// attempt, or a text when the host gives no address. Cancellable at any step.
asio::awaitable<std::optional<std::string>> connect_target(std::shared_ptr<Connection> c, BridgeTarget target,
                                                           error_code& error) {
  std::vector<tcp::endpoint> endpoints;
  error_code parse_error;
  const auto literal = asio::ip::make_address(target.host, parse_error);
  if (!parse_error) {
    endpoints.emplace_back(literal, target.port);
  } else {
    auto [resolve_error, results] = co_await lookup_host(target.host, std::to_string(target.port));
    if (resolve_error) {
      error = resolve_error;
      co_return std::nullopt;
    }
    for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  }
  if (endpoints.empty()) co_return std::string("could not resolve to any address");
  for (const auto& endpoint : endpoints) {
    if (c->cancelled) break;
    error_code ignored;
    c->target.close(ignored);
    auto [connect_error] = co_await c->target.async_connect(endpoint, kTuple);
    error = connect_error;
    if (!connect_error) co_return std::nullopt;
  }
  co_return std::nullopt;
}

// Ends when the client resets or hangs up before it said anything while the
// target is being reached; a client that has sent data is watched for a reset
// only (its data waits in the socket for the copy).
asio::awaitable<void> client_gone(std::shared_ptr<Connection> c) {
  auto [error] = co_await c->client.async_wait(tcp::socket::wait_read, kTuple);
  if (error) co_return;
  char byte;
  const ssize_t n = ::recv(c->client.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n <= 0) co_return;
  std::tie(error) = co_await c->client.async_wait(tcp::socket::wait_error, kTuple);
  if (error) co_return;
  if (!pending_error(c->client)) {
    // Not a reset: keep waiting until the connect ends and cancels this.
    asio::steady_timer forever(c->strand, asio::steady_timer::time_point::max());
    (void)co_await forever.async_wait(kTuple);
  }
}

asio::awaitable<void> proxy_bridge_connection(std::shared_ptr<Connection> c, BridgeTarget target,
                                              std::shared_ptr<BridgeShared> shared, BridgeOptions options) {
  using namespace asio::experimental::awaitable_operators;
  error_code ignored;
  c->client.set_option(tcp::no_delay(true), ignored);
  set_keepalive(c->client);
  const std::string where = target_text(target.host, target.port);
  auto release = [&] {
    c->close_all();
    shared->active_connections.fetch_sub(1);
  };

  // Reaching the target (lookup and connect) under the one limit, and given up
  // as soon as the client has gone.
  error_code connect_error;
  std::optional<std::string> no_address;
  {
    asio::steady_timer limit(c->strand);
    if (options.connect_limit) limit.expires_after(*options.connect_limit);
    else limit.expires_at(asio::steady_timer::time_point::max());
    auto outcome =
        co_await (connect_target(c, target, connect_error) || limit.async_wait(kTuple) || client_gone(c));
    if (c->cancelled) co_return;
    if (outcome.index() == 0) {
      no_address = std::get<0>(outcome);
    } else if (outcome.index() == 1) {
      connect_error = asio::error::timed_out;
    } else {
      // Nobody is left to tell; the target was never reached.
      release();
      co_return;
    }
  }
  if (no_address || connect_error) {
    const std::string reason = no_address ? *no_address : connect_error.message();
    write_bridge_log(fmt::format("proxy: connect to {} failed: {}", where, reason));
    shared->set_last_error(no_address ? fmt::format("Could not reach {}: {}", where, *no_address)
                                      : describe_bridge_connect_error(target, connect_error));
    release();
    co_return;
  }
  shared->set_current_target(target);
  c->target.set_option(tcp::no_delay(true), ignored);
  set_keepalive(c->target);
  c->client.non_blocking(true, ignored);
  c->target.non_blocking(true, ignored);

  co_await (copy_direction(c, 0) && copy_direction(c, 1) && watch_for_reset(c, 0) && watch_for_reset(c, 1) &&
            watch_limits(c, options));
  if (c->cancelled) co_return;
  if (c->copy_failure) {
    write_bridge_log(fmt::format("proxy: bidirectional copy to {} ended with error: {}", where, *c->copy_failure));
    shared->set_last_error(fmt::format("Connection to {} failed: {}", where, *c->copy_failure));
  }
  release();
}

}  // namespace

struct AcceptLoop::State {
  State(Strand s, tcp::acceptor l, std::shared_ptr<BridgeShared> sh, BridgeOptions o)
      : strand(std::move(s)), listener(std::move(l)), pause(strand), shared(std::move(sh)), options(std::move(o)) {}

  enum class Stop { None, Signal, SenderDropped, Abort };

  Strand strand;
  tcp::acceptor listener;
  asio::steady_timer pause;
  std::shared_ptr<BridgeShared> shared;
  BridgeOptions options;
  // Touched only on the strand.
  Stop stop = Stop::None;
  std::vector<std::weak_ptr<Connection>> connections;
  RefusalLog peer_refusals;
  RefusalLog limit_refusals;
  std::atomic<bool> task_ended{false};

  void request_stop(Stop how) {
    if (stop == Stop::None) stop = how;
    error_code ignored;
    listener.close(ignored);
    // The pause after an accept error is not cut short by the signal.
    if (how == Stop::Abort) pause.cancel();
  }

  void close_connections() {
    for (auto& weak : connections) {
      if (auto c = weak.lock()) {
        asio::post(c->strand, [c] {
          c->cancelled = true;
          c->close_all();
        });
      }
    }
    connections.clear();
  }
};

namespace {

void forget_ended(std::vector<std::weak_ptr<Connection>>& connections) {
  std::erase_if(connections, [](const std::weak_ptr<Connection>& weak) { return weak.expired(); });
}

asio::awaitable<void> run_bridge_accept_loop(std::shared_ptr<AcceptLoop::State> st) {
  using Stop = AcceptLoop::State::Stop;
  auto& shared = *st->shared;
  while (st->stop == Stop::None) {
    auto [error, socket] = co_await st->listener.async_accept(
        asio::any_io_executor(asio::make_strand(st->strand.get_inner_executor())), kTuple);
    if (st->stop != Stop::None) break;
    if (error) {
      const std::string text = error.message();
      write_bridge_log(fmt::format("accept: transient accept error (continuing): {}", text));
      shared.set_last_error(fmt::format("Listener accept failed: {}", text));
      st->pause.expires_after(st->options.accept_error_pause);
      co_await st->pause.async_wait(kTuple);
      continue;
    }
    error_code peer_error;
    const tcp::endpoint peer = socket.remote_endpoint(peer_error);
    if (peer_error || !st->options.peer_rule(peer.address())) {
      st->peer_refusals.note(fmt::format("accept: refused connection from {} — not a Tailscale address",
                                         peer_error ? std::string("an unknown address") : endpoint_text(peer)));
      continue;  // the socket closes here
    }
    if (shared.active_connections.load() >= st->options.max_connections) {
      st->limit_refusals.note(fmt::format("accept: refused connection from {} — {} connections already open",
                                          endpoint_text(peer), st->options.max_connections));
      continue;
    }
    shared.active_connections.fetch_add(1);
    auto connection = std::make_shared<Connection>(std::move(socket));
    forget_ended(st->connections);
    st->connections.push_back(connection);
    asio::co_spawn(connection->strand,
                   proxy_bridge_connection(connection, shared.current_target(), st->shared, st->options),
                   asio::detached);
  }
  st->close_connections();
  if (st->stop == Stop::Abort) co_return;
  write_bridge_log(st->stop == Stop::Signal ? "accept: loop exiting — shutdown signal received"
                                            : "accept: loop exiting — shutdown sender dropped");
  shared.loop_exited.store(true);
  write_bridge_log("accept: accept loop finished — listener socket closed");
}

}  // namespace

std::shared_ptr<AcceptLoop> AcceptLoop::spawn(Strand strand, tcp::acceptor listener,
                                              std::shared_ptr<BridgeShared> shared, BridgeOptions options) {
  auto state = std::make_shared<State>(strand, std::move(listener), std::move(shared), std::move(options));
  std::shared_ptr<AcceptLoop> loop(new AcceptLoop(state));
  asio::co_spawn(strand, run_bridge_accept_loop(state), [state](std::exception_ptr) { state->task_ended = true; });
  return loop;
}

void AcceptLoop::send_shutdown() {
  asio::post(state_->strand, [st = state_] { st->request_stop(State::Stop::Signal); });
}

void AcceptLoop::drop_shutdown_sender() {
  asio::post(state_->strand, [st = state_] { st->request_stop(State::Stop::SenderDropped); });
}

void AcceptLoop::abort() {
  asio::post(state_->strand, [st = state_] { st->request_stop(State::Stop::Abort); });
}

bool AcceptLoop::task_ended() const { return state_->task_ended.load(); }

}  // namespace velmaro::remote::tailscale
