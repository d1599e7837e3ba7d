#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>
#include <vector>

#include "adb/device_lines.h"
#include "core/result.h"

namespace velmaro::inline app {

struct AppState;

namespace adb_commands {

boost::asio::awaitable<Result<std::vector<adb::Device>>> list_devices(std::shared_ptr<AppState> state);
boost::asio::awaitable<Result<std::vector<adb::Device>>> refresh_devices(std::shared_ptr<AppState> state);

}  // namespace adb_commands

}  // namespace velmaro::app
