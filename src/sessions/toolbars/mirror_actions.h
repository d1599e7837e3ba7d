#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/json/codec.h"
#include "core/process_output.h"
#include "core/result.h"
#include "core/window_system.h"
#include "device_ops/model.h"
#include "sessions/session_manager.h"
#include "sessions/toolbars/toolbar_manager.h"

namespace velmaro {

// What a toolbar page is for: its session, the device, and the device's
// running on-device recording (null when none).
struct ToolbarContext {
  std::string session_id;
  std::string serial;
  std::string title;
  std::optional<device_ops::ScreenRecording> recording;
};

// The running on-device recording of a serial (`find_active_recording`).
using RecordingLookup = std::function<std::optional<device_ops::ScreenRecording>(const std::string& serial)>;

// NotFound "The mirroring session is no longer running" for an unknown id.
Result<ToolbarContext> get_toolbar_context(const SessionManager& sessions, std::string_view id,
                                           const RecordingLookup& recording_of);

// Gives the session's mirror window the focus, unless it is minimised (the
// window system would restore it). Unknown sessions and missing windows are
// no error.
void focus_mirror(const SessionManager& sessions, ToolbarManager& toolbars, std::string_view id);

// The rotation after the one a device reported (`settings get system
// user_rotation`): the next quarter turn, or 1 when the reading is unusable.
int next_rotation(const Result<CommandOutput>& reading);

// The device command that sets `rotation` with automatic rotation off.
std::string rotation_command(int rotation);

// The frame's corner and the client's size of a process's mirror window while
// it is not minimised; for remembering window positions, since scrcpy's
// --window-x/-y place the frame and --window-width/-height size the client.
MirrorWindowLocator mirror_window_locator(std::shared_ptr<WindowSystem> windows);

}  // namespace velmaro

namespace velmaro::json {

template <>
struct Record<ToolbarContext> {
  static constexpr std::string_view name = "ToolbarContext";
  static constexpr auto fields = std::tuple{
      field("sessionId", &ToolbarContext::session_id),
      field("serial", &ToolbarContext::serial),
      field("title", &ToolbarContext::title),
      field("recording", &ToolbarContext::recording),
  };
};

}  // namespace velmaro::json
