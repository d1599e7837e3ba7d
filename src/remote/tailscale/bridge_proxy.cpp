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
  explicit Connection(tcp::socket accepted)
      : client(std::move(accepted)), strand(client.get_executor()), target(strand), resolver(strand),
        connect_timer(strand) {}
  tcp::socket client;
  asio::any_io_executor strand;
  tcp::socket target;
  tcp::resolver resolver;
  asio::steady_timer connect_timer;
  bool cancelled = false;
  bool connect_timed_out = false;
  std::optional<error_code> copy_error;

  void close_all() {
    error_code ignored;
    resolver.cancel();
    connect_timer.cancel();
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

// Reads and writes directly while the sockets are ready and waits only when
// one is not: a wait per 8 KiB chunk would cost a trip through the scheduler.
// Both sockets are non-blocking.
asio::awaitable<error_code> copy_direction(std::shared_ptr<Connection> c, tcp::socket& from, tcp::socket& to) {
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
      co_return error_code{};
    }
    if (error) break;
    std::size_t written = 0;
    while (written < n) {
      written += to.write_some(asio::buffer(buffer.data() + written, n - written), error);
      if (error == asio::error::would_block) {
        std::tie(error) = co_await to.async_wait(tcp::socket::wait_write, kTuple);
      }
      if (error) break;
    }
    if (error) break;
    if (++chunks == kChunksPerTurn) {
      chunks = 0;
      co_await asio::post(c->strand, asio::use_awaitable);
    }
  }
  // The first error ends both directions.
  if (!c->copy_error) c->copy_error = error;
  c->close_all();
  co_return error;
}

// Connects `c->target` to one of the target's addresses; the error of the last
// attempt, or a text when the host gives no address.
asio::awaitable<std::optional<std::string>> connect_target(std::shared_ptr<Connection> c, const BridgeTarget& target,
                                                           const BridgeOptions& options, error_code& error) {
  std::vector<tcp::endpoint> endpoints;
  error_code parse_error;
  const auto literal = asio::ip::make_address(target.host, parse_error);
  if (!parse_error) {
    endpoints.emplace_back(literal, target.port);
  } else {
    auto [resolve_error, results] =
        co_await c->resolver.async_resolve(target.host, std::to_string(target.port), kTuple);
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
    if (options.connect_limit) {
      c->connect_timed_out = false;
      c->connect_timer.expires_after(*options.connect_limit);
      c->connect_timer.async_wait([c](error_code ec) {
        if (ec) return;
        c->connect_timed_out = true;
        error_code ignored_close;
        c->target.close(ignored_close);
      });
    }
    auto [connect_error] = co_await c->target.async_connect(endpoint, kTuple);
    c->connect_timer.cancel();
    if (c->connect_timed_out && connect_error) connect_error = asio::error::timed_out;
    error = connect_error;
    if (!connect_error) co_return std::nullopt;
  }
  co_return std::nullopt;
}

asio::awaitable<void> proxy_bridge_connection(std::shared_ptr<Connection> c, BridgeTarget target,
                                              std::shared_ptr<BridgeShared> shared, BridgeOptions options) {
  using namespace asio::experimental::awaitable_operators;
  error_code ignored;
  c->client.set_option(tcp::no_delay(true), ignored);

  error_code connect_error;
  auto no_address = co_await connect_target(c, target, options, connect_error);
  if (c->cancelled) co_return;
  const std::string where = target_text(target.host, target.port);
  if (no_address || connect_error) {
    const std::string reason = no_address ? *no_address : connect_error.message();
    write_bridge_log(fmt::format("proxy: connect to {} failed: {}", where, reason));
    shared->set_last_error(no_address ? fmt::format("Could not reach {}: {}", where, *no_address)
                                      : describe_bridge_connect_error(target, connect_error));
    c->close_all();
    shared->active_connections.fetch_sub(1);
    co_return;
  }
  shared->set_current_target(target);
  c->target.set_option(tcp::no_delay(true), ignored);
  c->client.non_blocking(true, ignored);
  c->target.non_blocking(true, ignored);

  co_await (copy_direction(c, c->client, c->target) && copy_direction(c, c->target, c->client));
  if (c->cancelled) co_return;
  if (c->copy_error) {
    const std::string reason = c->copy_error->message();
    write_bridge_log(fmt::format("proxy: bidirectional copy to {} ended with error: {}", where, reason));
    shared->set_last_error(fmt::format("Connection to {} failed: {}", where, reason));
  }
  c->close_all();
  shared->active_connections.fetch_sub(1);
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
