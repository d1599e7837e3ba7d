#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace velmaro::shell {

struct TrayIcon;

// The tray icon by AppIndicator: tooltip "Velmaro", the menu items "show"
// ("Show / Open Velmaro") and "quit" ("Quit"). `icon_dir` is where the icon's
// image is written for the indicator host to read. Null when it cannot be made.
TrayIcon* make_tray(std::function<void(std::string_view id)> on_menu, const std::filesystem::path& icon_dir);
void destroy_tray(TrayIcon* tray);

// Whether a tray host shows the icon: a StatusNotifier host took the
// indicator, or an XEmbed system tray exists for its fallback icon (asked of
// the window system).
bool tray_shown(TrayIcon* tray, const std::function<bool()>& system_tray_exists);

}  // namespace velmaro::shell
