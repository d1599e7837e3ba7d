#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "presets/preset.h"

namespace velmaro::inline sessions {

// Everything one scrcpy command line is made from.
struct LaunchPlan {
  std::string serial;  // sanitised again by the builder
  Preset preset;
  std::string title;  // blank: "Velmaro - {serial}"
  std::optional<std::filesystem::path> recording_path;
  EngineConfig engine;                      // only hwdec, renderer and verbosity are read
  std::optional<SessionBehavior> behavior;  // when present it wins over several preset fields
  std::optional<WindowGeometry> window_geometry;
};

// The plan of one launch under `config`: its engine settings and session
// behaviour, and the rectangle saved under exactly `serial` when the behaviour
// remembers window positions. A session start and the command preview both
// take their plan from here, so the preview shows what a start would run.
LaunchPlan make_launch_plan(const AppConfig& config, std::string serial, Preset preset, std::string title,
                            std::optional<std::filesystem::path> recording_path);

// The saved rectangle stored under exactly `serial`.
std::optional<WindowGeometry> lookup_window_geometry(const std::map<std::string, WindowGeometry>& positions,
                                                     const std::string& serial);

}  // namespace velmaro::sessions
