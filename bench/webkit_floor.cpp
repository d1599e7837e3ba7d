// The floor under the program's start-up: a bare GTK window with one
// WebKitWebView, its own web context and a custom scheme serving a one-line
// page, as the program loads its own. Prints the milliseconds from the process
// start to the page's first contentful paint, then ends.
//
// With --automation it is driven like the program under WebKitWebDriver
// (automation allowed, the session given this view) and stays up until the
// driver ends it: bench/startup_bench.sh launches it that way, beside the
// program, and reads its first paint from the page as it reads the program's.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

double clock_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The process start as an epoch time, from the kernel's start time.
double start_epoch_ms() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const double started = std::strtod(field.c_str(), nullptr) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return clock_ms(CLOCK_REALTIME) - (clock_ms(CLOCK_BOOTTIME) - started);
}

constexpr const char* kPage = R"(<!doctype html><html><body><p>Loading</p><script>
const report = () => {
  const e = performance.getEntriesByType("paint").find((x) => x.name === "first-contentful-paint");
  if (e) window.webkit.messageHandlers.floor.postMessage(String(performance.timeOrigin + e.startTime));
  else setTimeout(report, 5);
};
report();
</script></body></html>)";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, -1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, -1, "text/html");
  g_object_unref(stream);
}

double process_start = 0;
bool automation = false;

}  // namespace

int main(int argc, char** argv) {
  process_start = start_epoch_ms();
  for (int i = 1; i < argc; ++i) automation = automation || std::string(argv[i]) == "--automation";
  gtk_init(&argc, &argv);
  const char* data = g_get_user_data_dir();
  const char* cache = g_get_user_cache_dir();
  std::string data_dir = std::string(data) + "/webkit-floor", cache_dir = std::string(cache) + "/webkit-floor";
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                           data_dir.c_str(), "base-cache-directory",
                                                           cache_dir.c_str(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  g_signal_connect(content, "script-message-received::floor",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                     char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                     std::printf("%.0f\n", std::strtod(text, nullptr) - process_start);
                     std::fflush(stdout);
                     g_free(text);
                     if (!automation) gtk_main_quit();
                   }),
                   nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                            "is-controlled-by-automation", automation, nullptr));
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "webkit-floor");
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) -> WebKitWebView* {
                                          return WEBKIT_WEB_VIEW(v);
                                        }),
                                        data);
                     }),
                     view);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) { gtk_main_quit(); }), nullptr);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "floor://page/index.html");
  gtk_widget_show_all(window);
  // A page that never paints ends the run without a figure (driven, the driver ends it).
  if (!automation) {
    g_timeout_add_seconds(20, +[](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(content);
  g_object_unref(context);
  return 0;
}
