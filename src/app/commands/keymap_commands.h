#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "config/app_config.h"
#include "config/config_store.h"
#include "core/batch_result.h"
#include "core/commands/reply_types.h"
#include "core/command_output_reply.h"
#include "core/process_output.h"
#include "core/result.h"
#include "keymaps/input_action.h"
#include "keymaps/model/keymap_profile.h"

namespace velmaro::inline app {

struct AppState;

// The configuration changes behind the keymap commands: each edits under the
// store's lock, normalises and saves; after a failed save the change stays in
// memory and the save's error is the result.

// A blank id becomes a new UUID; the first profile with the same id (byte for
// byte) is replaced in place, else the profile is appended.
Result<AppConfig> upsert_keymap_profile(ConfigStore& store, keymaps::KeymapProfile profile);
// Removes every profile with `id`; an active one moves to the first left.
Result<AppConfig> remove_keymap_profile(ConfigStore& store, std::string_view id);
// Unchecked; normalisation turns an absent or unknown id into the first profile's.
Result<AppConfig> set_active_keymap_id(ConfigStore& store, std::optional<std::string> id);

namespace keymap_commands {

// The changing bodies announce the new configuration with "config-updated"
// before they answer it; a refused profile changes nothing.
KeymapValidation validate_keymap(keymaps::KeymapProfile profile);
Result<AppConfig> save_keymap(std::shared_ptr<AppState> state, keymaps::KeymapProfile profile);
Result<AppConfig> import_keymap(std::shared_ptr<AppState> state, std::string path);
Result<std::string> export_keymap(keymaps::KeymapProfile profile, std::string path);
Result<AppConfig> set_active_keymap(std::shared_ptr<AppState> state, std::optional<std::string> id);
Result<AppConfig> delete_keymap(std::shared_ptr<AppState> state, std::string id);

boost::asio::awaitable<Result<std::vector<CommandOutput>>> execute_input_action(std::shared_ptr<AppState> state,
                                                                                std::string serial,
                                                                                keymaps::InputAction action,
                                                                                keymaps::CoordinateMode mode);
boost::asio::awaitable<Result<std::vector<BatchResult>>> relay_input(std::shared_ptr<AppState> state,
                                                                     keymaps::RelayRequest request);
boost::asio::awaitable<Result<CommandOutput>> send_keyevent(std::shared_ptr<AppState> state, std::string serial,
                                                            std::int32_t keycode);
boost::asio::awaitable<std::vector<BatchResult>> batch_keyevent(std::shared_ptr<AppState> state,
                                                                std::vector<std::string> serials,
                                                                std::int32_t keycode);
boost::asio::awaitable<Result<std::vector<BatchResult>>> batch_shell(std::shared_ptr<AppState> state,
                                                                     std::vector<std::string> serials,
                                                                     std::string command);

}  // namespace keymap_commands

}  // namespace velmaro::app
