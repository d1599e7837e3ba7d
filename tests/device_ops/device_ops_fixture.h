#pragma once

// The device operations against the fake adb: a device manager wired to it
// (adb/adb_bridge_fixture.h) and readers of what the shell was sent.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adb/adb_bridge_fixture.h"

namespace velmaro::testing {

struct DeviceOps : AdbBridge {
  using AdbBridge::AdbBridge;

  // Every "file-op-progress" payload, in order.
  std::vector<nlohmann::json> progress() const {
    std::vector<nlohmann::json> out;
    for (const auto& e : shell->events_named("file-op-progress")) out.push_back(nlohmann::json::parse(e.payload));
    return out;
  }

  // "phase: detail" of each report, for short expectations.
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& p : progress()) out.push_back(p["phase"].get<std::string>() + ": " + p["detail"].get<std::string>());
    return out;
  }

  // The device tools' argv (tool first) as the device shell handed them over.
  std::vector<Argv> device_tools(const std::string& tool) const {
    std::vector<Argv> out;
    for (auto& argv : adb.device_argvs()) {
      if (!argv.empty() && argv[0] == tool) out.push_back(argv);
    }
    return out;
  }
};

}  // namespace velmaro::testing
