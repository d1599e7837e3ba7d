#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "adb/device_manager.h"
#include "core/result.h"

namespace velmaro::adb {

// One listing: `adb devices -l`, probes of new ready devices, aliases, sorted
// by serial, the automatic Wi-Fi step, the bridge hand-off and "devices-updated".
// Several may run at once; a listing asked while an `adb devices -l` runs
// shares the next one (see `DeviceManager::join_or_begin_device_list`).
asio::awaitable<Result<std::vector<Device>>> list_adb_devices(std::shared_ptr<DeviceManager> manager);

// The seven shell queries of one device, run at once. Never fails.
asio::awaitable<std::pair<std::string, DeviceProbe>> probe_device_info(std::string adb_path, std::string serial);

// Standard output of one device shell command: none on failure, time-out or blank output.
asio::awaitable<std::optional<std::string>> probe_shell_step(std::string adb_path, std::string serial,
                                                             std::string command);

// What a listing reads of the configuration.
struct ListingSettings {
  DeviceNames names;
  bool auto_enable_wifi_on_usb = true;
  bool kill_adb_on_exit = false;
};
ListingSettings listing_settings(const DeviceManager& manager);

// "list_devices: 2 endpoint(s) — [A=device, B=offline]"
std::string endpoints_log_line(const std::vector<Device>& devices);

}  // namespace velmaro::adb
