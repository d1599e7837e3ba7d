// Clipboard, notifications, the system opener and the file manager.

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "shell/shell_internal.h"

namespace velmaro::shell {
namespace {

constexpr const char* kNoText =
    "The clipboard contents were not available in the requested format or the clipboard is empty.";
constexpr const char* kNotConverted =
    "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
    "appropriate format.";
constexpr const char* kNoClipboard = "The native clipboard is not accessible due to being held by another party.";

// Null when the process has no display; the callers turn that into kNoClipboard. The clipboard
// belongs to GTK and is not released.
GtkClipboard* clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

// Returns a reference that the caller must drop, or null when there is no session bus.
GDBusConnection* session_bus() {
  // One connection for the process; GIO keeps it.
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// Whether a service of that name runs or can be started on the session bus.
bool bus_name_available(GDBusConnection* bus, const char* name) {
  // Asks first for a running owner. A failed call counts as "not running" and the activatable
  // names are still tried. Each call blocks for up to 2000 ms, so the two together can hold the
  // caller for about four seconds.
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (owned) {
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
    if (has) return true;
  }
  GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!names) return false;
  bool found = false;
  GVariantIter* iter = nullptr;
  const char* each = nullptr;
  g_variant_get(names, "(as)", &iter);
  // "&s" hands out pointers into the reply instead of copies, so the comparison has to happen
  // before names is released.
  while (g_variant_iter_next(iter, "&s", &each))
    if (g_strcmp0(each, name) == 0) found = true;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

std::string file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

// There are three outcomes: an error without a clipboard, an empty optional when the clipboard
// offers no text, and otherwise the text.
Result<std::optional<std::string>> read_clipboard_text() {
  GtkClipboard* board = clipboard();
  if (!board) return AppError::clipboard(kNoClipboard);
  // Waiting runs the main loop until the owner of the clipboard answers, so other handlers and
  // queued closures can run inside this call. Callers must not rely on shell state staying the
  // same across it.
  gchar* text = gtk_clipboard_wait_for_text(board);
  if (!text) return std::optional<std::string>();
  std::string out = text;
  g_free(text);
  return std::optional<std::string>(std::move(out));
}

Result<void> write_clipboard_text(std::string_view text) {
  GtkClipboard* board = clipboard();
  if (!board) return AppError::clipboard(kNoClipboard);
  // GTK expects UTF-8. With an explicit length the check also refuses text with a NUL byte inside.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return AppError::clipboard(kNotConverted);
  gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
  // Asks the desktop's clipboard manager to keep the contents, so that they can outlive this
  // process.
  gtk_clipboard_store(board);
  return {};
}

Result<void> write_clipboard_image(const RgbaImage& image) {
  GtkClipboard* board = clipboard();
  if (!board) return AppError::clipboard(kNoClipboard);
  // Four bytes for each pixel: a 2 by 3 image needs exactly 24. The product is formed in 64 bits
  // because the largest accepted image, 32768 by 32768, needs 4294967296 bytes, one more than 32
  // bits can hold.
  const std::uint64_t expected = static_cast<std::uint64_t>(image.width) * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.width > 32768 || image.height > 32768 ||
      image.pixels.size() != expected)
    return AppError::clipboard(kNotConverted);
  // g_bytes_new copies the pixels and the pixbuf keeps its own reference to that copy, so the
  // image may go away while the clipboard still serves it. At the size limit a row is 131072
  // bytes, well within an int.
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width) * 4);
  g_bytes_unref(bytes);
  if (!pixbuf) return AppError::clipboard(kNotConverted);
  gtk_clipboard_set_image(board, pixbuf);
  gtk_clipboard_store(board);
  g_object_unref(pixbuf);
  return {};
}

// Sends without waiting for the notification service; without a session bus nothing happens.
void send_notification(std::string_view title, std::string_view body) {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("velmaro"));
  // The views need not end in a NUL, which the "s" format requires, hence the copies.
  const std::string t(title), b(body);
  // The call takes over the floating variant and ends both builders. The id 0 asks for a new
  // notification instead of replacing one, and -1 leaves the display time to the service. The
  // pending call holds the connection, so the local reference can be dropped right after.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", "Velmaro", 0u, "velmaro", t.c_str(), b.c_str(), &actions,
                                       &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                         [](GObject* source, GAsyncResult* result, gpointer) {
                           // A failed notification is ignored.
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                           if (reply) g_variant_unref(reply);
                         },
                         nullptr);
  g_object_unref(bus);
}

// Success means that a handler was launched, not that it managed to show the address.
Result<void> open_with_system(std::string_view url) {
  const std::string text(url);
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* launch = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
  GErrorPtr error;
  gboolean ok = g_app_info_launch_default_for_uri(text.c_str(), launch, error.out());
  if (launch) g_object_unref(launch);
  if (!ok) return AppError::shell(error.text());
  return {};
}

// The file manager's D-Bus interface when one is there (it selects a file in
// its folder); otherwise the folder is opened with the default handler. No
// shell is involved: the path travels as a URI.
Result<void> reveal_in_file_manager(std::string_view path_text) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(path_text), ec);
  if (ec) return AppError::io(ec);
  struct stat st{};
  // stat follows links, so a link to a folder counts as a folder. A path that does not exist
  // counts as a file, and its parent folder is what gets opened. For "/home/u/a.txt" the file
  // manager is asked to select the file, and the fallback opens "/home/u".
  const bool folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const std::filesystem::path open_target = folder ? path : path.parent_path();

  GDBusConnection* bus = session_bus();
  if (bus && bus_name_available(bus, "org.freedesktop.FileManager1")) {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", file_uri(path).c_str());
    // The string has to outlive this function because the reply comes later; the callback takes
    // ownership through its unique_ptr and frees it on both of its paths.
    auto* fallback = new std::string(file_uri(open_target));
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", folder ? "ShowFolders" : "ShowItems",
                           g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                           [](GObject* source, GAsyncResult* result, gpointer data) {
                             std::unique_ptr<std::string> folder_uri(static_cast<std::string*>(data));
                             GError* error = nullptr;
                             GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                             if (reply) {
                               g_variant_unref(reply);
                               return;
                             }
                             g_error_free(error);
                             auto opened = open_with_system(*folder_uri);
                             if (!opened) std::cerr << "Could not show the folder: " << opened.error().text() << "\n";
                           },
                           fallback);
    g_object_unref(bus);
    // Success is reported before the file manager has answered. If it then fails, the callback
    // opens the folder with the default handler, and a failure of that goes to stderr only.
    return {};
  }
  if (bus) g_object_unref(bus);
  auto opened = open_with_system(file_uri(open_target));
  if (!opened) return AppError::io(opened.error().text());
  return {};
}

}  // namespace velmaro::shell
