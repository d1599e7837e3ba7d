/*
 * Runs the GTK main loop and a table of labelled windows, each with a web view and the Bridge its
 * page talks through. A page's message enters at the bridge's handler, is sorted by on_message,
 * and goes to the command hook, the listener set or on_shell_op; its answer returns through a
 * PendingReply. Answers, events and exit requests pass through one queue, which an idle callback
 * empties in order on the UI thread. Closed toolbars may stay hidden as spares for a later
 * open_window. Windows closed here leave the table before their widgets are destroyed, so the
 * destroy handlers find nothing to undo.
 */
#include "shell/gtk_shell.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json/codec.h"
#include "core/startup_trace.h"
#include "core/window_kinds.h"
#include "platform/log_file.h"
#include "shell/shell_internal.h"
#include "shell/tray.h"

namespace velmaro::shell {

using nlohmann::json;

// Held by shared_ptr from the shell and from a scheduled idle callback, and weakly by pending
// replies, so it can outlive the shell. post_to and run_queue_cb touch the other members with the
// mutex held.
struct UiQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> items;
  // True from the post that schedules the idle callback until that callback has taken the items.
  // Ten posts in a row therefore cost one wakeup.
  bool wakeup_pending = false;
  // Null once the shell is being destroyed; post_to then drops what it is given.
  GtkShell* owner = nullptr;
};

// One page's end of the bridge: the message handler of its view.
struct GtkShell::Bridge {
  GtkShell* shell = nullptr;
  std::string label;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  gulong message_handler = 0;
  gulong load_handler = 0;

  // The signal handlers hold a raw pointer to this Bridge, so this has to run before the Bridge is
  // freed while its view may still be alive. Clearing the ids makes a second call harmless.
  void disconnect() {
    if (message_handler) g_signal_handler_disconnect(content, message_handler);
    if (load_handler) g_signal_handler_disconnect(view, load_handler);
    message_handler = load_handler = 0;
  }
  // Events the page has listened to since it last loaded; others are not sent.
  std::set<std::string, std::less<>> listened;
  // A spare toolbar's view until its blank page has replaced the closed
  // toolbar's: that page's last messages must not reach the next toolbar.
  bool blanking = false;
};

struct GtkShell::Window {
  std::string label;
  // take_spare compares these with the options of a new toolbar, and reuse_window replaces them.
  WindowOptions options;  // as opened
  int pages_served = 1;   // toolbars shown in it (a spare serves again)
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // The Bridge stays at one heap address while its owner changes from loose_bridges_ to the
  // window, and the pointers held by the signal handlers depend on that.
  std::unique_ptr<Bridge> bridge;
  bool fullscreen = false;
  bool on_top = false;
  bool minimized = false;
  // True from the first drag-motion until the leave or the drop; it decides whether the page is
  // told "enter" or "over".
  bool dragging = false;
  // WebKit fetches a drag's data while it passes over the view; the files are
  // only dropped once the user lets go.
  std::vector<std::string> drag_paths;
  // Set when the drop came before its data; drag-data-received then sends the "drop" message
  // itself.
  bool drop_waits_for_data = false;
  // GTK sees such a window as resizable, so this flag is what tells set_window_size to move the
  // size limits along, and setMinSize to leave them alone.
  bool fixed_size = false;
  bool shown = false;  // as last told to the shown_changed hook
};

namespace {

// Compact output that keeps non-ASCII characters. Bytes that are not valid UTF-8, as a file name
// may contain, are replaced; with the default handler dump would throw on them.
std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// value_json is pasted in as it is, so it must already be JSON: reply_text(true, "null") gives
// {"ok":true,"value":null}. Plain text has to go through json_text first.
std::string reply_text(bool ok, const std::string& value_json) {
  return std::string(ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":") + value_json + "}";
}

// A page's message waiting for its answer. Answered at most once, on the UI
// thread; one dropped unanswered tells the page so instead of leaving its
// promise pending for ever.
struct PendingReply {
  // Weak, so that a reply held for long by a command does not keep the queue alive.
  std::weak_ptr<UiQueue> queue;
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::string what;
  std::atomic<bool> answered{false};

  // Takes its own references to the reply and the context, because the answer may come long after
  // the message handler has returned.
  PendingReply(std::weak_ptr<UiQueue> q, WebKitScriptMessageReply* r, JSCContext* c, std::string w)
      : queue(std::move(q)), reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))),
        what(std::move(w)) {}
  PendingReply(const PendingReply&) = delete;

  ~PendingReply() {
    if (!answered.load()) {
      // Runs when the last copy of the answering closure is gone. answer takes fresh references
      // for what it posts, so the members can be released right after it.
      answer(false, json_text(what + " ended without an answer"));
    }
    // The references go with the last answer closure, or here when it never ran.
    if (reply) webkit_script_message_reply_unref(reply);
    if (context) g_object_unref(context);
  }

  void answer(bool ok, std::string value_json);
};

void post_to(const std::shared_ptr<UiQueue>& queue, std::function<void()> fn);

void PendingReply::answer(bool ok, std::string value_json) {
  // The exchange lets exactly one caller through, also when two threads answer at the same moment;
  // later answers are dropped.
  if (answered.exchange(true)) return;
  auto q = queue.lock();
  if (!q) return;
  WebKitScriptMessageReply* r = webkit_script_message_reply_ref(reply);
  JSCContext* c = JSC_CONTEXT(g_object_ref(context));
  // WebKit objects are used on the UI thread only, so the value is made inside the posted closure.
  // The closure holds raw pointers and releases both references itself after replying.
  post_to(q, [r, c, text = reply_text(ok, value_json)] {
    JSCValue* value = jsc_value_new_string(c, text.c_str());
    webkit_script_message_reply_return_value(r, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(r);
    g_object_unref(c);
  });
}

// Calls `body` in the page with the builder's a{sv} as its arguments. WebKit
// reads the arguments but does not sink a floating reference: without our own
// reference every call's variant (and its serialised copy) would stay.
void call_page_function(WebKitWebView* view, const char* body, GVariantBuilder& builder) {
  GVariant* args = g_variant_ref_sink(g_variant_builder_end(&builder));
  // A failed call is ignored.
  webkit_web_view_call_async_javascript_function(view, body, -1, args, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(args);
}

// Takes the whole batch under the lock and runs it after the lock is released, because the
// closures post again and post_to needs the same mutex. What they add goes into the next batch,
// behind a new wakeup.
gboolean run_queue_cb(gpointer data) {
  auto* queue = static_cast<std::shared_ptr<UiQueue>*>(data);
  std::deque<std::function<void()>> items;
  {
    std::lock_guard lock((*queue)->mutex);
    items.swap((*queue)->items);
    (*queue)->wakeup_pending = false;
    if (!(*queue)->owner) items.clear();
  }
  for (auto& fn : items) fn();
  return G_SOURCE_REMOVE;
}

// Can be called from any thread. Closures run in the order they were posted, and the code relies
// on that order, for example when a page's "close" is answered before the window goes.
void post_to(const std::shared_ptr<UiQueue>& queue, std::function<void()> fn) {
  bool wake = false;
  {
    std::lock_guard lock(queue->mutex);
    if (!queue->owner) return;
    queue->items.push_back(std::move(fn));
    if (!queue->wakeup_pending) {
      // Recorded under the lock, while the idle source is added after it; another thread posting
      // in between sees the flag and adds no second source.
      queue->wakeup_pending = true;
      wake = true;
    }
  }
  if (wake) {
    // Below the toolkit's resize and redraw, so a flood of events never starves painting.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_queue_cb, new std::shared_ptr<UiQueue>(queue),
                    [](gpointer p) { delete static_cast<std::shared_ptr<UiQueue>*>(p); });
  }
}

AppError no_window(std::string_view label) { return AppError::shell("window not found: " + std::string(label)); }

// The windows that may use the shell's own services (events, dialogs, window
// operations); every window may call the program's commands.
bool may_use_shell_services(std::string_view label, bool automation) {
  if (window_kind_of_label(label)) return true;
  // The numbers are the lengths of the prefixes: 16 for "download-prompt-" and 11 for
  // "automation-". They have to change together with the text. The second prefix must match the
  // labels made up in the create-web-view handler.
  if (label.substr(0, 16) == "download-prompt-") return true;
  return automation && label.substr(0, 11) == "automation-";
}

// These words are used for the startup trace only.
std::string load_event_name(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED: return "started";
    case WEBKIT_LOAD_REDIRECTED: return "redirected";
    case WEBKIT_LOAD_COMMITTED: return "committed";
    case WEBKIT_LOAD_FINISHED: return "finished";
  }
  return "event";
}

bool opener_scheme(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.size() >= scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, the UI queue, the loop

GtkShell::GtkShell(GtkShellOptions options) : options_(std::move(options)), queue_(std::make_shared<UiQueue>()) {
  // From here on post_to accepts closures; they wait in the queue until the main loop runs.
  queue_->owner = this;
  // open_url calls this member without a check, so it must be filled in here.
  if (!options_.open_url) options_.open_url = open_with_system;
  context_ = create_web_context(options_.automation, options_.web_data_dir.string(), options_.web_cache_dir.string());
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  if (auto png = shell_resource("velmaro.png")) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    // The loader must be closed before its picture is complete. The pixbuf belongs to the loader
    // and is handed to GTK before the loader is released; if one step fails, the program keeps its
    // default icon.
    if (loader && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      gtk_window_set_default_icon(gdk_pixbuf_loader_get_pixbuf(loader));
    }
    if (loader) g_object_unref(loader);
  }

  if (options_.automation) {
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       auto* self = static_cast<GtkShell*>(data);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "Velmaro");
                       webkit_application_info_set_version(info, 0, 6, 0);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          auto* shell = static_cast<GtkShell*>(d);
                                          // The session drives the main window; a new browsing
                                          // context gets a window of its own.
                                          if (shell->automation_views_++ == 0) {
                                            if (auto* view = shell->web_view("main")) return view;
                                          }
                                          WindowOptions extra;
                                          extra.label = "automation-" + std::to_string(shell->automation_views_);
                                          extra.url = "index.html";
                                          extra.title = "Velmaro";
                                          if (!shell->open_window(extra)) return nullptr;
                                          return shell->web_view(extra.label);
                                        }),
                                        self);
                     }),
                     this);
  }
}

GtkShell::~GtkShell() {
  {
    std::lock_guard lock(queue_->mutex);
    // Without an owner the queue takes no more closures, so nothing that the teardown below sets
    // off can be posted to a shell that is going away.
    queue_->owner = nullptr;
    queue_->items.clear();
  }
  while (!windows_.empty()) destroy_window(windows_.begin()->second.get());
  drop_spares(true);
  if (spare_timer_) g_source_remove(spare_timer_);
  spare_timer_ = 0;
  for (auto& bridge : loose_bridges_) {
    // These views were created but never adopted by a window, so their bridge still has handlers
    // connected and the reference from create_bridged_view is still to be dropped.
    bridge->disconnect();
    if (bridge->view) g_object_unref(bridge->view);
  }
  loose_bridges_.clear();
  destroy_tray(tray_);
  tray_ = nullptr;
  // The context goes after the windows and spares, whose views were created in it.
  if (context_) g_object_unref(context_);
  if (loop_) g_main_loop_unref(loop_);
}

// Each hook may be left empty; it is tested before it is called.
void GtkShell::set_hooks(ShellHooks hooks) { hooks_ = std::move(hooks); }

void GtkShell::post(std::function<void()> fn) { post_to(queue_, std::move(fn)); }

// Blocks until finish_exit quits the loop, then returns the code of the first request_exit. If the
// exit has already been carried out, the loop is not entered.
int GtkShell::run() {
  if (!loop_) loop_ = g_main_loop_new(nullptr, FALSE);
  if (!exiting_) g_main_loop_run(loop_);
  return exit_code_;
}

void GtkShell::request_exit(int code) {
  // Posted, so the windows are not torn down inside the signal handler or command that asked. Of
  // several requests the first to run wins, and its code is kept.
  post([this, code] {
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code;
    // The hook runs while the windows still exist; finish_exit then destroys them. exiting_ is
    // already true at this point, so new_window_uri refuses new windows and retire_toolbar keeps
    // none.
    if (hooks_.exit_requested) hooks_.exit_requested(code);
    finish_exit();
  });
}

// begin() is read afresh each time round, because destroy_window removes the entry and its hook
// may change the table further.
void GtkShell::finish_exit() {
  while (!windows_.empty()) destroy_window(windows_.begin()->second.get());
  drop_spares(true);
  if (loop_) g_main_loop_quit(loop_);
}

// ---------------------------------------------------------------------------
// Windows

GtkShell::Window* GtkShell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebKitWebView* GtkShell::web_view(std::string_view label) {
  Window* w = find(label);
  return w ? w->view : nullptr;
}

GtkWindow* GtkShell::gtk_window(std::string_view label) {
  Window* w = find(label);
  return w ? GTK_WINDOW(w->window) : nullptr;
}

bool GtkShell::window_exists(std::string_view label) { return find(label) != nullptr; }

std::vector<std::string> GtkShell::window_labels() {
  std::vector<std::string> out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

// Builds a view with bridge.js and the "velmaro" message handler in place before a page is loaded.
// The caller gets one reference to the view; the Bridge waits in loose_bridges_ until adopt_view
// moves it to a window.
WebKitWebView* GtkShell::create_bridged_view(const std::string& label) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (auto source = shell_resource("bridge.js")) {
    // The script is injected into the top frame of pages of this origin only, at document start,
    // so it is there before the page's own scripts run.
    const gchar* allow[] = {"velmaro://app/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(source->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // The name is also the detail of the signal connected below; the two must stay the same.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "velmaro", nullptr);

  // Other windows' pages join the main page's web process, so they paint
  // without waiting for a process of their own to start. Side toolbars come
  // and go with every mirror: they get a process of their own, which ends
  // with them: in the main page's process every closed toolbar page left
  // megabytes behind, until that process ended and took the main page along.
  const std::string main = window_label(WindowKindId::Main, "");
  const bool own_process = label == main || window_kind_of_label(label) == WindowKindId::Toolbar;
  // Null when the main window is not open, and then the view gets a process of its own. The
  // relation can be set only while the view is constructed.
  WebKitWebView* related = own_process ? nullptr : web_view(main);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                            content, "is-controlled-by-automation", options_.automation,
                                            "related-view", related, nullptr));
  // The view holds the content manager from here on, so the Bridge's raw content pointer is good
  // for as long as the view lives.
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  auto bridge = std::make_unique<Bridge>();
  bridge->shell = this;
  bridge->label = label;
  bridge->view = view;
  bridge->content = content;
  bridge->message_handler = g_signal_connect(
      content, "script-message-with-reply-received::velmaro",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer data) -> gboolean {
        auto* b = static_cast<Bridge*>(data);
        // The page is checked at each message, since one view can show different pages over its
        // life.
        const char* page = webkit_web_view_get_uri(b->view);
        // The bridge belongs to our pages alone, and not to a closed toolbar's
        // (a kept one has no label until it serves again).
        if (!page || !is_app_uri(page) || b->label.empty()) {
          webkit_script_message_reply_return_error_message(reply, "The Velmaro shell is not available to this page");
          return TRUE;
        }
        std::string text;
        // A message that is not a string leaves text empty, which on_message answers as
        // unreadable.
        if (jsc_value_is_string(value)) {
          char* s = jsc_value_to_string(value);
          text = s ? s : "";
          g_free(s);
        }
        // The closure passed to on_message is the owner of the pending reply. Whoever keeps a copy
        // may answer later, and when the last copy goes without an answer, the destructor answers
        // in its place.
        auto pending = std::make_shared<PendingReply>(b->shell->queue_, reply, jsc_value_get_context(value),
                                                      "The message");
        b->shell->on_message(*b, text, [pending](bool ok, std::string value_json) {
          pending->answer(ok, std::move(value_json));
        });
        return TRUE;
      }),
      bridge.get());
  // A new page load starts with no listeners.
  bridge->load_handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* b = static_cast<Bridge*>(data);
                     if (event == WEBKIT_LOAD_COMMITTED) {
                       b->listened.clear();
                       const char* now = webkit_web_view_get_uri(b->view);
                       // Until this commit the closed toolbar's page may still be running, so
                       // take_spare passes over a view that is blanking.
                       if (b->blanking && now && std::string_view(now) == "about:blank") b->blanking = false;
                     }
                     if (startup_trace_enabled()) trace_startup(b->label + " load " + load_event_name(event));
                   }),
                   bridge.get());
  loose_bridges_.push_back(std::move(bridge));
  // The view starts with a floating reference; sinking it turns that into the one the caller owns.
  g_object_ref_sink(view);
  return view;
}

namespace {

// Rounds to the nearest whole pixel, where a plain cast would cut 299.6 down to 299.
int rounded(double value) { return static_cast<int>(std::lround(value)); }

// Used for new windows and for reused ones. The default size matters only until a window is first
// shown, so reuse_window resizes as well. Without a minimum and with resizable set, no limits are
// given; if just one minimum is set, the other counts as 0.
void apply_size(GtkWindow* window, const WindowOptions& options) {
  gtk_window_set_default_size(window, rounded(options.width), rounded(options.height));
  if (!options.resizable) {
    // A window the user may not resize stays resizable for GTK, which would
    // otherwise size it to its web view; fixed minimum and maximum sizes hold it.
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = rounded(options.width);
    fixed.min_height = fixed.max_height = rounded(options.height);
    gtk_window_set_geometry_hints(window, nullptr, &fixed, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  } else if (options.min_width || options.min_height) {
    GdkGeometry hints{};
    hints.min_width = rounded(options.min_width.value_or(0));
    hints.min_height = rounded(options.min_height.value_or(0));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
}

// Sets what the window manager is told about the window. Most of it is not set again for a reused
// window, which is why same_kind_of_window compares those options.
void apply_behaviour(GtkWidget* widget, const WindowOptions& options) {
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_decorated(window, options.decorations);
  gtk_window_set_keep_above(window, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar);
  gtk_window_set_accept_focus(window, options.focus);
  gtk_window_set_focus_on_map(window, options.focus);
  gtk_window_set_deletable(window, options.closable);
  if (options.maximizable && options.minimizable) return;
  // The window manager offers only the functions the window allows.
  int functions = GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  if (options.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (options.minimizable) functions |= GDK_FUNC_MINIMIZE;
  // The functions can be set only on a GdkWindow, which does not exist before "realize". The value
  // waits as object data and is applied again if the window is realised anew.
  g_object_set_data(G_OBJECT(widget), "velmaro-functions", GINT_TO_POINTER(functions));
  g_signal_connect(widget, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     int f = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "velmaro-functions"));
                     gdk_window_set_functions(gtk_widget_get_window(w), static_cast<GdkWMFunction>(f));
                   }),
                   nullptr);
}

// Must run before the window is realised, since the visual cannot be changed afterwards. The
// window's visual, its own painting and the view's background all have to let the desktop through;
// one of them left opaque would cover it.
void make_transparent(GtkWidget* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

// The position is in device pixels; GTK places in logical ones.
void place(GtkWidget* window, int x, int y) {
  // At a scale of 2 the device position 301, 200 becomes 150, 100; the division drops the
  // remainder. The lower bound of 1 keeps the divisor from being zero.
  int scale = std::max(gtk_widget_get_scale_factor(window), 1);
  gtk_window_move(GTK_WINDOW(window), x / scale, y / scale);
}

}  // namespace

// Checks everything that can refuse a window before any widget is made, so a failure leaves
// nothing to clean up. The empty label is refused because it marks a toolbar that has been set
// aside.
Result<std::string> GtkShell::new_window_uri(const WindowOptions& options) {
  if (options.label.empty()) return AppError::shell("a window needs a label");
  if (find(options.label)) return AppError::shell("a window with label " + options.label + " already exists");
  auto uri = app_page_uri(options.url);
  if (!uri) return AppError::shell("windows show pages of the application only, not " + options.url);
  if (exiting_) return AppError::shell("the program is exiting");
  return std::move(*uri);
}

// Moves the Bridge that create_bridged_view left in loose_bridges_ to a new Window. The widget and
// the options are still to be filled in by the caller.
std::unique_ptr<GtkShell::Window> GtkShell::adopt_view(const std::string& label, WebKitWebView* view) {
  auto w = std::make_unique<Window>();
  w->label = label;
  w->view = view;
  // The window owns the bridge from here on.
  for (auto it = loose_bridges_.begin(); it != loose_bridges_.end(); ++it) {
    if ((*it)->view == view) {
      w->bridge = std::move(*it);
      loose_bridges_.erase(it);
      break;
    }
  }
  return w;
}

void GtkShell::connect_window_signals(Window& w) {
  GtkWidget* window = w.window;
  WebKitWebView* view = w.view;
  // Handlers find their window by this label at the time of the signal instead of holding a Window
  // pointer, which could be stale. It is text and never null, because the lookups build a
  // string_view from it.
  g_object_set_data_full(G_OBJECT(window), "velmaro-label", g_strdup(w.label.c_str()), g_free);
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<GtkShell*>(data);
                     self->request_close(static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "velmaro-label")));
                     return TRUE;  // request_close destroys the window itself when the close goes ahead
                   }),
                   this);
  // Whatever destroys the window (a close here, the window manager, another
  // X client), it leaves the table at once: nothing may reach its view after.
  auto on_destroy = +[](GtkWidget* widget, gpointer data) { static_cast<GtkShell*>(data)->forget_destroyed(widget); };
  // Destroying a window destroys the view in it too, so forget_destroyed can run twice; the second
  // call finds no entry and returns.
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), this);
  // Connected after the widget's own handler, so the GdkWindow exists by then. The handler for
  // "unrealize" is connected in the usual way and runs while it still does.
  g_signal_connect_after(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) { tolerate_vanishing(widget); }),
                         nullptr);
  g_signal_connect(window, "unrealize", G_CALLBACK(+[](GtkWidget* widget, gpointer) { forget_vanishing_later(widget); }),
                   nullptr);
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto* self = static_cast<GtkShell*>(data);
                     if (Window* win = self->find(static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "velmaro-label")))) {
                       win->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                       win->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
                       // The window manager has the last word on these states: a change made from
                       // outside the program also reaches isFullscreen and is_always_on_top.
                       win->on_top = event->new_window_state & GDK_WINDOW_STATE_ABOVE;
                       self->note_shown(*win);
                     }
                     return FALSE;
                   }),
                   this);
  for (const char* signal : {"map", "unmap"}) {
    // Connected after the default handlers, so the mapped state that note_shown reads is already
    // the new one.
    g_signal_connect_after(window, signal, G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                       auto* self = static_cast<GtkShell*>(data);
                       if (Window* win = self->find(static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "velmaro-label"))))
                         self->note_shown(*win);
                     }),
                     this);
  }
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer data) {
                     auto* self = static_cast<GtkShell*>(data);
                     for (auto& [label, win] : self->windows_) {
                       if (win->view == v) {
                         std::string l = label;
                         // Posted with a copy of the label: closing here would destroy the view
                         // inside its own signal.
                         self->post([self, l] { self->request_close(l); });
                         break;
                       }
                     }
                   }),
                   this);
  attach_navigation_guard(view);
  attach_drag_drop(w);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto* self = static_cast<GtkShell*>(data);
                     // Web processes also end during an exit, and a reload then would start work
                     // in a view about to go.
                     if (self->exiting_) return;
                     // Said once per loss, so a page that reloads can be told apart from one that crashed.
                     const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "it crashed"
                                       : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it exceeded its memory limit"
                                                                                           : "it was ended";
                     std::cerr << "Velmaro: a page's web process ended (" << why << "); reloading the page\n";
                     webkit_web_view_reload(v);
                   }),
                   this);
}

// Opens a window by reusing a matching spare toolbar, or else by building one: view and bridge,
// window, size and behaviour, position, signals, table entry, load, show. The last steps depend on
// the earlier ones, as handlers and page messages look the label up in the table.
Result<void> GtkShell::open_window(const WindowOptions& options) {
  auto uri = new_window_uri(options);
  if (!uri) return std::move(uri).error();
  if (startup_trace_enabled()) trace_startup(options.label + " window created");
  if (auto spare = take_spare(options)) {
    reuse_window(std::move(spare), options, *uri);
    return {};
  }

  WebKitWebView* view = create_bridged_view(options.label);
  std::unique_ptr<Window> w = adopt_view(options.label, view);
  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->fixed_size = !options.resizable;
  w->on_top = options.always_on_top;
  apply_size(GTK_WINDOW(w->window), options);
  apply_behaviour(w->window, options);
  w->options = options;
  if (options.transparent) make_transparent(w->window, view);
  // A position is used only when both coordinates are given; otherwise the window manager chooses
  // the place.
  if (options.x && options.y) place(w->window, *options.x, *options.y);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(view));
  g_object_unref(view);  // the window holds it now
  connect_window_signals(*w);

  // w is empty after the move into the table, so the widget pointer is kept for the calls that
  // follow.
  GtkWidget* window = w->window;
  windows_.emplace(options.label, std::move(w));
  webkit_web_view_load_uri(view, uri->c_str());
  gtk_widget_show(GTK_WIDGET(view));
  if (options.visible) gtk_widget_show(window);
  return {};
}

// The one way for a user, a page or the program to close a window. The close_requested hook can
// keep it by returning true; then a toolbar may be set aside as a spare, and what is left is
// destroyed.
void GtkShell::request_close(const std::string& label) {
  Window* w = find(label);
  if (!w) return;
  if (hooks_.close_requested && hooks_.close_requested(label)) return;
  if (retire_toolbar(label)) return;
  destroy_window(w);
}

namespace {

// What a window's options fix for its whole life; a spare serves a new
// window only when these agree.
bool same_kind_of_window(const WindowOptions& a, const WindowOptions& b) {
  // Title, size, position, keep-above and visibility are missing on purpose: reuse_window sets
  // them afresh. An option that it does not set has to be compared here.
  return a.min_width == b.min_width && a.min_height == b.min_height && a.resizable == b.resizable &&
         a.decorations == b.decorations && a.skip_taskbar == b.skip_taskbar && a.focus == b.focus &&
         a.transparent == b.transparent && a.maximizable == b.maximizable && a.minimizable == b.minimizable &&
         a.closable == b.closable;
}

}  // namespace

// Hides a closed toolbar and keeps it for take_spare; false means that the caller must destroy it.
// To the rest of the program the result looks like a close, as the destroyed hook runs in both
// cases.
bool GtkShell::retire_toolbar(const std::string& label) {
  if (exiting_ || window_kind_of_label(label) != WindowKindId::Toolbar) return false;
  // A limit of 0 spares, or a life of 0, turns the keeping off.
  if (spares_.size() >= options_.spare_toolbars || options_.spare_toolbar_life.count() <= 0) return false;
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->bridge) return false;
  // pages_served starts at 1 and goes up with each reuse. With toolbars_per_window at 3 a window
  // serves three toolbars, and the third close destroys it.
  if (it->second->pages_served >= options_.toolbars_per_window) return false;
  std::unique_ptr<Window> w = std::move(it->second);
  windows_.erase(it);
  // Out of the tables first: the signals below find no window by an empty label.
  w->label.clear();
  g_object_set_data_full(G_OBJECT(w->window), "velmaro-label", g_strdup(""), g_free);
  w->bridge->label.clear();
  w->bridge->listened.clear();
  w->bridge->blanking = true;
  // shown is cleared before the window is hidden, and the "unmap" that follows finds no window for
  // the empty label, so the shown_changed hook is not called for a toolbar that is gone.
  w->shown = w->dragging = w->drop_waits_for_data = false;
  w->drag_paths.clear();
  gtk_widget_hide(w->window);
  gtk_window_set_title(GTK_WINDOW(w->window), "");
  // The closed page ends now: its timers and its memory go with it.
  webkit_web_view_load_uri(w->view, "about:blank");
  spares_.push_back(Spare{std::move(w), g_get_monotonic_time()});
  if (!spare_timer_) {
    const auto life = options_.spare_toolbar_life.count();
    // The check runs four times in a spare's life, within bounds: a life of 60000 gives 15000,
    // held to 5000, and a life of 40 gives 10, raised to 20. A spare can therefore outlive its
    // time by up to one interval.
    const guint every = static_cast<guint>(std::clamp<decltype(life)>(life / 4, 20, 5000));
    spare_timer_ = g_timeout_add(every, +[](gpointer data) -> gboolean {
                                   auto* self = static_cast<GtkShell*>(data);
                                   self->drop_spares(false);
                                   if (!self->spares_.empty()) return G_SOURCE_CONTINUE;
                                   // Cleared before the source removes itself, so the next
                                   // retire_toolbar starts a new timer and the destructor does not
                                   // remove a dead one.
                                   self->spare_timer_ = 0;
                                   return G_SOURCE_REMOVE;
                                 },
                                 this);
  }
  if (hooks_.destroyed) hooks_.destroyed(label);
  return true;
}

std::unique_ptr<GtkShell::Window> GtkShell::take_spare(const WindowOptions& options) {
  if (window_kind_of_label(options.label) != WindowKindId::Toolbar) return nullptr;
  // The newest first: its web process is the likeliest to be warm.
  for (auto it = spares_.rbegin(); it != spares_.rend(); ++it) {
    Window& w = *it->window;
    if (w.bridge->blanking || !same_kind_of_window(w.options, options)) continue;
    std::unique_ptr<Window> taken = std::move(it->window);
    // A reverse iterator's base() is the element after the one it points at, so it takes
    // std::next(it).base() to erase the spare just taken.
    spares_.erase(std::next(it).base());
    return taken;
  }
  return nullptr;
}

// Gives a spare its new identity. Labels on the window, the widget and the bridge all change
// before the load, because messages from a page whose bridge has no label are refused.
void GtkShell::reuse_window(std::unique_ptr<Window> w, const WindowOptions& options, const std::string& uri) {
  w->label = options.label;
  w->options = options;
  ++w->pages_served;
  w->bridge->label = options.label;
  w->fullscreen = w->minimized = false;
  w->on_top = options.always_on_top;
  GtkWindow* window = GTK_WINDOW(w->window);
  g_object_set_data_full(G_OBJECT(window), "velmaro-label", g_strdup(options.label.c_str()), g_free);
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_keep_above(window, options.always_on_top);
  // The closed toolbar may have been collapsed: the new one starts at its own size.
  apply_size(window, options);
  // The window has been shown before, so the default size set by apply_size no longer changes it.
  // The limits are set first, or a fixed window would be held to its old size.
  gtk_window_resize(window, rounded(options.width), rounded(options.height));
  if (options.x && options.y) place(w->window, *options.x, *options.y);
  WebKitWebView* view = w->view;
  GtkWidget* widget = w->window;
  // In the table before the load and the show, as in open_window, so that the first signals find
  // the window.
  windows_.emplace(options.label, std::move(w));
  webkit_web_view_load_uri(view, uri.c_str());
  if (options.visible) gtk_widget_show(widget);
}

// Destroys the spares that have reached their age, or with all set every one, as at exit. since_us
// and now come from the monotonic clock in microseconds, so a change of the system time does not
// matter.
void GtkShell::drop_spares(bool all) {
  const gint64 now = g_get_monotonic_time();
  const gint64 life_us = std::chrono::duration_cast<std::chrono::microseconds>(options_.spare_toolbar_life).count();
  for (auto it = spares_.begin(); it != spares_.end();) {
    if (!all && now - it->since_us < life_us) {
      ++it;
      continue;
    }
    // Out of the list before it goes, so its "destroy" finds nothing to forget.
    std::unique_ptr<Window> w = std::move(it->window);
    it = spares_.erase(it);
    let_go(std::move(w));
  }
}

// The one place where a window's widgets are given up. Handlers are disconnected first, since the
// Bridge is freed with the Window at the end of this call. destroyed names a widget that is
// already being destroyed: if it is the window, it is not destroyed again.
void GtkShell::let_go(std::unique_ptr<Window> window, GtkWidget* destroyed) {
  if (window->bridge) window->bridge->disconnect();
  // A view that went alone would leave an empty window behind.
  if (window->window != destroyed) gtk_widget_destroy(window->window);
}

void GtkShell::destroy_window(Window* window) {
  // Copied, because the Window that holds it is freed before the hook gets the label.
  std::string label = window->label;
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  std::unique_ptr<Window> owned = std::move(it->second);
  windows_.erase(it);
  let_go(std::move(owned));
  // Called last, when the label is free again, so the hook may open a window with the same label.
  if (hooks_.destroyed) hooks_.destroyed(label);
}

void GtkShell::forget_destroyed(GtkWidget* widget) {
  // Matches the view as well as the window, since either can be destroyed alone from outside.
  auto it = std::find_if(windows_.begin(), windows_.end(), [widget](const auto& entry) {
    return entry.second->window == widget || GTK_WIDGET(entry.second->view) == widget;
  });
  if (it == windows_.end()) {
    // A spare destroyed from outside is only let go.
    auto spare = std::find_if(spares_.begin(), spares_.end(), [widget](const Spare& s) {
      return s.window->window == widget || GTK_WIDGET(s.window->view) == widget;
    });
    if (spare == spares_.end()) return;  // destroy_window took it out before destroying it
    std::unique_ptr<Window> w = std::move(spare->window);
    spares_.erase(spare);
    let_go(std::move(w), widget);
    return;
  }
  // Copied before the entry that holds it is erased.
  const std::string label = it->first;
  std::unique_ptr<Window> owned = std::move(it->second);
  windows_.erase(it);
  let_go(std::move(owned), widget);
  if (hooks_.destroyed) hooks_.destroyed(label);
  // The main window lives as long as the program; destroyed by someone else,
  // the program ends the way "Quit" ends it, stopping what runs.
  if (label == window_label(WindowKindId::Main, "") && !exiting_) {
    std::cerr << "Velmaro: the main window was destroyed from outside; exiting\n";
    // request_exit only posts, so the remaining windows are destroyed after this signal handler
    // has returned.
    request_exit(0);
  }
}

Result<void> GtkShell::show_window(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  gtk_widget_show(w->window);
  return {};
}

// The page keeps running while its window is hidden, and show_window brings the same page back.
Result<void> GtkShell::hide_window(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  gtk_widget_hide(w->window);
  return {};
}

// Success means that the label was known. The close_requested hook may still have kept the window
// open.
Result<void> GtkShell::close_window(std::string_view label) {
  if (!find(label)) return no_window(label);
  request_close(std::string(label));
  return {};
}

Result<void> GtkShell::focus_window(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  gtk_window_present(GTK_WINDOW(w->window));
  return {};
}

Result<void> GtkShell::unminimize_window(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  gtk_window_deiconify(GTK_WINDOW(w->window));
  return {};
}

Result<void> GtkShell::minimize_window(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  gtk_window_iconify(GTK_WINDOW(w->window));
  return {};
}

// Called from several signals that can report the same change, so it compares with the last state
// and tells the hook only about a difference. A minimised window counts as not shown although GTK
// still has it visible.
void GtkShell::note_shown(Window& w) {
  const bool shown = gtk_widget_get_mapped(w.window) && gtk_widget_get_visible(w.window) && !w.minimized;
  if (shown == w.shown) return;
  w.shown = shown;
  if (hooks_.shown_changed) hooks_.shown_changed(w.label, shown);
}

Result<bool> GtkShell::is_window_visible(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  // Reads GTK's visible flag only, so a minimised window still counts as visible here, unlike in
  // note_shown.
  return static_cast<bool>(gtk_widget_get_visible(w->window));
}

Result<void> GtkShell::set_always_on_top(std::string_view label, bool on_top) {
  Window* w = find(label);
  if (!w) return no_window(label);
  gtk_window_set_keep_above(GTK_WINDOW(w->window), on_top);
  // Recorded at once, so that a question right after gets the new value; the next window-state
  // event replaces it with what the window manager did.
  w->on_top = on_top;
  return {};
}

Result<bool> GtkShell::is_always_on_top(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  return w->on_top;
}

Result<void> GtkShell::set_window_size(std::string_view label, double width, double height) {
  Window* w = find(label);
  if (!w) return no_window(label);
  // Written as a negated test so that NaN is refused too, since every comparison with it is false.
  // The upper bound keeps the rounded values within an int.
  if (!(width >= 1 && height >= 1 && width < 1e6 && height < 1e6)) return AppError::shell("invalid window size");
  const int wi = static_cast<int>(std::lround(width)), hi = static_cast<int>(std::lround(height));
  // The limits must move before the resize, because GTK would otherwise hold the window to its old
  // fixed size.
  if (w->fixed_size) {
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = wi;
    fixed.min_height = fixed.max_height = hi;
    gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &fixed,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  gtk_window_resize(GTK_WINDOW(w->window), wi, hi);
  return {};
}

Result<void> GtkShell::set_window_position(std::string_view label, int x, int y) {
  Window* w = find(label);
  if (!w) return no_window(label);
  // Takes device pixels, while set_window_size takes logical ones. At a scale of 2 the position
  // 400, 300 is passed on as 200, 150.
  int scale = std::max(gtk_widget_get_scale_factor(w->window), 1);
  gtk_window_move(GTK_WINDOW(w->window), x / scale, y / scale);
  return {};
}

Result<WindowRect> GtkShell::window_rect(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  // A window that was never shown may have no GdkWindow yet, and so no frame to measure.
  if (!gdk) return AppError::shell("window " + std::string(label) + " is not realised");
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  int scale = std::max(gtk_widget_get_scale_factor(w->window), 1);
  // The frame includes the window manager's decorations and is measured in logical pixels. At a
  // scale of 2 a frame of 800 by 600 at 100, 50 is returned as 1600 by 1200 at 200, 100, the units
  // that set_window_position takes.
  return WindowRect{frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
}

Result<double> GtkShell::scale_factor(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  return static_cast<double>(gtk_widget_get_scale_factor(w->window));
}

Result<std::uint64_t> GtkShell::native_handle(std::string_view label) {
  Window* w = find(label);
  if (!w) return no_window(label);
  // Creates the X window if there is none yet, so a handle can be had before the window is shown.
  // On a display other than X11 there is no id, and an error is returned.
  gtk_widget_realize(w->window);
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return AppError::shell("window " + std::string(label) + " has no X11 window");
  return static_cast<std::uint64_t>(gdk_x11_window_get_xid(gdk));
}

// ---------------------------------------------------------------------------
// Events to pages

void GtkShell::emit_all(std::string_view event, std::string payload_json) {
  // The strings are copied into the closure, since the views may be gone when it runs. Events
  // posted by one thread are handed to the pages in that order.
  post([this, e = std::string(event), p = std::move(payload_json)] { deliver(std::nullopt, e, p); });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  post([this, l = std::string(label), e = std::string(event), p = std::move(payload_json)] { deliver(l, e, p); });
}

void GtkShell::deliver(const std::optional<std::string>& label, const std::string& event, const std::string& payload) {
  auto send = [&](Window& w) {
    // An event sent before the page has asked for it is dropped, not kept for later.
    if (!w.bridge || !w.bridge->listened.count(event)) return;
    const char* page = webkit_web_view_get_uri(w.view);
    // Payloads go to the application's own pages only; a toolbar still on its blank page gets
    // none.
    if (!page || !is_app_uri(page)) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    // payload reaches the page as a string argument and is not pasted into the script, so its
    // contents cannot change the code that runs.
    call_page_function(w.view, "window.__velmaroShellReceive(event, payload);", args);
  };
  if (label) {
    if (Window* w = find(*label)) send(*w);
    return;
  }
  for (auto& [l, w] : windows_) send(*w);
}

// ---------------------------------------------------------------------------
// Messages from pages

void GtkShell::on_message(Bridge& bridge, const std::string& text, std::function<void(bool, std::string)> answer) {
  // Read with the program's JSON reader: its nesting limit keeps a page's
  // deeply nested value from the recursive copies and writes below.
  auto parsed = velmaro::json::from_text<json>(text);
  if (!parsed) {
    answer(false, json_text("The shell received a message it cannot read"));
    return;
  }
  json message = std::move(parsed).value();
  if (!message.is_object()) {
    answer(false, json_text("The shell received a message it cannot read"));
    return;
  }
  const std::string kind = message.value("kind", "");
  if (kind == "invoke") {
    if (!message.contains("cmd") || !message["cmd"].is_string()) {
      answer(false, json_text("invoke needs a command name"));
      return;
    }
    std::string cmd = message["cmd"].get<std::string>();
    // The arguments travel as JSON text inside the message and are passed to the command hook
    // unparsed; when they are absent or not a string, the command gets "{}".
    std::string args = message.contains("args") && message["args"].is_string() ? message["args"].get<std::string>()
                                                                              : std::string("{}");
    if (!hooks_.command) {
      answer(false, json_text("Command " + cmd + " not found"));
      return;
    }
    if (startup_trace_enabled()) {
      trace_startup(bridge.label + " asks " + cmd);
      // Wraps the answer to note the time of the reply as well. The inner answer is captured by
      // value, because the variable itself is being replaced.
      answer = [answer, what = bridge.label + " answered " + cmd](bool ok, std::string value) {
        trace_startup(what);
        answer(ok, std::move(value));
      };
    }
    CommandRequest request{bridge.label, std::move(cmd), std::move(args),
                           ReplyChannel([answer](bool ok, std::string value) { answer(ok, std::move(value)); })};
    // The hook may answer from another thread and after this call has returned. If it drops the
    // reply channel without answering, the PendingReply tells the page so.
    hooks_.command(std::move(request));
    return;
  }
  // Commands have been dealt with above, so this limit covers listening and shell operations
  // alone.
  if ((kind == "listen" || kind == "shell") && !may_use_shell_services(bridge.label, options_.automation)) {
    answer(false, json_text("The window " + bridge.label + " may not use the shell's services"));
    return;
  }
  if (kind == "listen") {
    if (!message.contains("event") || !message["event"].is_string()) {
      answer(false, json_text("listen needs an event name"));
      return;
    }
    std::string event = message["event"].get<std::string>();
    bridge.listened.insert(event);
    // Queued before the hook is told, so the page's listen call is answered ahead of events that
    // the hook emits in response.
    answer(true, "null");
    if (hooks_.listening) hooks_.listening(bridge.label, event);
    return;
  }
  if (kind == "shell") {
    std::string op = message.value("op", "");
    std::string args = message.contains("args") ? json_text(message["args"]) : "null";
    on_shell_op(bridge, op, args, std::move(answer));
    return;
  }
  answer(false, json_text("The shell received a message it cannot read"));
}

void GtkShell::on_shell_op(Bridge& bridge, const std::string& op, const std::string& args_json,
                           std::function<void(bool, std::string)> answer) {
  // Parsing without exceptions gives a discarded value for bad text; it is neither an object nor a
  // boolean, so the type checks below deal with it.
  json args = json::parse(args_json, nullptr, false);
  const std::string label = bridge.label;
  Window* w = find(label);
  // Captures answer by reference and must be used before this function returns. The dialog
  // callbacks, which run later, copy answer instead.
  auto fail = [&](const std::string& text) { answer(false, json_text(text)); };

  if (op == "appVersion") {
    answer(true, json_text(VELMARO_VERSION));
    return;
  }
  if (op == "openFileDialog" || op == "saveFileDialog") {
    FileDialogOptions dialog;
    // The page's own window becomes the parent; the dialog is not modal if that window is no
    // longer open.
    dialog.parent_label = label;
    if (args.is_object()) {
      if (args.contains("title") && args["title"].is_string()) dialog.title = args["title"].get<std::string>();
      if (args.contains("defaultPath") && args["defaultPath"].is_string())
        dialog.default_path = args["defaultPath"].get<std::string>();
      dialog.multiple = args.value("multiple", false) == true;
      dialog.directory = args.value("directory", false) == true;
      if (args.contains("filters") && args["filters"].is_array()) {
        for (const auto& f : args["filters"]) {
          // Entries of the wrong type are skipped instead of failing the dialog, so a malformed
          // filter costs only itself.
          if (!f.is_object()) continue;
          FileFilter filter;
          if (f.contains("name") && f["name"].is_string()) filter.name = f["name"].get<std::string>();
          if (f.contains("extensions") && f["extensions"].is_array())
            for (const auto& e : f["extensions"])
              if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
          dialog.filters.push_back(std::move(filter));
        }
      }
    }
    if (op == "openFileDialog") {
      bool multiple = dialog.multiple;
      pick_files(dialog, [answer, multiple](std::vector<std::string> paths) {
        // A cancelled dialog is a successful answer with null. With multiple set the page gets an
        // array even for one file, otherwise a single string.
        if (paths.empty()) return answer(true, "null");
        if (multiple) return answer(true, json_text(json(paths)));
        answer(true, json_text(json(paths.front())));
      });
    } else {
      pick_save_path(dialog, [answer](std::optional<std::string> path) {
        answer(true, path ? json_text(json(*path)) : std::string("null"));
      });
    }
    return;
  }
  // The operations above work without a window; those below use w and need this check.
  if (!w) return fail("This page has no window");
  GtkWindow* window = GTK_WINDOW(w->window);
  int scale = std::max(gtk_widget_get_scale_factor(w->window), 1);
  if (op == "scaleFactor") return answer(true, json_text(json(static_cast<double>(scale))));
  if (op == "innerSize") {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    // Returned in device pixels: 800 by 600 at a scale of 2 gives 1600 by 1200. setSize takes
    // logical pixels, so a size read here has to be divided by the scale before it is set again.
    return answer(true, json_text(json{{"width", width * scale}, {"height", height * scale}}));
  }
  if (op == "setSize" || op == "setMinSize") {
    if (!args.is_object() || !args.contains("width") || !args.contains("height") || !args["width"].is_number() ||
        !args["height"].is_number())
      return fail(op + " needs {width, height}");
    double width = args["width"].get<double>(), height = args["height"].get<double>();
    // Zero passes here because it is a valid minimum. For setSize, set_window_size then refuses
    // anything below 1.
    if (!(width >= 0 && height >= 0 && width < 1e6 && height < 1e6)) return fail(op + " needs a valid size");
    if (op == "setSize") {
      auto done = set_window_size(label, width, height);
      if (!done) return fail(done.error().display());
    } else if (!w->fixed_size) {  // a fixed window keeps its size
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(std::lround(width));
      hints.min_height = static_cast<int>(std::lround(height));
      gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    return answer(true, "null");
  }
  if (op == "isFullscreen") return answer(true, w->fullscreen ? "true" : "false");
  if (op == "setFullscreen") {
    if (!args.is_boolean()) return fail("setFullscreen needs true or false");
    if (args.get<bool>())
      gtk_window_fullscreen(window);
    else
      gtk_window_unfullscreen(window);
    // Set at once so that an isFullscreen right after agrees; the window-state event corrects it
    // if the window manager decides otherwise.
    w->fullscreen = args.get<bool>();
    return answer(true, "null");
  }
  if (op == "close") {
    answer(true, "null");
    // Queued behind the answer, so the page gets its reply before its window goes, and the Bridge
    // is not freed while this call is still using it.
    post([this, label] { request_close(label); });
    return;
  }
  fail("Unknown shell operation " + op);
}

// ---------------------------------------------------------------------------
// Navigation: the views stay on our pages

void GtkShell::attach_navigation_guard(WebKitWebView* view) {
  g_signal_connect(
      view, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer data) -> gboolean {
        auto* self = static_cast<GtkShell*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
          auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
          // Nothing is downloaded into the program.
          if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }
          return FALSE;
        }
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const std::string uri = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
        const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // A request for a new window is never loaded in the view, even for a page of the
        // application; windows are opened through open_window.
        if (!new_window && is_app_uri(uri)) {
          webkit_policy_decision_use(decision);
          return TRUE;
        }
        if (!new_window && (uri == "about:blank" || uri == "about:srcdoc")) {
          webkit_policy_decision_use(decision);
          return TRUE;
        }
        // A left click on a link that would open a new window (target _blank, or
        // Ctrl/Shift held), without Meta or Alt, goes to the system opener.
        const guint modifiers = webkit_navigation_action_get_modifiers(action);
        const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        // Button 0 means that no mouse button was involved, so a link followed from the keyboard
        // is treated like a left click.
        const bool left = webkit_navigation_action_get_mouse_button(action) <= 1;
        const bool wants_window = new_window || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
        const bool meta_or_alt = modifiers & (GDK_META_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
        // The scheme is checked before open_url, which would refuse others anyway; the navigation
        // itself is then ignored whether or not the opener succeeded.
        if (link && left && wants_window && !meta_or_alt && opener_scheme(uri)) {
          (void)self->open_url(uri);
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }),
      this);
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     // Without a widget WebKit creates no window for the page's request.
                     return nullptr;
                   }),
                   nullptr);
}

// ---------------------------------------------------------------------------
// Files dropped on a view reach the page as paths.

void GtkShell::attach_drag_drop(Window& w) {
  auto send = [](GtkShell* self, const std::string& label, const char* type, const std::vector<std::string>& paths) {
    Window* win = self->find(label);
    if (!win) return;
    const char* page = webkit_web_view_get_uri(win->view);
    if (!page || !is_app_uri(page)) return;
    // The paths travel as JSON text: WebKit passes no arrays as arguments.
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "type", g_variant_new_string(type));
    g_variant_builder_add(&args, "{sv}", "paths", g_variant_new_string(json_text(paths).c_str()));
    call_page_function(win->view, "window.__velmaroShellDrag(type, JSON.parse(paths));", args);
  };
  struct Ctx {
    GtkShell* self;
    std::string label;
    decltype(send) fn;
  };
  auto* ctx = new Ctx{this, w.label, send};
  // The view owns this object and frees it when it is itself freed, so the handlers connected to
  // the view can use it without a check.
  g_object_set_data_full(G_OBJECT(w.view), "velmaro-drag", ctx, [](gpointer p) { delete static_cast<Ctx*>(p); });

  g_signal_connect(w.view, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) -> gboolean {
                     auto* c = static_cast<Ctx*>(data);
                     Window* win = c->self->find(c->label);
                     if (!win) return FALSE;
                     if (!win->dragging) {
                       // Paths stay stored when a drag leaves without a drop, so each new drag
                       // starts by clearing them; they would otherwise be delivered with the next
                       // one.
                       win->drag_paths.clear();
                       win->drop_waits_for_data = false;
                     }
                     c->fn(c->self, c->label, win->dragging ? "over" : "enter", {});
                     win->dragging = true;
                     // FALSE in these handlers lets WebKit's own drag handling run as well, and
                     // that is what requests the data.
                     return FALSE;
                   }),
                   ctx);
  g_signal_connect(w.view, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
                     auto* c = static_cast<Ctx*>(data);
                     Window* win = c->self->find(c->label);
                     if (!win || !win->dragging) return;
                     // GTK 3 also emits "drag-leave" just before "drag-drop", so the page sees
                     // "leave" and then "drop". For the same reason drag_paths must not be cleared
                     // here.
                     win->dragging = false;
                     c->fn(c->self, c->label, "leave", {});
                   }),
                   ctx);
  g_signal_connect(w.view, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
                                  gpointer data) {
                     auto* c = static_cast<Ctx*>(data);
                     Window* win = c->self->find(c->label);
                     if (!win) return;
                     std::vector<std::string> paths;
                     if (gchar** uris = gtk_selection_data_get_uris(selection)) {
                       for (gchar** u = uris; *u; ++u) {
                         // Addresses that are not local files have no file name and are left out.
                         // If nothing remains, as when text or a web link is dragged, no "drop" is
                         // sent.
                         if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
                           paths.emplace_back(file);
                           g_free(file);
                         }
                       }
                       g_strfreev(uris);
                     }
                     if (paths.empty()) return;
                     win->drag_paths = std::move(paths);
                     if (!win->drop_waits_for_data) return;
                     win->drop_waits_for_data = false;
                     win->dragging = false;
                     // The exchange leaves the stored list empty, so the same files are not sent a
                     // second time.
                     c->fn(c->self, c->label, "drop", std::exchange(win->drag_paths, {}));
                   }),
                   ctx);
  // Runs before WebKit's own handler, which still takes the drop for the page.
  g_signal_connect(w.view, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) -> gboolean {
                     auto* c = static_cast<Ctx*>(data);
                     Window* win = c->self->find(c->label);
                     if (!win) return FALSE;
                     win->dragging = false;
                     if (win->drag_paths.empty()) {
                       win->drop_waits_for_data = true;
                     } else {
                       c->fn(c->self, c->label, "drop", std::exchange(win->drag_paths, {}));
                     }
                     return FALSE;
                   }),
                   ctx);
}

// ---------------------------------------------------------------------------
// Desktop services

// The opener takes web, mail and telephone addresses only.
Result<void> GtkShell::open_url(std::string_view url) {
  // Checked here as well as in the navigation guard, because other callers can reach this method
  // directly.
  if (!opener_scheme(url)) return AppError::shell("The opener does not open " + std::string(url));
  return options_.open_url(url);
}

Result<void> GtkShell::reveal_path(std::string_view path) { return reveal_in_file_manager(path); }

Result<std::optional<std::string>> GtkShell::clipboard_text() { return read_clipboard_text(); }

Result<void> GtkShell::set_clipboard_text(std::string_view text) { return write_clipboard_text(text); }

Result<void> GtkShell::set_clipboard_image(const RgbaImage& image) { return write_clipboard_image(image); }

void GtkShell::notify(std::string_view title, std::string_view body) {
  // Copies the text, as the views may be gone when the queue runs the closure. Through post it may
  // be called from any thread.
  post([t = std::string(title), b = std::string(body)] { send_notification(t, b); });
}

bool GtkShell::create_tray() {
  // Asking again while a tray exists succeeds without making a second one. After a failure tray_
  // is null and the next call tries anew.
  if (tray_) return true;
  tray_ = make_tray(
      [this](std::string_view id) {
        if (hooks_.tray_menu) hooks_.tray_menu(id);
      },
      options_.web_cache_dir);
  return tray_ != nullptr;
}

// False when no tray was made, and also when tray_shown reports that it is not showing.
bool GtkShell::tray_available() { return tray_ && tray_shown(tray_, options_.system_tray_exists); }

std::optional<std::filesystem::path> GtkShell::write_icon_file(const std::filesystem::path& dir) {
  auto png = shell_resource("velmaro.png");
  if (!png) return std::nullopt;
  std::error_code ec;
  // The error is not looked at here: if the folder could not be made, opening the file in it fails
  // and gives nullopt.
  std::filesystem::create_directories(dir, ec);
  auto file = dir / "velmaro.png";
  // The one safe open: a link planted at the icon's name is not followed.
  auto fd = platform::open_private_file(file, platform::PrivateOpen::Replace);
  if (!fd) return std::nullopt;
  const bool written = platform::write_all(*fd, std::string_view(png->data(), png->size()));
  // close stands first so that it runs even after a failed write and the descriptor is not leaked.
  // Its result counts too, since some write errors are reported only on closing.
  if (::close(*fd) != 0 || !written) return std::nullopt;
  return file;
}

}  // namespace velmaro::shell
