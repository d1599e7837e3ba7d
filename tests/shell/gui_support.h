#pragma once

// Helpers of the shell's display tests: running the GTK loop until something
// holds, scripts in a page, a fake notification service and a loopback page server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmaro::testing {

inline void init_gtk_once() {
  static bool ok = [] {
    int argc = 0;
    return gtk_init_check(&argc, nullptr) != FALSE;
  }();
  ASSERT_TRUE(ok) << "no display: run under xvfb-run";
}

// Runs the loop until `pred` holds or `limit` passes; returns whether it held.
inline bool spin_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void spin_for(std::chrono::milliseconds time) {
  auto end = std::chrono::steady_clock::now() + time;
  spin_until([&] { return std::chrono::steady_clock::now() > end; }, time + std::chrono::seconds(1));
}

// A left click at (x, y) of the widget's window, with the modifiers held, as
// the pointer would give it.
inline void click_at(GtkWidget* widget, double x, double y, GdkModifierType modifiers) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = FALSE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = ox + x;
    event->button.y_root = oy + y;
    event->button.button = 1;
    event->button.state = modifiers | (type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
    g_main_context_iteration(nullptr, FALSE);
  }
}

// Runs `body` as the body of an async function in the page and returns its
// value as JSON text, or "error: …" when it threw.
inline std::string run_js(WebKitWebView* view, const std::string& body) {
  struct Out {
    bool done = false;
    std::string text;
  } out;
  const std::string wrapped = "return JSON.stringify(await (async () => {" + body + "\n})());";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          if (jsc_value_is_undefined(value)) {
            o->text = "undefined";
          } else {
            char* s = jsc_value_to_string(value);
            o->text = s ? s : "";
            g_free(s);
          }
          g_object_unref(value);
        } else {
          o->text = std::string("error: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
        }
        o->done = true;
      },
      &out);
  if (!spin_until([&] { return out.done; })) return "error: timed out";
  return out.text;
}

// Waits until the view has finished loading a page whose address starts with `prefix`.
inline bool wait_loaded(WebKitWebView* view, const std::string& prefix = "velmaro://app/") {
  return spin_until([&] {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && std::string(uri).rfind(prefix, 0) == 0 && !webkit_web_view_is_loading(view);
  });
}

// org.freedesktop.Notifications on the session bus, counting Notify calls.
class FakeNotifications {
 public:
  FakeNotifications() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method></interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeNotifications*>(data);
          const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
          guint32 id = 0;
          g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, &id, &icon, &summary, &body, nullptr, nullptr, nullptr);
          {
            std::lock_guard lock(self->mutex_);
            self->seen_.push_back(std::string(summary) + ": " + body);
          }
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        },
        nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", info_->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
                                          [](GDBusConnection*, const gchar*, gpointer d) {
                                            static_cast<FakeNotifications*>(d)->owned_ = true;
                                          },
                                          nullptr, this, nullptr);
    spin_until([this] { return owned_.load(); }, std::chrono::seconds(5));
  }
  ~FakeNotifications() {
    if (owner_) g_bus_unown_name(owner_);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (info_) g_dbus_node_info_unref(info_);
    if (bus_) g_object_unref(bus_);
  }
  bool ready() const { return owned_; }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  std::atomic<bool> owned_{false};
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// A page server on 127.0.0.1 that answers every request with one small page
// and counts the requests.
class LoopbackPageServer {
 public:
  explicit LoopbackPageServer(std::string page) : page_(std::move(page)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n > 0) {
          ++requests_;
          std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(page_.size()) + "\r\n\r\n" + page_;
          ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        ::close(c);
      }
    });
  }
  ~LoopbackPageServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int requests() const { return requests_; }

 private:
  std::string page_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace velmaro::testing
