#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "app/app_state.h"
#include "config/app_config.h"
#include "core/result.h"

// The commands that read the configuration whole, replace it, name devices
// and forget remembered wireless devices.

namespace velmaro::inline app::config_commands {

AppConfig get_config(std::shared_ptr<AppState> state);

// Reads only the path: takes no lock and never waits for a save.
std::string get_config_path(std::shared_ptr<AppState> state);

// Stores the interface's whole configuration. The admin fields are not taken
// from it: hash and salt stay as stored, admin mode is entered only as
// `set_mode` allows, and the hidden menu items change only in admin mode.
// A change of any engine setting runs the engine detection again, and waits
// for it, before "config-updated" goes out.
boost::asio::awaitable<Result<AppConfig>> update_config(std::shared_ptr<AppState> state, AppConfig config);

// Stores the alias (trimmed; a blank or absent one removes it), then lists the
// devices so the interface sees the new name; the listing's outcome is not
// part of the reply.
boost::asio::awaitable<Result<AppConfig>> rename_device(std::shared_ptr<AppState> state, std::string serial,
                                                        std::optional<std::string> alias);

// Remembers the wireless device at `address` (an absent alias keeps the one
// remembered) and lists the devices; the listing's outcome is not part of the reply.
boost::asio::awaitable<Result<AppConfig>> save_wireless_device(std::shared_ptr<AppState> state, std::string address,
                                                               std::optional<std::string> alias);

// As `save_wireless_device`, without the listing.
Result<AppConfig> save_wireless_alias(std::shared_ptr<AppState> state, std::string address,
                                      std::optional<std::string> alias);

// Not an error when nothing is remembered at `address`.
Result<AppConfig> remove_wireless_device(std::shared_ptr<AppState> state, std::string address);

}  // namespace velmaro::app::config_commands
