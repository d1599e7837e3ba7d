#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velmaro::inline core {

// What a new window looks like. Sizes are logical pixels, positions physical.
struct WindowOptions {
  std::string label;
  std::string url;  // page of the embedded application, e.g. "index.html#toolbar=ID"
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<int> x;
  std::optional<int> y;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool visible = true;
  bool skip_taskbar = false;
  bool focus = true;
  bool transparent = false;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
};

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "" matches names without one
};

struct FileDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // folder, or file name for a save dialog
  std::optional<std::string> parent_label;  // window the dialog belongs to
  bool multiple = false;
  bool directory = false;
  // The side toolbars step out of the always-on-top band while it shows
  // (the program's own open dialog and its screenshot and recording save
  // dialogs); the others leave them as they are.
  bool lower_toolbars = false;
};

// An RGBA image, 4 bytes a pixel, rows without padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Everything the core asks of the desktop. The GTK shell implements it; tests
// use a recording fake.
//
// Threads: `post`, `emit_all`, `emit_to` and `notify` may be called from any
// thread and never block. Every other member is called on the UI thread
// (from a posted function or a synchronous command).
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;

  // Runs `fn` later on the UI thread.
  virtual void post(std::function<void()> fn) = 0;

  // Events carry their payload as compact JSON text. A failed emit is ignored.
  virtual void emit_all(std::string_view event, std::string payload_json) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, std::string payload_json) = 0;

  virtual Result<void> open_window(const WindowOptions& options) = 0;
  virtual bool window_exists(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  virtual Result<void> show_window(std::string_view label) = 0;
  virtual Result<void> hide_window(std::string_view label) = 0;
  virtual Result<void> close_window(std::string_view label) = 0;
  virtual Result<void> focus_window(std::string_view label) = 0;
  virtual Result<void> unminimize_window(std::string_view label) = 0;
  virtual Result<void> minimize_window(std::string_view label) = 0;
  virtual Result<bool> is_window_visible(std::string_view label) = 0;
  virtual Result<void> set_always_on_top(std::string_view label, bool on_top) = 0;
  virtual Result<bool> is_always_on_top(std::string_view label) = 0;
  virtual Result<void> set_window_size(std::string_view label, double width, double height) = 0;
  virtual Result<void> set_window_position(std::string_view label, int x, int y) = 0;
  // Frame rectangle in physical pixels.
  virtual Result<WindowRect> window_rect(std::string_view label) = 0;
  virtual Result<double> scale_factor(std::string_view label) = 0;
  // The X11 window id of the window's top-level.
  virtual Result<std::uint64_t> native_handle(std::string_view label) = 0;

  // Dialogs answer through the callback on the UI thread; an empty list means cancelled.
  virtual void pick_files(const FileDialogOptions& options,
                          std::function<void(std::vector<std::string>)> done) = 0;
  virtual void pick_save_path(const FileDialogOptions& options,
                              std::function<void(std::optional<std::string>)> done) = 0;

  virtual Result<void> open_url(std::string_view url) = 0;
  virtual Result<void> reveal_path(std::string_view path) = 0;

  virtual Result<std::optional<std::string>> clipboard_text() = 0;
  virtual Result<void> set_clipboard_text(std::string_view text) = 0;
  virtual Result<void> set_clipboard_image(const RgbaImage& image) = 0;

  virtual void notify(std::string_view title, std::string_view body) = 0;

  // Whether a tray host shows the program's tray icon right now.
  virtual bool tray_available() = 0;

  // Ends the event loop; the program exits with `code` after the exit path.
  virtual void request_exit(int code) = 0;
};

}  // namespace velmaro::core
