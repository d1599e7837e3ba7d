#pragma once

// Short waits for the wireless flows, with the same counts: a readiness wait
// still makes its 16 queries, only 20 ms apart.

#include <chrono>

#include "adb/wireless.h"

namespace velmaro::testing {

struct QuickWirelessWaits {
  QuickWirelessWaits() {
    adb::WirelessTimings quick;
    quick.ready_interval = std::chrono::milliseconds(20);
    quick.tcpip_settle = std::chrono::milliseconds(10);
    quick.batch_settle = std::chrono::milliseconds(10);
    adb::set_wireless_timings(quick);
  }
  ~QuickWirelessWaits() { adb::set_wireless_timings(adb::WirelessTimings{}); }
  QuickWirelessWaits(const QuickWirelessWaits&) = delete;
  QuickWirelessWaits& operator=(const QuickWirelessWaits&) = delete;
};

}  // namespace velmaro::testing
