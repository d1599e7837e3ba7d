#pragma once

// Connecting several wireless endpoints at once, at most four connects in flight.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "adb/device_manager.h"
#include "adb/wireless.h"
#include "adb/task_sets.h"
#include "core/result.h"

namespace velmaro::adb {

inline constexpr std::size_t kBatchConcurrency = 4;

struct BatchOutcome {
  std::string endpoint;
  bool connected = false;
};

// One plain `adb connect` with a short limit, holding a permit throughout.
asio::awaitable<BatchOutcome> connect_batch_task(std::string endpoint, std::string adb_path,
                                                 std::shared_ptr<AsyncSemaphore> permits);

// One result per outcome, in order; remembers the connected endpoints and adds them to `collected`.
std::vector<ConnectResult> connect_batch_results(const std::vector<BatchOutcome>& outcomes, DeviceManager& manager,
                                                 const std::vector<Device>& devices, std::set<std::string>& collected);

asio::awaitable<Result<std::vector<ConnectResult>>> connect_wireless_batch(std::shared_ptr<DeviceManager> manager,
                                                                           std::vector<std::string> addresses);

}  // namespace velmaro::adb
