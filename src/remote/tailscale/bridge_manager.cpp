#include "remote/tailscale/bridge_manager.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include "core/async_runtime.h"
#include "remote/remote_log.h"
#include "remote/tailscale/bridge_rules.h"
#include "remote/tailscale/tailscale_cli.h"

namespace velmaro::remote::tailscale {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// The dotted quad of the status report (parts may carry "+" or leading zeros)
// as an address; none for any other text.
std::optional<asio::ip::address_v4> bind_address_of(const std::string& text) {
  asio::ip::address_v4::bytes_type bytes{};
  std::size_t part = 0;
  unsigned value = 0;
  bool digits = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '.';
    if (c == '.') {
      if (!digits || part >= 4) return std::nullopt;
      bytes[part++] = static_cast<unsigned char>(value);
      value = 0;
      digits = false;
    } else if (c == '+' && !digits && (i == 0 || text[i - 1] == '.')) {
      continue;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 255) return std::nullopt;
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  if (part != 4) return std::nullopt;
  return asio::ip::address_v4(bytes);
}

// Binds and listens; the listener's executor is a strand of its own.
error_code bind_listener(tcp::acceptor& listener, const tcp::endpoint& endpoint) {
  error_code error;
  listener.open(endpoint.protocol(), error);
  if (error) return error;
  listener.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) listener.bind(endpoint, error);
  if (!error) listener.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    error_code ignored;
    listener.close(ignored);
  }
  return error;
}

}  // namespace

bool TailscaleBridgeManager::Entry::ended() const { return loop->task_ended() || shared->loop_exited.load(); }

BridgeStatus TailscaleBridgeManager::Entry::status() const {
  const BridgeTarget current = shared->current_target();
  return BridgeStatus{true,         listen_port,
                      target_ip,    current.host,
                      current.port, shared->active_connections.load(),
                      shared->last_error()};
}

void TailscaleBridgeManager::Entry::stop() const {
  loop->send_shutdown();
  loop->abort();
}

TailscaleBridgeManager::TailscaleBridgeManager(BridgeManagerOptions options) : options_(std::move(options)) {
  if (!options_.bind_host) options_.bind_host = [] { return tailscale_self_ip(); };
}

TailscaleBridgeManager::~TailscaleBridgeManager() {
  std::lock_guard lock(mutex_);
  for (const auto& [port, entry] : table_) entry.stop();
}

asio::any_io_executor TailscaleBridgeManager::executor() const {
  if (options_.executor) return *options_.executor;
  return async_runtime().executor();
}

asio::awaitable<Result<BridgeStatus>> TailscaleBridgeManager::start(std::string target_text_in,
                                                                    std::optional<std::uint16_t> listen_port) {
  auto parsed = bridge_target_from_text(target_text_in);
  if (!parsed) co_return std::move(parsed).error();
  const BridgeTarget target = std::move(parsed).value();
  // Port 0 would bind a port the system picks, which no one could be told.
  if (listen_port && *listen_port == 0) co_return AppError::message(std::string(kListenPortZeroText));

  {
    std::lock_guard lock(mutex_);
    for (const auto& [port, entry] : table_) {
      if (entry.target_ip == target.host) {
        write_bridge_log(fmt::format("start: rejected duplicate bridge for target {} — already bridged on port {}",
                                     target.host, port));
        co_return AppError::message(duplicate_bridge_text(port));
      }
    }
  }

  std::uint16_t candidate = kFirstBridgePort;
  if (listen_port) {
    candidate = *listen_port;
  } else {
    std::lock_guard lock(mutex_);
    while (table_.contains(candidate) && candidate < 65535) ++candidate;
  }

  std::optional<asio::ip::address_v4> bind_host;
  if (auto self_ip = co_await options_.bind_host()) bind_host = bind_address_of(*self_ip);
  const std::string host_text = bind_host ? bind_host->to_string() : std::string("0.0.0.0");
  const asio::ip::address bind_address = bind_host ? asio::ip::address(*bind_host) : asio::ip::address_v4::any();

  auto strand = asio::make_strand(executor());
  tcp::acceptor listener(strand);
  while (true) {
    const std::string address_text = fmt::format("{}:{}", host_text, candidate);
    {
      std::lock_guard lock(mutex_);
      auto held = table_.find(candidate);
      if (held != table_.end() && held->second.ended()) {
        Entry dead = std::move(held->second);
        const std::size_t before = table_.size();
        table_.erase(held);
        write_bridge_log(
            fmt::format("start: reclaiming dead bridge entry on port {} (target {}) before bind; {} bridge(s) active",
                        candidate, dead.target_ip, before));
        dead.stop();
      } else if (held != table_.end()) {
        write_bridge_log(fmt::format("start: port {} held by a live bridge (target {}) — skipping to next candidate",
                                     candidate, held->second.target_ip));
        if (listen_port || candidate == 65535) {
          // Never replace a running bridge: fail as a bind on a taken port would.
          const std::string reason = error_code(asio::error::address_in_use).message();
          write_bridge_log(fmt::format("start: bind failed on {} ({}) — giving up", address_text, reason));
          co_return AppError::message(bind_failed_text(address_text, reason));
        }
        ++candidate;
        continue;
      }
    }
    const error_code error = bind_listener(listener, tcp::endpoint(bind_address, candidate));
    if (!error) break;
    const std::string reason = error.message();
    // Only a port in use moves on: any other error would fail on every port.
    if (listen_port || candidate == 65535 || error != asio::error::address_in_use) {
      write_bridge_log(fmt::format("start: bind failed on {} ({}) — giving up", address_text, reason));
      co_return AppError::message(bind_failed_text(address_text, reason));
    }
    write_bridge_log(
        fmt::format("start: bind failed on {} ({}) — advancing to next candidate port", address_text, reason));
    ++candidate;
  }

  write_bridge_log(fmt::format("start: listener bound on port {} for target {}", candidate,
                               tailscale::target_text(target.host, target.port)));
  Entry entry;
  entry.listen_port = candidate;
  entry.target_ip = target.host;
  entry.shared = std::make_shared<BridgeShared>(target);
  entry.loop = AcceptLoop::spawn(strand, std::move(listener), entry.shared, options_.bridge);
  {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = table_.try_emplace(candidate, entry);
    if (!inserted) {
      // Dropping the old entry's sender ends its loop.
      it->second.loop->drop_shutdown_sender();
      it->second = entry;
    }
  }
  co_return status_for(candidate);
}

BridgeList TailscaleBridgeManager::stop(std::optional<std::uint16_t> listen_port) {
  {
    std::lock_guard lock(mutex_);
    if (listen_port) {
      auto it = table_.find(*listen_port);
      if (it != table_.end()) {
        Entry entry = std::move(it->second);
        table_.erase(it);
        write_bridge_log(fmt::format("stop: bridge on port {} (target {}) removed via explicit stop; {} bridge(s) "
                                     "remaining",
                                     *listen_port, entry.target_ip, table_.size()));
        entry.stop();
      } else {
        write_bridge_log(
            fmt::format("stop: no bridge on port {} to remove; {} bridge(s) active", *listen_port, table_.size()));
      }
    } else {
      auto taken = std::move(table_);
      table_.clear();
      for (const auto& [port, entry] : taken) {
        write_bridge_log(fmt::format("stop: bridge on port {} (target {}) removed via stop-all", port, entry.target_ip));
        entry.stop();
      }
      write_bridge_log(
          fmt::format("stop: stop-all complete; {} bridge(s) removed, {} remaining", taken.size(), table_.size()));
    }
  }
  return BridgeList{status_all()};
}

std::vector<BridgeStatus> TailscaleBridgeManager::status_all() {
  std::lock_guard lock(mutex_);
  std::size_t removed = 0;
  for (auto it = table_.begin(); it != table_.end();) {
    if (it->second.ended()) {
      write_bridge_log(fmt::format("prune: status_all dropped bridge on port {} (target {}) — listener task exited",
                                   it->first, it->second.target_ip));
      it = table_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  if (removed > 0) {
    write_bridge_log(fmt::format("prune: status_all pruned {} bridge(s); {} remaining", removed, table_.size()));
  }
  std::vector<BridgeStatus> out;
  out.reserve(table_.size());
  for (const auto& [port, entry] : table_) out.push_back(entry.status());
  return out;
}

BridgeStatus TailscaleBridgeManager::status_for(std::uint16_t listen_port) {
  std::lock_guard lock(mutex_);
  auto it = table_.find(listen_port);
  if (it != table_.end() && it->second.ended()) {
    const std::string target_ip = it->second.target_ip;
    table_.erase(it);
    write_bridge_log(
        fmt::format("prune: status_for dropped bridge on port {} (target {}) — listener task exited; {} bridge(s) "
                    "active",
                    listen_port, target_ip, table_.size()));
    it = table_.end();
  }
  if (it != table_.end()) return it->second.status();
  BridgeStatus inactive;
  inactive.listen_port = listen_port;
  return inactive;
}

void TailscaleBridgeManager::refresh_bridge_targets(const std::vector<adb::Device>& devices) {
  if (devices.empty()) return;
  std::lock_guard lock(mutex_);
  if (table_.empty()) return;
  for (const auto& device : devices) {
    if (device.state != "device" || device.connection != adb::ConnectionKind::Wifi) continue;
    auto listed = parse_host_port(device.serial);
    if (!listed) continue;
    for (auto& [port, entry] : table_) {
      if (entry.target_ip != listed->host) continue;
      const BridgeTarget old = entry.shared->current_target();
      entry.shared->set_current_target(*listed);
      if (old != *listed) {
        write_bridge_log(fmt::format("refresh: bridge on port {} re-resolved target to {} (was Some(\"{}\"))", port,
                                     tailscale::target_text(listed->host, listed->port),
                                     tailscale::target_text(old.host, old.port)));
      }
    }
  }
}

}  // namespace velmaro::remote::tailscale
