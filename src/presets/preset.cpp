/*
 * Builds the default value of each option group and assembles them into whole presets. Groups
 * returned as `{}` are just their member initialisers; the others override a few fields.
 */
#include "presets/preset.h"

namespace velmaro::inline presets {

VideoConfig default_video_config() {
  VideoConfig video;
  video.max_fps = 60;
  return video;
}

AudioConfig default_audio_config() { return {}; }

WindowConfig default_window_config() {
  WindowConfig window;
  window.stay_awake = true;
  return window;
}

InputConfig default_input_config() { return {}; }

CameraConfig default_camera_config() {
  CameraConfig camera;
  camera.size = "1920x1080";
  camera.fps = 30;
  return camera;
}

VirtualDisplayConfig default_virtual_display_config() { return {}; }

RecordingConfig default_recording_config() { return {}; }

// Each group is assigned because a plain Preset would hold the field defaults, with `max_fps`
// absent instead of 60 and `stay_awake` false instead of true. `mode`, `extra_args` and
// `updated_at` stay Mirror, empty and absent.
Preset preset_with_group_defaults(std::string id, std::string name) {
  Preset preset;
  preset.id = std::move(id);
  preset.name = std::move(name);
  preset.video = default_video_config();
  preset.audio = default_audio_config();
  preset.window = default_window_config();
  preset.input = default_input_config();
  preset.camera = default_camera_config();
  preset.virtual_display = default_virtual_display_config();
  preset.recording = default_recording_config();
  return preset;
}

Preset default_preset() {
  return preset_with_group_defaults(std::string(kBuiltInPresetId), std::string(kBuiltInPresetName));
}

}  // namespace velmaro::presets
