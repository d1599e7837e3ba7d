#include "shell/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "shell/gtk_shell.h"

namespace velmaro::shell {

struct TrayIcon {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::function<void(std::string_view)> on_menu;
  bool connected = false;
};

namespace {

void on_item(GtkMenuItem* item, gpointer data) {
  auto* tray = static_cast<TrayIcon*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velmaro-id"));
  if (tray->on_menu && id) tray->on_menu(id);
}

GtkWidget* add_item(TrayIcon* tray, const char* id, const char* text) {
  GtkWidget* item = gtk_menu_item_new_with_label(text);
  g_object_set_data_full(G_OBJECT(item), "velmaro-id", g_strdup(id), g_free);
  g_signal_connect(item, "activate", G_CALLBACK(on_item), tray);
  gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), item);
  gtk_widget_show(item);
  return item;
}

}  // namespace

TrayIcon* make_tray(std::function<void(std::string_view)> on_menu, const std::filesystem::path& icon_dir) {
  auto* tray = new TrayIcon;
  tray->on_menu = std::move(on_menu);
  auto icon = GtkShell::write_icon_file(icon_dir / "icons");
  const std::string theme_path = icon ? icon->parent_path().string() : std::string();
  tray->indicator = app_indicator_new_with_path("velmaro", icon ? "velmaro" : "application-x-executable",
                                                APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                theme_path.empty() ? nullptr : theme_path.c_str());
  if (!tray->indicator) {
    delete tray;
    return nullptr;
  }
  app_indicator_set_title(tray->indicator, "Velmaro");
  g_signal_connect(tray->indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                   G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer data) {
                     static_cast<TrayIcon*>(data)->connected = connected;
                   }),
                   tray);

  tray->menu = gtk_menu_new();
  g_object_ref_sink(tray->menu);
  GtkWidget* show = add_item(tray, "show", "Show / Open Velmaro");
  add_item(tray, "quit", "Quit");
  app_indicator_set_menu(tray->indicator, GTK_MENU(tray->menu));
  // Indicator hosts open the menu on a left click; a middle click shows the window.
  app_indicator_set_secondary_activate_target(tray->indicator, show);
  app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

void destroy_tray(TrayIcon* tray) {
  if (!tray) return;
  if (tray->indicator) {
    app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(tray->indicator);
  }
  if (tray->menu) {
    gtk_widget_destroy(tray->menu);
    g_object_unref(tray->menu);
  }
  delete tray;
}

bool tray_shown(TrayIcon* tray, const std::function<bool()>& system_tray_exists) {
  return tray && (tray->connected || (system_tray_exists && system_tray_exists()));
}

}  // namespace velmaro::shell
