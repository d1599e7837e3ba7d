#include "adb/device_listing.h"
#include "config/config_store.h"

namespace velmaro::adb {

ListingSettings listing_settings(const DeviceManager& manager) {
  ListingSettings settings;
  if (!manager.config()) return settings;
  AppConfig config = config_snapshot(*manager.config());
  settings.names.aliases = std::move(config.aliases);
  for (auto& saved : config.saved_devices) settings.names.saved.emplace_back(saved.address, saved.alias);
  settings.auto_enable_wifi_on_usb = config.auto_enable_wifi_on_usb;
  settings.kill_adb_on_exit = config.engine.kill_adb_on_exit;
  return settings;
}

}  // namespace velmaro::adb
