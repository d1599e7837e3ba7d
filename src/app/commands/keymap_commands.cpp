#include "app/commands/keymap_commands.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/commands/command_rows.h"
#include "core/unicode.h"
#include "core/uuid.h"
#include "keymaps/input_executor.h"
#include "keymaps/keymap_files.h"
#include "keymaps/keymap_validation.h"

namespace velmaro::inline app {

namespace {

Result<AppConfig> announced(AppState& state, Result<AppConfig> changed) {
  if (changed && state.app) emit_config_updated(*state.app, changed.value());
  return changed;
}

}  // namespace

Result<AppConfig> upsert_keymap_profile(ConfigStore& store, keymaps::KeymapProfile profile) {
  return store.mutate([&](AppConfig& config) {
    if (is_blank(profile.id)) profile.id = new_uuid_v4();
    auto same = std::find_if(config.keymaps.begin(), config.keymaps.end(),
                             [&](const keymaps::KeymapProfile& p) { return p.id == profile.id; });
    if (same != config.keymaps.end()) {
      *same = std::move(profile);
    } else {
      config.keymaps.push_back(std::move(profile));
    }
  });
}

Result<AppConfig> remove_keymap_profile(ConfigStore& store, std::string_view id) {
  return store.mutate([&](AppConfig& config) {
    std::erase_if(config.keymaps, [&](const keymaps::KeymapProfile& p) { return p.id == id; });
    if (config.active_keymap_id == id) {
      if (config.keymaps.empty()) {
        config.active_keymap_id.reset();
      } else {
        config.active_keymap_id = config.keymaps.front().id;
      }
    }
  });
}

Result<AppConfig> set_active_keymap_id(ConfigStore& store, std::optional<std::string> id) {
  return store.mutate([&](AppConfig& config) { config.active_keymap_id = std::move(id); });
}

namespace keymap_commands {

KeymapValidation validate_keymap(keymaps::KeymapProfile profile) {
  return keymap_validation(keymaps::validate_keymap(profile));
}

Result<AppConfig> save_keymap(std::shared_ptr<AppState> state, keymaps::KeymapProfile profile) {
  // Checked as received, before a blank id is filled in.
  auto problems = keymaps::validate_keymap(profile);
  if (!problems.empty()) return AppError::message(keymaps::joined_problems(problems));
  return announced(*state, upsert_keymap_profile(*state->config, std::move(profile)));
}

Result<AppConfig> import_keymap(std::shared_ptr<AppState> state, std::string path) {
  auto profile = keymaps::read_keymap_file(path);
  if (!profile) return std::move(profile).error();
  if (is_blank(profile->id)) profile->id = new_uuid_v4();
  auto problems = keymaps::validate_keymap(*profile);
  if (!problems.empty()) return AppError::message("Keymap is invalid: " + keymaps::joined_problems(problems));
  return announced(*state, upsert_keymap_profile(*state->config, std::move(profile).value()));
}

Result<std::string> export_keymap(keymaps::KeymapProfile profile, std::string path) {
  return keymaps::write_keymap_file(profile, path);
}

Result<AppConfig> set_active_keymap(std::shared_ptr<AppState> state, std::optional<std::string> id) {
  return announced(*state, set_active_keymap_id(*state->config, std::move(id)));
}

Result<AppConfig> delete_keymap(std::shared_ptr<AppState> state, std::string id) {
  return announced(*state, remove_keymap_profile(*state->config, id));
}

boost::asio::awaitable<Result<std::vector<CommandOutput>>> execute_input_action(std::shared_ptr<AppState> state,
                                                                                std::string serial,
                                                                                keymaps::InputAction action,
                                                                                keymaps::CoordinateMode mode) {
  co_return co_await keymaps::run_input_action(*state->devices, std::move(serial), std::move(action), mode);
}

boost::asio::awaitable<Result<std::vector<BatchResult>>> relay_input(std::shared_ptr<AppState> state,
                                                                     keymaps::RelayRequest request) {
  co_return co_await keymaps::relay_input(*state->devices, std::move(request));
}

boost::asio::awaitable<Result<CommandOutput>> send_keyevent(std::shared_ptr<AppState> state, std::string serial,
                                                            std::int32_t keycode) {
  co_return co_await keymaps::adb_keyevent(*state->devices, std::move(serial), keycode);
}

boost::asio::awaitable<std::vector<BatchResult>> batch_keyevent(std::shared_ptr<AppState> state,
                                                                std::vector<std::string> serials,
                                                                std::int32_t keycode) {
  co_return co_await keymaps::batch_keyevent(*state->devices, std::move(serials), keycode);
}

boost::asio::awaitable<Result<std::vector<BatchResult>>> batch_shell(std::shared_ptr<AppState> state,
                                                                     std::vector<std::string> serials,
                                                                     std::string command) {
  co_return co_await keymaps::batch_shell(*state->devices, std::move(serials), std::move(command));
}

}  // namespace keymap_commands

}  // namespace velmaro::app

namespace velmaro::inline app {

void add_keymap_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  using keymaps::CoordinateMode;
  using keymaps::InputAction;
  using keymaps::KeymapProfile;
  using keymaps::RelayRequest;
  rows.insert(rows.end(), {
      async_command("batch_keyevent", keymap_commands::batch_keyevent, State{},
                    Required<std::vector<std::string>>{"serials"}, Required<std::int32_t>{"keycode"}),
      async_command("batch_shell", keymap_commands::batch_shell, State{},
                    Required<std::vector<std::string>>{"serials"}, Text{"command"}),
      async_command("delete_keymap", keymap_commands::delete_keymap, State{}, Text{"id"}),
      async_command("execute_input_action", keymap_commands::execute_input_action, State{}, Text{"serial"},
                    Required<InputAction>{"action"}, Required<CoordinateMode>{"coordinateMode"}),
      sync_command("export_keymap", keymap_commands::export_keymap, Required<KeymapProfile>{"profile"},
                   Text{"path"}),
      async_command("import_keymap", keymap_commands::import_keymap, State{}, Text{"path"}),
      async_command("relay_input", keymap_commands::relay_input, State{}, Required<RelayRequest>{"request"}),
      async_command("save_keymap", keymap_commands::save_keymap, State{}, Required<KeymapProfile>{"profile"}),
      async_command("send_keyevent", keymap_commands::send_keyevent, State{}, Text{"serial"},
                    Required<std::int32_t>{"keycode"}),
      async_command("set_active_keymap", keymap_commands::set_active_keymap, State{}, OptionalText{"id"}),
      sync_command("validate_keymap", keymap_commands::validate_keymap, Required<KeymapProfile>{"profile"}),
  });
}

}  // namespace velmaro::app
