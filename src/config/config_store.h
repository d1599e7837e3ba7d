#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "config/config_file.h"
#include "core/result.h"
#include "core/shell.h"

namespace velmaro::inline config {

inline constexpr std::string_view kConfigUpdatedEvent = "config-updated";

// The configuration folder ($XDG_CONFIG_HOME/Velmaro), computed afresh.
std::filesystem::path app_data_dir();

// The one configuration of the running program and the path of its file.
// Created once at setup by `load_config` and shared by reference counting.
//
// Every change goes through the one mutex and ends with a normalisation and a
// save under it; the held configuration takes the change only once it is
// saved, so a failed save changes nothing. Each change takes the next
// generation number under the mutex, and the file writer drops a save of an
// older generation than it wrote last, so a `save_config` made without the
// lock never puts an older configuration over a newer one. Lock order:
// configuration, then file.
class ConfigStore {
 public:
  // `set_aside_existing_file`: the file now at `path` was not used (it could
  // not be read or moved aside); the first save moves it aside before it
  // writes, and fails rather than replace it.
  ConfigStore(std::filesystem::path path, AppConfig config, bool set_aside_existing_file = false);
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // Never changes; read without the lock.
  const std::filesystem::path& path() const { return writer_.path(); }

  // The single-field change, for this store's mutators and those of the other
  // subsystems (presets, keymaps, group, session behaviour, window positions):
  // under the lock, `change` edits the stored configuration, which is then
  // normalised and saved before the lock is released. Returns a snapshot after
  // the change, or the save's error; after a failed save the stored
  // configuration is as it was before the call.
  // A change the interface did not ask for is announced with
  // `emit_config_updated` by its caller once it succeeded.
  Result<AppConfig> mutate(const std::function<void(AppConfig&)>& change);

  // As `mutate`, for a change that checks the stored configuration first and
  // may refuse: when `change` answers an error it has changed nothing, and
  // nothing is saved; the error is the result.
  Result<AppConfig> try_mutate(const std::function<Result<void>(AppConfig&)>& change);

 private:
  friend AppConfig config_snapshot(const ConfigStore& store);
  friend Result<AppConfig> replace_config(ConfigStore& store, AppConfig config);
  friend Result<void> save_config(ConfigStore& store, const AppConfig& config);

  Result<void> save(const AppConfig& config, std::uint64_t generation);
  void publish();  // under mutex_

  mutable std::mutex mutex_;
  AppConfig config_;
  // A copy of `config_`, replaced with it: a snapshot never waits for a save
  // under way (a flood of saves must not hold up `get_config`).
  mutable std::mutex published_mutex_;
  std::shared_ptr<const AppConfig> published_;  // under published_mutex_
  std::atomic<std::uint64_t> generation_{0};  // advanced under mutex_
  config_file::ConfigFileWriter writer_;
};

struct LoadedConfig {
  std::shared_ptr<ConfigStore> store;
  std::vector<std::string> warnings;  // in the order met; the caller logs each ("warn", "config")
};

// Loads "config.json" from the configuration folder; never fails. A missing
// file is recovered from its temporary or backup copy when one reads, else the
// defaults are written; an unreadable or invalid file is moved aside as
// "config.corrupt-{stamp}.json" and the defaults take its place. A file that
// could not be read or moved aside is left in place and only moved aside by
// the first save, which fails rather than replace it.
LoadedConfig load_config();

// `load_config` for a given folder and quarantine stamp.
LoadedConfig load_config_from(const std::filesystem::path& dir, std::string_view stamp);

// Repairs `config` in place: presets and keymaps never empty, the active ids
// naming listed entries, version 0 made 1, blank folders and an overlong record
// folder replaced by their defaults, menu items trimmed without empties and
// repeats, and the installed admin credential when no hash is stored. Running
// it twice changes nothing more.
void normalize_config(AppConfig& config);

// Writes `config` whole to the store's file. Takes no configuration lock; the
// caller decides whether it holds it. Saves among themselves are serialised.
Result<void> save_config(ConfigStore& store, const AppConfig& config);

AppConfig clone_app_config(const AppConfig& config);
AppConfig config_snapshot(const ConfigStore& store);

// Normalises, saves and stores `config` under the lock. Returns the stored
// configuration, or the save's error (the stored one is then unchanged).
Result<AppConfig> replace_config(ConfigStore& store, AppConfig config);

// A present, non-blank alias is stored trimmed under `serial`; an absent or
// blank one removes the serial's alias.
Result<AppConfig> set_device_alias(ConfigStore& store, const std::string& serial,
                                   const std::optional<std::string>& alias);

// Removes every remembered device whose address equals `address` exactly.
Result<AppConfig> remove_saved_wireless_device(ConfigStore& store, const std::string& address);

// Replaces the first remembered device with the same address, or appends it.
Result<AppConfig> upsert_saved_wireless_device(ConfigStore& store, SavedWirelessDevice device);

SavedWirelessDevice clone_saved_wireless_device(const SavedWirelessDevice& device);

// Sends "config-updated" with the whole configuration (compact) to every
// window. A failed emit is ignored.
void emit_config_updated(DesktopShell& app, const AppConfig& config);

}  // namespace velmaro::config
