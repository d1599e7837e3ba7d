#pragma once

// Text between the PC clipboard and a device.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "core/process_output.h"
#include "core/result.h"

namespace velmaro::adb {
class DeviceManager;
}

namespace velmaro::device_ops {

namespace asio = boost::asio;

// `cmd clipboard get` on the device; a non-blank answer, trimmed, also goes
// to the PC clipboard (a refusal there is only a warning).
asio::awaitable<Result<std::string>> pull_clipboard(adb::DeviceManager& devices, std::string serial);

// Types `text` (or, when none or empty, the PC clipboard's text) on the device
// with `input text`, escaped for the device's shell; ASCII only.
asio::awaitable<Result<CommandOutput>> push_clipboard(adb::DeviceManager& devices, std::string serial,
                                                      std::optional<std::string> text);

}  // namespace velmaro::device_ops
