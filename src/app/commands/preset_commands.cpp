#include "app/commands/preset_commands.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/commands/command_rows.h"
#include "core/time_stamps.h"
#include "core/unicode.h"
#include "core/uuid.h"
#include "presets/preset_json.h"

namespace velmaro::inline app {

namespace {

// The edit of `upsert_preset`, on a configuration the caller holds locked.
void upsert_into(AppConfig& config, Preset preset) {
  if (is_blank(preset.id)) preset.id = new_uuid_v4();
  preset.updated_at = now_iso_string();
  if (!config.active_preset_id) config.active_preset_id = preset.id;
  auto same = std::find_if(config.presets.begin(), config.presets.end(),
                           [&](const Preset& p) { return p.id == preset.id; });
  if (same != config.presets.end()) {
    *same = std::move(preset);
  } else {
    config.presets.push_back(std::move(preset));
  }
}

Result<AppConfig> announced(AppState& state, Result<AppConfig> changed) {
  if (changed && state.app) emit_config_updated(*state.app, changed.value());
  return changed;
}

}  // namespace

Result<AppConfig> upsert_preset(ConfigStore& store, Preset preset) {
  return store.mutate([&](AppConfig& config) { upsert_into(config, std::move(preset)); });
}

Result<Preset> copy_preset(ConfigStore& store, std::string_view id) {
  // The copy is made from a snapshot, outside the lock; a change made by
  // another command in between is kept by the upsert below.
  const AppConfig snapshot = config_snapshot(store);
  auto source = std::find_if(snapshot.presets.begin(), snapshot.presets.end(),
                             [&](const Preset& p) { return p.id == id; });
  if (source == snapshot.presets.end()) return AppError::not_found("Preset not found");

  Preset copy = *source;
  copy.id = new_uuid_v4();
  copy.name = source->name + " copy";
  copy.updated_at = now_iso_string();

  auto stored = upsert_preset(store, copy);
  if (!stored) return std::move(stored).error();
  return copy;
}

Result<AppConfig> remove_preset(ConfigStore& store, std::string_view id) {
  return store.mutate([&](AppConfig& config) {
    if (config.presets.size() < 2) return;  // the last preset stays
    std::erase_if(config.presets, [&](const Preset& p) { return p.id == id; });
    if (config.active_preset_id == id) {
      if (config.presets.empty()) {
        config.active_preset_id.reset();
      } else {
        config.active_preset_id = config.presets.front().id;
      }
    }
  });
}

Result<AppConfig> set_active_preset_id(ConfigStore& store, std::optional<std::string> id) {
  return store.mutate([&](AppConfig& config) { config.active_preset_id = std::move(id); });
}

namespace preset_commands {

Result<AppConfig> save_preset(std::shared_ptr<AppState> state, Preset preset) {
  if (is_blank(preset.name)) return AppError::message("Preset name is required");
  return announced(*state, upsert_preset(*state->config, std::move(preset)));
}

Result<Preset> duplicate_preset(std::shared_ptr<AppState> state, std::string id) {
  return copy_preset(*state->config, id);
}

Result<AppConfig> delete_preset(std::shared_ptr<AppState> state, std::string id) {
  return announced(*state, remove_preset(*state->config, id));
}

Result<AppConfig> set_active_preset(std::shared_ptr<AppState> state, std::optional<std::string> id) {
  return announced(*state, set_active_preset_id(*state->config, std::move(id)));
}

}  // namespace preset_commands

}  // namespace velmaro::app

namespace velmaro::inline app {

void add_preset_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      async_command("delete_preset", preset_commands::delete_preset, State{}, Text{"id"}),
      async_command("duplicate_preset", preset_commands::duplicate_preset, State{}, Text{"id"}),
      async_command("save_preset", preset_commands::save_preset, State{}, Required<Preset>{"preset"}),
      async_command("set_active_preset", preset_commands::set_active_preset, State{}, OptionalText{"id"}),
  });
}

}  // namespace velmaro::app
