#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/shell.h"

namespace velmaro {

// The four kinds of window. The page's entry router has the same table
// (web/app/window-kinds.ts): keep names, prefixes and fragments alike.
enum class WindowKindId { Main, Toolbar, RelayDevice, ScreenshotPreview };

struct WindowKind {
  WindowKindId id;
  std::string_view name;          // "main", "toolbar", "relay-device", "screenshot-preview"
  std::string_view label_prefix;  // the whole label for "main"
  std::string_view fragment;      // "toolbar" for "index.html#toolbar={id}"; empty for "main"
};

inline constexpr WindowKind kWindowKinds[] = {
    {WindowKindId::Main, "main", "main", ""},
    {WindowKindId::Toolbar, "toolbar", "toolbar-", "toolbar"},
    {WindowKindId::RelayDevice, "relay-device", "relay-device-", "relay"},
    {WindowKindId::ScreenshotPreview, "screenshot-preview", "screenshot-preview-", "screenshot"},
};

const WindowKind& window_kind(WindowKindId id);

// The kind a label belongs to, told by its prefix alone (never by a pattern
// over the id); none for labels of no kind.
std::optional<WindowKindId> window_kind_of_label(std::string_view label);

// The window's label and page for one window of a kind; `id` is the session
// id, relay device id or (already sanitised) serial, and is percent-encoded
// in the page address.
std::string window_label(WindowKindId kind, std::string_view id);
std::string window_page(WindowKindId kind, std::string_view id);

// The options each kind is opened with (label, page, size and look); the
// title is the caller's.
WindowOptions window_options(WindowKindId kind, std::string_view id, std::string title);

// Side toolbar sizes, logical pixels.
inline constexpr double kToolbarWidth = 36;
inline constexpr double kToolbarExpandedHeight = 520;
inline constexpr double kToolbarCollapsedHeight = 48;

}  // namespace velmaro
