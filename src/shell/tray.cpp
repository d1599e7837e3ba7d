#include "shell/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <string>

#include "shell/gtk_shell.h"
#include "shell/shell_internal.h"

// Last: Xlib defines macros (None, Status) that clash with the headers above.
#include <gdk/gdkx.h>

namespace velmaro::shell {

namespace {

// Without a StatusNotifier host the indicator falls back to a GtkStatusIcon
// in the XEmbed system tray. That icon draws its image at the nearest of
// GTK's stock icon sizes (16, 24, 32, 48), not at the size the tray gives
// it (in a slot 38 pixels high it is 32 wide), and nothing at all when the
// icon name is not found. Our indicator draws the program's own image as a
// square at the slot's height instead.

// GtkStatusIcon is deprecated, but it is what the indicator falls back to.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct SquareIndicator {
  AppIndicator parent;
};
struct SquareIndicatorClass {
  AppIndicatorClass parent_class;
};

GtkStatusIcon* (*g_default_fallback)(AppIndicator*) = nullptr;
void (*g_default_unfallback)(AppIndicator*, GtkStatusIcon*) = nullptr;

GdkPixbuf* program_image() {
  static GdkPixbuf* image = [] {
    GdkPixbuf* out = nullptr;
    if (auto png = shell_resource("velmaro.png")) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
      if (loader && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(),
                                            nullptr) &&
          gdk_pixbuf_loader_close(loader, nullptr)) {
        out = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
      }
      if (loader) g_object_unref(loader);
    }
    return out;
  }();
  return image;
}

// The image widget inside the status icon's tray window.
GtkImage* tray_image(GtkStatusIcon* icon) {
  const guint32 xid = gtk_status_icon_get_x11_window_id(icon);
  if (xid == 0) return nullptr;
  GdkWindow* window = gdk_x11_window_lookup_for_display(gdk_display_get_default(), xid);
  gpointer widget = nullptr;
  if (window) gdk_window_get_user_data(window, &widget);
  if (!widget || !GTK_IS_BIN(widget)) return nullptr;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  return child && GTK_IS_IMAGE(child) ? GTK_IMAGE(child) : nullptr;
}

gboolean draw_square(GtkStatusIcon* icon, gint size, gpointer) {
  GtkImage* image = tray_image(icon);
  GdkPixbuf* source = program_image();
  if (!image || !source || size < 1) return FALSE;  // GTK draws its own
  const int scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(image)), 1);
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size * scale, size * scale, GDK_INTERP_BILINEAR);
  if (!scaled) return FALSE;
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(scaled, scale, nullptr);
  gtk_image_set_pixel_size(GTK_IMAGE(image), -1);
  gtk_image_set_from_surface(image, surface);
  cairo_surface_destroy(surface);
  g_object_unref(scaled);
  return TRUE;
}

void redraw_square(AppIndicator*, gpointer icon) {
  auto* status_icon = GTK_STATUS_ICON(icon);
  if (gtk_status_icon_get_size(status_icon) > 0) draw_square(status_icon, gtk_status_icon_get_size(status_icon), nullptr);
}
void redraw_square_for_status(AppIndicator* indicator, const gchar*, gpointer icon) { redraw_square(indicator, icon); }

GtkStatusIcon* square_fallback(AppIndicator* indicator) {
  GtkStatusIcon* icon = g_default_fallback ? g_default_fallback(indicator) : nullptr;
  if (!icon) return icon;
  g_signal_connect(icon, "size-changed", G_CALLBACK(draw_square), nullptr);
  // A new icon or status makes the fallback set its image again; connected
  // after the fallback's own handlers, these draw the square over it.
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_ICON, G_CALLBACK(redraw_square), icon);
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS, G_CALLBACK(redraw_square_for_status), icon);
  return icon;
}

void square_unfallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  g_signal_handlers_disconnect_by_data(indicator, icon);
  if (g_default_unfallback) g_default_unfallback(indicator, icon);
}

G_DEFINE_TYPE(SquareIndicator, square_indicator, APP_INDICATOR_TYPE)

void square_indicator_class_init(SquareIndicatorClass* klass) {
  AppIndicatorClass* base = APP_INDICATOR_CLASS(klass);
  g_default_fallback = base->fallback;
  g_default_unfallback = base->unfallback;
  base->fallback = square_fallback;
  base->unfallback = square_unfallback;
}

void square_indicator_init(SquareIndicator*) {}

G_GNUC_END_IGNORE_DEPRECATIONS

AppIndicator* new_indicator(const char* id, const char* icon_name, const char* theme_path) {
  // The category by its nick, as app_indicator_new_with_path gives it.
  return APP_INDICATOR(g_object_new(square_indicator_get_type(), "id", id, "category", "ApplicationStatus",
                                    "icon-name", icon_name, "icon-theme-path", theme_path, nullptr));
}

}  // namespace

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
  tray->indicator = new_indicator("velmaro", icon ? "velmaro" : "application-x-executable",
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
