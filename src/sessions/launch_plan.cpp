/*
 * Gathers the inputs of one launch and the parts of the configuration that apply to it into a
 * plan, with the saved rectangle looked up only when the behaviour asks for it.
 */
#include "sessions/launch_plan.h"

namespace velmaro::inline sessions {

LaunchPlan make_launch_plan(const AppConfig& config, std::string serial, Preset preset, std::string title,
                            std::optional<std::filesystem::path> recording_path) {
  LaunchPlan plan;
  plan.serial = std::move(serial);
  plan.preset = std::move(preset);
  plan.title = std::move(title);
  plan.recording_path = std::move(recording_path);
  plan.engine = config.engine;
  plan.behavior = config.session_behavior;
  if (config.session_behavior.remember_window_position) {
    // Uses plan.serial because the parameter has been moved from by now.
    plan.window_geometry = lookup_window_geometry(config.window_positions, plan.serial);
  }
  return plan;
}

std::optional<WindowGeometry> lookup_window_geometry(const std::map<std::string, WindowGeometry>& positions,
                                                     const std::string& serial) {
  auto it = positions.find(serial);
  if (it == positions.end()) return std::nullopt;
  return it->second;
}

}  // namespace velmaro::sessions
