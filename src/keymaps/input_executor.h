#pragma once

// Input, key events and shell commands on devices through adb. Devices of a
// multi-device call are served one after another in the order given; one
// device's failure is its own BatchResult and the next device is served.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/batch_result.h"
#include "core/process_output.h"
#include "core/result.h"
#include "keymaps/input_action.h"

namespace velmaro::adb {
class DeviceManager;
}

namespace velmaro::keymaps {

namespace asio = boost::asio;

// A cached screen size serves this long after its probe (then "wm size" again).
inline constexpr std::int64_t kScreenSizeMaxAgeMillis = 19999;

// Resolves the screen size (cache or "wm size"), converts the action and runs
// its one input command; the outputs of the commands that ran.
asio::awaitable<Result<std::vector<CommandOutput>>> run_input_action(adb::DeviceManager& devices,
                                                                     std::string serial, InputAction action,
                                                                     CoordinateMode mode);

// "input keyevent {keycode}"; a keycode outside 0..1000 is "Invalid keycode" before adb runs.
asio::awaitable<Result<CommandOutput>> adb_keyevent(adb::DeviceManager& devices, std::string serial,
                                                    std::int32_t keycode);

// The request's action on each of its serials; "Select at least one target
// device" for none.
asio::awaitable<Result<std::vector<BatchResult>>> relay_input(adb::DeviceManager& devices, RelayRequest request);

asio::awaitable<std::vector<BatchResult>> batch_keyevent(adb::DeviceManager& devices,
                                                         std::vector<std::string> serials, std::int32_t keycode);

// The command exactly as given in each device's shell; "Enter an ADB shell
// command" when it is blank.
asio::awaitable<Result<std::vector<BatchResult>>> batch_shell(adb::DeviceManager& devices,
                                                              std::vector<std::string> serials, std::string command);

// "Command completed", else "Exit code Some(1)" / "Exit code None" (ended by a signal).
BatchResult shell_batch_result(const std::string& serial, const CommandOutput& output);

}  // namespace velmaro::keymaps
