#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

#include "adb/device_manager.h"

namespace velmaro::adb {

inline constexpr std::chrono::seconds kWatchPeriod{2};

// Lists the devices every `period` on `executor` until stopped; a new watcher
// replaces (and stops) the one before. A lasting failure is warned about once.
void start_device_watcher(const std::shared_ptr<DeviceManager>& manager, asio::any_io_executor executor,
                          std::chrono::milliseconds period = kWatchPeriod);
void stop_device_watcher(DeviceManager& manager);

}  // namespace velmaro::adb

namespace velmaro::adb {

// The exit step: stop the sessions (at most 6 s), stop the watcher and, when
// `kill_adb_on_exit` is set, stop the adb server. Never fails; a kill-server
// that cannot run is reported on standard error.
asio::awaitable<void> shutdown_adb_on_exit(std::function<asio::awaitable<std::size_t>()> stop_all_sessions,
                                           std::shared_ptr<DeviceManager> manager);

}  // namespace velmaro::adb
