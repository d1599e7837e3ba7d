#pragma once

// The table of every Tailscale bridge of the process, keyed by listen port,
// and the start, stop, status and re-targeting of bridges.
//
//   auto manager = std::make_shared<TailscaleBridgeManager>();
//   auto started = co_await manager->start("100.64.0.7", std::nullopt);   // listens on 5555 or above
//   manager->stop(std::nullopt);                                          // every bridge

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "adb/device_lines.h"
#include "core/result.h"
#include "remote/tailscale/bridge_proxy.h"
#include "remote/tailscale/tailscale_model.h"

namespace velmaro::remote::tailscale {

struct BridgeManagerOptions {
  // The runtime on which the loops and proxies run; none: the program's.
  std::optional<boost::asio::any_io_executor> executor;
  // The bind host (this PC's tailnet IPv4 address), or none for all IPv4
  // interfaces; none given: the Tailscale status run.
  std::function<boost::asio::awaitable<std::optional<std::string>>()> bind_host;
  BridgeOptions bridge;
};

class TailscaleBridgeManager {
 public:
  explicit TailscaleBridgeManager(BridgeManagerOptions options = {});
  ~TailscaleBridgeManager();
  TailscaleBridgeManager(const TailscaleBridgeManager&) = delete;
  TailscaleBridgeManager& operator=(const TailscaleBridgeManager&) = delete;

  // Binds a listener for `target_text` (host, or host:port; port 5555 when
  // none) on `listen_port`, or on 5555 or the first higher port free of
  // bridges, advancing while the port is in use. Replies the bridge's status.
  boost::asio::awaitable<Result<BridgeStatus>> start(std::string target_text, std::optional<std::uint16_t> listen_port);

  // Stops the bridge on `listen_port`, or every bridge; replies the list after.
  BridgeList stop(std::optional<std::uint16_t> listen_port);

  // Every bridge by port, after dropping the ones whose loop has ended.
  std::vector<BridgeStatus> status_all();
  BridgeStatus status_for(std::uint16_t listen_port);

  // Points each bridge at the adb port its wifi device is listed on now.
  void refresh_bridge_targets(const std::vector<adb::Device>& devices);

 private:
  struct Entry {
    std::uint16_t listen_port = 0;
    std::string target_ip;
    std::shared_ptr<BridgeShared> shared;
    std::shared_ptr<AcceptLoop> loop;
    bool ended() const;
    BridgeStatus status() const;
    void stop() const;
  };

  boost::asio::any_io_executor executor() const;

  BridgeManagerOptions options_;
  std::mutex mutex_;
  std::map<std::uint16_t, Entry> table_;
};

}  // namespace velmaro::remote::tailscale
