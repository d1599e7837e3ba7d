#pragma once

// Moving a USB device to adb over Wi-Fi: on request (`enable_tcpip`) and
// automatically for USB devices that a listing finds ready.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "adb/device_manager.h"
#include "adb/wireless.h"
#include "core/result.h"

namespace velmaro::adb {

// "192.168.1.7", "010.1.1.1", "+1.2.3.4" pass; "192.168.1", "1.2.3.256", "1..2.3" fail. No trimming.
bool parse_ipv4(std::string_view text);

// The device's Wi-Fi IPv4 address from `ip route`, `ip -f inet addr show wlan0`
// or `getprop dhcp.wlan0.ipaddress`, in that order.
asio::awaitable<Result<std::string>> detect_wifi_ip(std::shared_ptr<DeviceManager> manager, std::string serial);

// `adb tcpip PORT` on the USB device, then a connect to its Wi-Fi address.
// `before_tcpip`, when given, is asked just before the tcpip command runs;
// false stops the switch there with an error.
asio::awaitable<Result<ConnectResult>> switch_device_to_tcpip(std::shared_ptr<DeviceManager> manager,
                                                              std::string serial, std::uint16_t port,
                                                              std::function<bool()> before_tcpip = {});

// One automatic attempt for a ready USB serial of a listing. Never fails
// towards the listing: outcomes go to the engine log.
asio::awaitable<void> auto_enable_wifi(std::shared_ptr<DeviceManager> manager, std::string serial,
                                       std::set<std::string> listed_serials);

}  // namespace velmaro::adb
