#include "adb/device_listing.h"
namespace velmaro::adb {
ListingSettings listing_settings(const DeviceManager&) { return {}; }
}
