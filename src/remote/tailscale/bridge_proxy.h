#pragma once

// The two kinds of task that carry a bridge's traffic: one accept loop per
// bridge, one proxy per open connection. Each runs on a strand of its own;
// they meet the bridge manager only through `BridgeShared`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "remote/tailscale/bridge_rules.h"
#include "remote/tailscale/tailscale_model.h"

namespace velmaro::remote::tailscale {

// What a bridge's tasks share with its table entry.
class BridgeShared {
 public:
  explicit BridgeShared(BridgeTarget target) : current_target_(std::move(target)) {}

  BridgeTarget current_target() const {
    std::lock_guard lock(target_mutex_);
    return current_target_;
  }
  void set_current_target(BridgeTarget target) {
    std::lock_guard lock(target_mutex_);
    current_target_ = std::move(target);
  }
  std::optional<std::string> last_error() const {
    std::lock_guard lock(error_mutex_);
    return last_error_;
  }
  void set_last_error(std::string text) {
    std::lock_guard lock(error_mutex_);
    last_error_ = std::move(text);
  }

  std::atomic<std::uint64_t> active_connections{0};
  std::atomic<bool> loop_exited{false};

 private:
  mutable std::mutex target_mutex_;
  BridgeTarget current_target_;
  mutable std::mutex error_mutex_;
  std::optional<std::string> last_error_;
};

// What tests change; the defaults are the product's.
struct BridgeOptions {
  PeerRule peer_rule = is_tailnet_address;
  std::size_t max_connections = kMaxConnectionsPerBridge;
  // One limit on reaching the target, its name lookup included. None: the
  // system's own lookup and connect time-outs.
  std::optional<std::chrono::milliseconds> connect_limit;
  std::chrono::milliseconds accept_error_pause{50};
  // A write into either side that makes no progress this long ends the
  // connection: that peer has stopped reading its adb link.
  std::chrono::milliseconds write_stall_limit = kWriteStallLimit;
  // A connection that carries no byte either way this long is ended.
  std::chrono::milliseconds idle_limit = kIdleLimit;
  // The same for a client that has sent nothing since it connected.
  std::chrono::milliseconds opening_limit = kOpeningLimit;
  // How often the two limits above are checked.
  std::chrono::milliseconds watch_interval{1000};
};

// One bridge's accept loop. The listener must be bound and listening, with
// `strand` as its executor.
class AcceptLoop {
 public:
  static std::shared_ptr<AcceptLoop> spawn(boost::asio::strand<boost::asio::any_io_executor> strand,
                                           boost::asio::ip::tcp::acceptor listener,
                                           std::shared_ptr<BridgeShared> shared, BridgeOptions options);

  // The shutdown signal: true sent, or the sending side gone. The loop writes
  // its exit lines, closes every connection, sets `loop_exited` and ends.
  void send_shutdown();
  void drop_shutdown_sender();
  // Ends the loop where it stands, without its exit lines or `loop_exited`;
  // its connections and its listener are closed too.
  void abort();

  // The loop's task has returned.
  bool task_ended() const;

  struct State;

 private:
  explicit AcceptLoop(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace velmaro::remote::tailscale
