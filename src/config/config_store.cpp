/*
 * Keeps the running configuration in memory and on disk in step. Loading reads the file or takes
 * the defaults, repairs the result with normalize_config and wraps it in a store. The mutators
 * pass a lambda through mutate to try_mutate, which edits a copy under mutex_, normalises it,
 * saves it under a new generation and then stores and publishes it. Readers go through
 * config_snapshot, which uses a separate mutex and the published copy, so the lock held during a
 * save does not delay them.
 */
#include "config/config_store.h"

#include <algorithm>
#include <type_traits>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "config/admin_password.h"
#include "core/time_stamps.h"
#include "core/unicode.h"
#include "platform/xdg_dirs.h"

namespace velmaro::inline config {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecordPathLimit = 1024;

// Looks at the path itself rather than a link's target, so a dangling symbolic link counts as
// present and load_config_from does not write defaults over it.
bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void trim_menu_items(std::vector<std::string>& items) {
  std::vector<std::string> kept;
  kept.reserve(items.size());
  std::unordered_set<std::string> seen;
  for (const std::string& item : items) {
    std::string trimmed(trim_white_space(item));
    // The first occurrence keeps its place: " a", "b", "a " and a blank item become "a", "b".
    // Repeats are judged after trimming, and the comparison is case-sensitive.
    if (trimmed.empty() || !seen.insert(trimmed).second) continue;
    kept.push_back(std::move(trimmed));
  }
  items = std::move(kept);
}

// The id of a preset or keymap profile.
template <class Entry>
std::optional<std::string> entry_id(const Entry& entry) {
  return entry.id;
}

template <class List>
bool lists_id(const List& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry_id(entry) == id; });
}

// After this the active id names a listed entry; `list` is never empty here.
template <class List>
void point_at_listed(const List& list, std::optional<std::string>& active) {
  // An active id that matches nothing falls back to the first entry: "x" against a list of "a",
  // "b" becomes "a".
  if (!active || !lists_id(list, *active)) active = entry_id(list.front()).value_or(std::string());
}

}  // namespace

fs::path app_data_dir() { return platform::config_dir(); }

ConfigStore::ConfigStore(fs::path path, AppConfig config, bool set_aside_existing_file)
    : config_(std::move(config)), writer_(std::move(path)) {
  if (set_aside_existing_file) writer_.set_aside_before_next_write();
  // Publishing here means config_snapshot, which dereferences published_ unchecked, finds a copy
  // from the start.
  publish();
}

void ConfigStore::publish() {
  // The deep copy is made before the lock is taken, so readers are held up for little more than a
  // pointer swap.
  auto copy = std::make_shared<const AppConfig>(config_);
  std::lock_guard lock(published_mutex_);
  published_ = std::move(copy);
}

Result<void> ConfigStore::save(const AppConfig& config, std::uint64_t generation) {
  return writer_.write(generation, app_config_to_pretty_json(config));
}

Result<void> save_config(ConfigStore& store, const AppConfig& config) {
  // Reuses the current generation instead of taking a new one. If this reads 4 and a concurrent
  // try_mutate writes 5 first, the writer drops this save.
  return store.save(config, store.generation_.load());
}

AppConfig clone_app_config(const AppConfig& config) { return config; }

SavedWirelessDevice clone_saved_wireless_device(const SavedWirelessDevice& device) { return device; }

AppConfig config_snapshot(const ConfigStore& store) {
  std::shared_ptr<const AppConfig> published;
  {
    std::lock_guard lock(store.published_mutex_);
    // Sharing ownership keeps this copy alive even if publish replaces it while it is being cloned
    // outside the lock.
    published = store.published_;
  }
  return clone_app_config(*published);
}

Result<AppConfig> replace_config(ConfigStore& store, AppConfig config) {
  normalize_config(config);
  return store.try_mutate([&](AppConfig& current) {
    current = clone_app_config(config);
    return ok_result();
  });
}

Result<AppConfig> ConfigStore::mutate(const std::function<void(AppConfig&)>& change) {
  return try_mutate([&](AppConfig& config) {
    change(config);
    return ok_result();
  });
}

Result<AppConfig> ConfigStore::try_mutate(const std::function<Result<void>(AppConfig&)>& change) {
  // Held until the save has ended. The mutex is not recursive, so `change` must not call mutate,
  // try_mutate or replace_config on the same store.
  std::lock_guard lock(mutex_);
  // The change is made on a copy that is held only once it is on disk: a
  // change the caller was told had failed must not be written later by the
  // next unrelated save, nor take effect in between (a password that failed
  // to save must not verify).
  AppConfig next = clone_app_config(config_);
  // A refusal returns before the generation advances, so it leaves neither a number used nor a
  // file written.
  if (auto changed = change(next); !changed) return std::move(changed).error();
  normalize_config(next);
  // A separate load and store suffice because mutex_ is held; the atomic serves save_config, which
  // reads without it. A failed save still uses up its number: after 4, a failed 5 is followed by
  // 6.
  const std::uint64_t generation = generation_.load() + 1;
  generation_.store(generation);
  if (auto saved = save(next, generation); !saved) return std::move(saved).error();
  config_ = std::move(next);
  publish();
  // Cloned while the lock is still held, so the caller gets the result of its own change and not
  // of a later one.
  return clone_app_config(config_);
}

Result<AppConfig> set_device_alias(ConfigStore& store, const std::string& serial,
                                   const std::optional<std::string>& alias) {
  return store.mutate([&](AppConfig& config) {
    if (alias && !is_blank(*alias)) {
      config.aliases[serial] = std::string(trim_white_space(*alias));
    } else {
      config.aliases.erase(serial);
    }
  });
}

Result<AppConfig> remove_saved_wireless_device(ConfigStore& store, const std::string& address) {
  return store.mutate([&](AppConfig& config) {
    // An address that matches nothing leaves the list as it was, but the configuration is still
    // saved.
    std::erase_if(config.saved_devices, [&](const SavedWirelessDevice& d) { return d.address == address; });
  });
}

Result<AppConfig> upsert_saved_wireless_device(ConfigStore& store, SavedWirelessDevice device) {
  return store.mutate([&](AppConfig& config) {
    // The search has to finish before `device` is moved from, since it compares against
    // device.address. try_mutate runs the lambda once, so the move is not repeated.
    auto it = std::find_if(config.saved_devices.begin(), config.saved_devices.end(),
                           [&](const SavedWirelessDevice& d) { return d.address == device.address; });
    if (it != config.saved_devices.end()) {
      *it = std::move(device);
    } else {
      config.saved_devices.push_back(std::move(device));
    }
  });
}

void normalize_config(AppConfig& config) {
  // The built-in preset and the example keymap profile, as a new configuration holds them.
  if (config.presets.empty()) config.presets.push_back(default_app_config().presets.front());
  // Has to follow the refill above, because point_at_listed takes the front of the list.
  point_at_listed(config.presets, config.active_preset_id);
  if (config.keymaps.empty()) config.keymaps.push_back(keymaps::example_keymap_profile());
  point_at_listed(config.keymaps, config.active_keymap_id);
  if (config.version == 0) config.version = 1;
  if (is_blank(config.paths.screenshot_dir)) config.paths.screenshot_dir = default_screenshot_dir();
  if (is_blank(config.paths.recording_dir)) config.paths.recording_dir = default_recording_dir();
  std::string& record_path = config.session_behavior.record_path;
  // The limit counts bytes, not characters: 1024 is kept, 1025 is replaced. An overlong path is
  // dropped whole, as a shortened one would name a different folder.
  if (is_blank(record_path) || record_path.size() > kRecordPathLimit) record_path = default_record_path();
  trim_menu_items(config.hidden_menu_items);
  (void)install_default_admin_credential(config.admin_password_hash, config.admin_password_salt);
}

LoadedConfig load_config() { return load_config_from(app_data_dir(), timestamp_for_file()); }

LoadedConfig load_config_from(const fs::path& dir, std::string_view stamp) {
  const fs::path path = dir / "config.json";
  std::vector<std::string> warnings;

  // A folder that cannot be created adds a warning and loading goes on, so the program still gets
  // a usable store.
  if (auto made = config_file::create_private_dirs(dir); !made) {
    warnings.push_back(fmt::format("Could not create config directory: {}", made.error().display()));
  }
  if (auto made = config_file::create_private_dirs(dir / "logs"); !made) {
    warnings.push_back(fmt::format("Could not create log directory: {}", made.error().display()));
  }

  std::optional<AppConfig> parsed;
  // The lambda answers with an error text to reject the content, or nullopt to accept it; the
  // accepted configuration leaves through `parsed`, which stays empty if no text was valid.
  config_file::ConfigFileLoad read = config_file::load_config_file(
      path,
      [&](std::string_view text) -> std::optional<std::string> {
        auto config = app_config_from_json(text);
        if (!config) return config.error();
        parsed = std::move(config).value();
        return std::nullopt;
      },
      stamp);
  warnings.insert(warnings.end(), read.warnings.begin(), read.warnings.end());

  AppConfig config = parsed ? std::move(*parsed) : default_app_config();
  normalize_config(config);
  // The store gets a clone because `config` is still needed for the save below.
  auto store = std::make_shared<ConfigStore>(path, clone_app_config(config), read.set_aside_before_save);

  // A file that is there is not rewritten at start: a repaired form reaches it
  // with the next saved change.
  if (!exists_at(path)) {
    // Goes out as generation 0, the store's starting value, so the first later change, numbered 1,
    // counts as newer.
    if (auto saved = save_config(*store, config); !saved) {
      warnings.push_back(fmt::format("Could not write default config: {}", saved.error().display()));
    }
  }
  return LoadedConfig{std::move(store), std::move(warnings)};
}

void emit_config_updated(DesktopShell& app, const AppConfig& config) {
  app.emit_all(kConfigUpdatedEvent, app_config_to_json(config));
}

}  // namespace velmaro::config
