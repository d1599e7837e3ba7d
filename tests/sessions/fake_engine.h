#pragma once

#include <filesystem>

#include "engine/engine_info.h"
#include "support/fixtures.h"

namespace velmaro::testing {

// A detected engine made of the fake adb and scrcpy and the given server file.
inline EngineInfo fake_engine_info(const std::filesystem::path& server) {
  EngineInfo info;
  info.adb = EngineTool{"adb", fake_adb().string(), "bundled", "35.0.2"};
  info.scrcpy = EngineTool{"scrcpy", fake_scrcpy().string(), "bundled", "3.1"};
  info.scrcpy_session = EngineTool{"scrcpy-session", fake_scrcpy().string(), "bundled", "3.1"};
  info.server = ServerFileInfo{server.string(), true};
  return info;
}

}  // namespace velmaro::testing
