#pragma once

// Pieces of the GTK shell shared between its files.

#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/result.h"
#include "core/shell.h"

namespace velmaro::shell {

// GObject references released at scope end.
template <class T>
struct GPtr {
  T* p = nullptr;
  GPtr() = default;
  explicit GPtr(T* ptr) : p(ptr) {}
  GPtr(const GPtr&) = delete;
  GPtr& operator=(const GPtr&) = delete;
  ~GPtr() {
    if (p) g_object_unref(p);
  }
  T* get() const { return p; }
  T* release() {
    T* t = p;
    p = nullptr;
    return t;
  }
};

struct GErrorPtr {
  GError* e = nullptr;
  ~GErrorPtr() {
    if (e) g_error_free(e);
  }
  GError** out() { return &e; }
  std::string text() const { return e ? e->message : "unknown error"; }
};

// The context every window's view belongs to: the velmaro scheme served from
// the embedded files, persistent web storage, automation when asked for.
WebKitWebContext* create_web_context(bool automation, const std::string& data_dir, const std::string& cache_dir);

// Bytes of one of the shell's own files ("bridge.js", "velmaro.png").
std::optional<std::string> shell_resource(std::string_view name);

// Whether `uri` is a page of the embedded application.
bool is_app_uri(std::string_view uri);

// "index.html#toolbar=x" -> "velmaro://app/index.html#toolbar=x"; none for
// addresses outside the application.
std::optional<std::string> app_page_uri(std::string_view url);

// The default system opener (GIO's default handler for the URI's scheme).
Result<void> open_with_system(std::string_view url);

// Shows `path` in the file manager; the folder itself when it is one.
Result<void> reveal_in_file_manager(std::string_view path);

// Desktop notification through org.freedesktop.Notifications; failures ignored.
void send_notification(std::string_view title, std::string_view body);

// X errors that only say one of the shell's top-level windows has gone (it
// was destroyed from outside) are not fatal while the window is watched: from
// its realisation until shortly after its unrealisation.
void tolerate_vanishing(GtkWidget* toplevel);
void forget_vanishing_later(GtkWidget* toplevel);

Result<std::optional<std::string>> read_clipboard_text();
Result<void> write_clipboard_text(std::string_view text);
Result<void> write_clipboard_image(const RgbaImage& image);

}  // namespace velmaro::shell
