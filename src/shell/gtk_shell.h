#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/commands/request.h"
#include "core/shell.h"

namespace velmaro::shell {

inline constexpr std::string_view kAppScheme = "velmaro";
inline constexpr std::string_view kAppOrigin = "velmaro://app/";

// Hands a URL to the desktop's default handler; an error text on failure.
using UrlOpener = std::function<Result<void>(std::string_view url)>;

struct GtkShellOptions {
  // WebKitWebDriver drives the program: allow automation and hand it our views.
  bool automation = false;
  // Web storage and cache of the pages (persistent, so the page's keys survive restarts).
  std::filesystem::path web_data_dir;
  std::filesystem::path web_cache_dir;
  // The system opener; the default goes through GIO.
  UrlOpener open_url;
  // Whether an XEmbed system tray exists (the window system's answer).
  std::function<bool()> system_tray_exists;
  // Closed side toolbars are kept hidden, their page blanked, for the next
  // toolbar: WebKitGTK keeps some kilobytes of every web view it makes, so a
  // new view per mirror grows the program for as long as mirrors come and go.
  // At most this many are kept, each for this long, and a window serves this
  // many toolbars at most: its web process grows with the pages it has shown.
  // (A driver under automation sees a kept one as a page at "about:blank".)
  std::size_t spare_toolbars = 8;
  std::chrono::milliseconds spare_toolbar_life{30000};
  int toolbars_per_window = 100;
};

// What the program hooks into the shell. Every hook runs on the UI thread.
struct ShellHooks {
  // One call of the page's `invoke`.
  std::function<void(CommandRequest)> command;
  // A page of window `label` started listening to `event`.
  std::function<void(const std::string& label, const std::string& event)> listening;
  // A close of window `label` was asked for (its close button, or `close_window`).
  // True cancels the close.
  std::function<bool(std::string_view label)> close_requested;
  std::function<void(std::string_view label)> destroyed;
  // Window `label` came into sight (mapped and not minimised) or went out of it.
  std::function<void(std::string_view label, bool shown)> shown_changed;
  // The shutdown steps, run before the windows go and the loop ends.
  std::function<void(int code)> exit_requested;
  // The tray's menu items ("show", "quit").
  std::function<void(std::string_view id)> tray_menu;
  // Runs before a native dialog that lowers the side toolbars shows; what it
  // returns runs once the dialog has answered, whatever the answer.
  std::function<std::function<void()>()> around_dialog;
};

// The DesktopShell on GTK 3 + WebKitGTK 4.1: labelled windows on pages of the
// embedded web application, the page bridge, dialogs, clipboard, opener,
// notifications and the tray. Made and used on the GTK main thread; the
// members DesktopShell marks as callable from any thread marshal themselves.
class GtkShell : public DesktopShell, public std::enable_shared_from_this<GtkShell> {
 public:
  explicit GtkShell(GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void set_hooks(ShellHooks hooks);

  // Builds the tray icon (tooltip "Velmaro", items "show" and "quit"). False when
  // the indicator could not be made.
  bool create_tray();

  // Runs the GTK main loop until `request_exit`; returns the exit code.
  int run();

  // The web view of a window (automation and tests); null when there is none.
  WebKitWebView* web_view(std::string_view label);
  GtkWindow* gtk_window(std::string_view label);
  WebKitWebContext* web_context() const { return context_; }

  // A web view with the page bridge for `label` but without the navigation
  // guard and not in any window. The windows add the guard on top; tests use
  // it to show that the bridge itself refuses foreign pages.
  WebKitWebView* create_bridged_view(const std::string& label);

  // Where the tray icon's image is written for the indicator to read.
  static std::optional<std::filesystem::path> write_icon_file(const std::filesystem::path& dir);

  // --- DesktopShell ---
  void post(std::function<void()> fn) override;
  void emit_all(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  Result<void> open_window(const WindowOptions& options) override;
  bool window_exists(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  Result<void> show_window(std::string_view label) override;
  Result<void> hide_window(std::string_view label) override;
  Result<void> close_window(std::string_view label) override;
  Result<void> focus_window(std::string_view label) override;
  Result<void> unminimize_window(std::string_view label) override;
  Result<void> minimize_window(std::string_view label) override;
  Result<bool> is_window_visible(std::string_view label) override;
  Result<void> set_always_on_top(std::string_view label, bool on_top) override;
  Result<bool> is_always_on_top(std::string_view label) override;
  Result<void> set_window_size(std::string_view label, double width, double height) override;
  Result<void> set_window_position(std::string_view label, int x, int y) override;
  Result<WindowRect> window_rect(std::string_view label) override;
  Result<double> scale_factor(std::string_view label) override;
  Result<std::uint64_t> native_handle(std::string_view label) override;
  void pick_files(const FileDialogOptions& options, std::function<void(std::vector<std::string>)> done) override;
  void pick_save_path(const FileDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) override;
  Result<void> open_url(std::string_view url) override;
  Result<void> reveal_path(std::string_view path) override;
  Result<std::optional<std::string>> clipboard_text() override;
  Result<void> set_clipboard_text(std::string_view text) override;
  Result<void> set_clipboard_image(const RgbaImage& image) override;
  void notify(std::string_view title, std::string_view body) override;
  bool tray_available() override;
  void request_exit(int code) override;

  struct Window;

 private:
  struct Bridge;
  friend struct Bridge;

  Window* find(std::string_view label);
  // The steps of open_window.
  Result<std::string> new_window_uri(const WindowOptions& options);
  std::unique_ptr<Window> adopt_view(const std::string& label, WebKitWebView* view);
  void connect_window_signals(Window& window);
  void note_shown(Window& window);
  void deliver(const std::optional<std::string>& label, const std::string& event, const std::string& payload);
  void destroy_window(Window* window);
  // The window (or its view) is being destroyed, by us or from outside.
  void forget_destroyed(GtkWidget* widget);
  void request_close(const std::string& label);
  void finish_exit();
  // Spare side toolbars: a closed one kept for reuse (false when it is not
  // kept), one taken for a new toolbar, and the ones past their life let go.
  bool retire_toolbar(const std::string& label);
  std::unique_ptr<Window> take_spare(const WindowOptions& options);
  void reuse_window(std::unique_ptr<Window> window, const WindowOptions& options, const std::string& uri);
  void drop_spares(bool all);
  // A window out of the tables ends: its bridge unhooked, its GTK window
  // destroyed unless that is what `destroyed` already was.
  static void let_go(std::unique_ptr<Window> window, GtkWidget* destroyed = nullptr);
  void attach_navigation_guard(WebKitWebView* view);
  void attach_drag_drop(Window& window);

  // Page messages.
  void on_message(Bridge& bridge, const std::string& text, std::function<void(bool, std::string)> answer);
  void on_shell_op(Bridge& bridge, const std::string& op, const std::string& args_json,
                   std::function<void(bool, std::string)> answer);

  GtkShellOptions options_;
  ShellHooks hooks_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::vector<std::unique_ptr<Bridge>> loose_bridges_;
  struct TrayIcon* tray_ = nullptr;
  struct Spare {
    std::unique_ptr<Window> window;
    gint64 since_us = 0;  // monotonic
  };
  std::vector<Spare> spares_;
  guint spare_timer_ = 0;

  // Work for the UI thread, in the order it was handed in. Shared with the
  // idle callback, which finds the shell gone after destruction.
  std::shared_ptr<struct UiQueue> queue_;

  int automation_views_ = 0;
  bool exiting_ = false;
  int exit_code_ = 0;
  GMainLoop* loop_ = nullptr;
};

}  // namespace velmaro::shell
