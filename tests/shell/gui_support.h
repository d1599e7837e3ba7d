#pragma once

// Helpers of the shell's display tests: running the GTK loop until something
// holds, scripts in a page, a fake notification service and a loopback page server.

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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

// A session bus of this test process alone, so that tests running side by
// side never compete for a bus name. Made before anything asks GIO for the bus.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return;
    char line[1024];
    if (std::fgets(line, sizeof line, out)) address_ = line;
    if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
    ::pclose(out);
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
    if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSessionBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  int pid_ = 0;
};

// A connection of its own to the test's session bus. Not GIO's shared one,
// and not ending the process when the bus goes (GIO's default raises SIGTERM).
inline GDBusConnection* open_session_connection() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

inline void init_gtk_once() {
  // One bus for the process, ended with it.
  static PrivateSessionBus bus;
  static bool ok = [] {
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // The shell under test uses GIO's shared connection: it must not end the
    // process when the bus goes away at exit.
    // (The reference is kept, so that GIO does not make a new one later.)
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
      g_dbus_connection_set_exit_on_close(shared, FALSE);
    int argc = 0;
    return gtk_init_check(&argc, nullptr) != FALSE;
  }();
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon could not be started";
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

// The window manager's close request, as a click on the close button gives it.
inline void request_close(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  gtk_main_do_event(event);
  gdk_event_free(event);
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

// One object of a fake desktop service under its well-known name, on a
// connection of its own to the test's session bus.
class FakeBusService {
 public:
  FakeBusService(const char* name, const char* path, const char* xml, const GDBusInterfaceVTable* vtable,
                 gpointer data)
      : bus_(open_session_connection()) {
    if (!bus_) return;
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    registration_ = g_dbus_connection_register_object(bus_, path, info_->interfaces[0], vtable, data, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_, name, G_BUS_NAME_OWNER_FLAGS_NONE,
                                          [](GDBusConnection*, const gchar*, gpointer d) {
                                            static_cast<FakeBusService*>(d)->owned_ = true;
                                          },
                                          nullptr, this, nullptr);
    spin_until([this] { return owned_.load(); }, std::chrono::seconds(5));
  }
  ~FakeBusService() {
    if (owner_) g_bus_unown_name(owner_);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (info_) g_dbus_node_info_unref(info_);
    if (bus_) g_object_unref(bus_);
  }
  FakeBusService(const FakeBusService&) = delete;
  FakeBusService& operator=(const FakeBusService&) = delete;
  bool ready() const { return owned_; }
  GDBusConnection* bus() const { return bus_; }

 private:
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  std::atomic<bool> owned_{false};
};

// org.freedesktop.Notifications, recording every Notify as "summary: body".
class FakeNotifications {
 public:
  bool ready() const { return service_.ready(); }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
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
  }
  static constexpr GDBusInterfaceVTable kVtable = {on_call, nullptr, nullptr, {}};
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
      "<arg type='u' direction='out'/></method></interface></node>";

  std::mutex mutex_;
  std::vector<std::string> seen_;
  FakeBusService service_{"org.freedesktop.Notifications", "/org/freedesktop/Notifications", kXml, &kVtable, this};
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

// org.kde.StatusNotifierWatcher with a host: what a desktop tray offers an
// indicator. Records the items that register.
class FakeTrayHost {
 public:
  struct Item {
    std::string bus_name;
    std::string path;
  };

  bool ready() const { return service_.ready(); }
  std::vector<Item> items() {
    std::lock_guard lock(mutex_);
    return items_;
  }
  GDBusConnection* bus() const { return service_.bus(); }

  // A method call that keeps the loop running meanwhile (the item may live in
  // this very process); null on failure.
  GVariant* call(const std::string& name, const std::string& path, const char* iface, const char* method,
                 GVariant* params) {
    struct Out {
      bool done = false;
      GVariant* reply = nullptr;
    } out;
    g_dbus_connection_call(
        bus(), name.c_str(), path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          o->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          o->done = true;
        },
        &out);
    spin_until([&] { return out.done; }, std::chrono::seconds(10));
    return out.reply;
  }

  // A property of a registered item, as text ("" when unreadable).
  std::string item_property(const Item& item, const char* name) {
    GVariant* reply = call(item.bus_name, item.path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return "";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string out;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
      out = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return out;
  }

  struct MenuEntry {
    int id = 0;
    std::string label;
    bool has_shortcut = false;
    bool enabled = true;
  };

  // The top level of an item's menu, in order.
  std::vector<MenuEntry> menu(const Item& item) {
    std::vector<MenuEntry> out;
    const std::string path = item_property(item, "Menu");
    if (path.empty()) return out;
    GVariant* reply = call(item.bus_name, path, "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!reply) return out;
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      MenuEntry entry;
      GVariant* props = nullptr;
      g_variant_get(child, "(i@a{sv}@av)", &entry.id, &props, nullptr);
      const char* label = nullptr;
      if (g_variant_lookup(props, "label", "&s", &label)) entry.label = label;
      entry.has_shortcut = g_variant_lookup_value(props, "shortcut", nullptr) != nullptr;
      gboolean enabled = TRUE;
      if (g_variant_lookup(props, "enabled", "b", &enabled)) entry.enabled = enabled;
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
      out.push_back(entry);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return out;
  }

  // Clicks a menu entry the way a tray host does.
  bool click(const Item& item, int id) {
    const std::string path = item_property(item, "Menu");
    GVariant* reply = call(item.bus_name, path, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
  }

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeTrayHost*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const char* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      Item item{sender, service};
      // The item may name its bus name or its object path.
      if (item.path.empty() || item.path[0] != '/') {
        item.bus_name = service;
        item.path = "/StatusNotifierItem";
      }
      std::lock_guard lock(self->mutex_);
      self->items_.push_back(item);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                          gpointer data) {
    auto* self = static_cast<FakeTrayHost*>(data);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    std::lock_guard lock(self->mutex_);
    for (const auto& i : self->items_) g_variant_builder_add(&list, "s", (i.bus_name + i.path).c_str());
    return g_variant_builder_end(&list);
  }
  static constexpr GDBusInterfaceVTable kVtable = {on_call, on_get, nullptr, {}};
  static constexpr const char* kXml =
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
      "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
      "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
      "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
      "<property name='ProtocolVersion' type='i' access='read'/>"
      "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
      "<signal name='StatusNotifierHostRegistered'/>"
      "</interface></node>";

  std::mutex mutex_;
  std::vector<Item> items_;
  FakeBusService service_{"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kXml, &kVtable, this};
};

}  // namespace velmaro::testing
