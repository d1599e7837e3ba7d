#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "config/config_store.h"
#include "core/result.h"
#include "presets/preset.h"

namespace velmaro::inline app {

struct AppState;

// The configuration changes behind the preset commands. Each edits the
// stored configuration under the store's lock, normalises and saves it;
// after a failed save nothing has changed and the save's error is the result.

// A blank id becomes a new UUID; `updatedAt` becomes the time of saving. The
// first preset with the same id is replaced in place, else the preset is
// appended; an absent active id becomes the preset's id.
Result<AppConfig> upsert_preset(ConfigStore& store, Preset preset);

// Appends a copy of the first preset with `id`, named "{name} copy", under a
// new id; the active preset stays. NotFound "Preset not found" when none has it.
Result<Preset> copy_preset(ConfigStore& store, std::string_view id);

// Removes every preset with `id`, unless fewer than two are listed; an active
// id that was removed moves to the first preset left.
Result<AppConfig> remove_preset(ConfigStore& store, std::string_view id);

// Sets the active id as given; normalisation turns an absent or unknown one
// into the first preset's.
Result<AppConfig> set_active_preset_id(ConfigStore& store, std::optional<std::string> id);

namespace preset_commands {

// The command bodies. All but duplicate_preset announce the new configuration
// with "config-updated" before they answer it.
Result<AppConfig> save_preset(std::shared_ptr<AppState> state, Preset preset);
Result<Preset> duplicate_preset(std::shared_ptr<AppState> state, std::string id);
Result<AppConfig> delete_preset(std::shared_ptr<AppState> state, std::string id);
Result<AppConfig> set_active_preset(std::shared_ptr<AppState> state, std::optional<std::string> id);

}  // namespace preset_commands

}  // namespace velmaro::app
