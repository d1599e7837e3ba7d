#include "core/window_kinds.h"

#include "core/text_sanitizers.h"

namespace velmaro {

const WindowKind& window_kind(WindowKindId id) {
  for (const WindowKind& kind : kWindowKinds)
    if (kind.id == id) return kind;
  return kWindowKinds[0];
}

std::optional<WindowKindId> window_kind_of_label(std::string_view label) {
  if (label == window_kind(WindowKindId::Main).label_prefix) return WindowKindId::Main;
  for (const WindowKind& kind : kWindowKinds) {
    if (kind.id == WindowKindId::Main) continue;
    if (label.size() > kind.label_prefix.size() && label.substr(0, kind.label_prefix.size()) == kind.label_prefix)
      return kind.id;
  }
  return std::nullopt;
}

std::string window_label(WindowKindId kind, std::string_view id) {
  const WindowKind& k = window_kind(kind);
  if (kind == WindowKindId::Main) return std::string(k.label_prefix);
  return std::string(k.label_prefix) + std::string(id);
}

std::string window_page(WindowKindId kind, std::string_view id) {
  const WindowKind& k = window_kind(kind);
  if (kind == WindowKindId::Main) return "index.html";
  return "index.html#" + std::string(k.fragment) + "=" + percent_encode_component(id);
}

WindowOptions window_options(WindowKindId kind, std::string_view id, std::string title) {
  WindowOptions o;
  o.label = window_label(kind, id);
  o.url = window_page(kind, id);
  o.title = std::move(title);
  switch (kind) {
    case WindowKindId::Main:
      o.width = 1360;
      o.height = 860;
      o.min_width = 1100;
      o.min_height = 740;
      break;
    case WindowKindId::Toolbar:
      o.width = kToolbarWidth;
      o.height = kToolbarExpandedHeight;
      // Low enough for the collapsed stub: a larger minimum height clamps it.
      o.min_width = 24;
      o.min_height = kToolbarCollapsedHeight;
      o.skip_taskbar = true;
      o.resizable = false;
      o.visible = false;
      o.decorations = false;
      o.focus = false;
      o.maximizable = false;
      o.minimizable = false;
      break;
    case WindowKindId::RelayDevice:
      o.width = 980;
      o.height = 620;
      break;
    case WindowKindId::ScreenshotPreview:
      o.width = 760;
      o.height = 560;
      o.min_width = 420;
      o.min_height = 320;
      break;
  }
  return o;
}

}  // namespace velmaro
