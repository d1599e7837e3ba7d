// The velmaro scheme: pages of the embedded web application, served from the
// GResource compiled from web/dist.

#include <cstring>
#include <string>

#include "shell/gtk_shell.h"
#include "shell/shell_internal.h"

extern "C" {
GResource* velmaro_shell_get_resource(void);
GResource* velmaro_web_get_resource(void);
}

namespace velmaro::shell {
namespace {

constexpr const char* kShellPrefix = "/com/kestranelabs/velmaro/shell/";
constexpr const char* kWebPrefix = "/com/kestranelabs/velmaro/web/";

// The extension is what follows the last dot, so "assets/app.min.js" gives "js". A name without a
// dot, or with a dot only in a folder name ("v1.2/readme" gives "2/readme"), matches no entry and
// falls through to application/octet-stream. The comparison is case-sensitive: "logo.PNG" is not
// found either. The returned views point at string literals and stay valid after the call.
std::string_view content_type(std::string_view path) {
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  struct Type {
    std::string_view ext, mime;
  };
  static constexpr Type types[] = {
      {"html", "text/html; charset=utf-8"},  {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},          {"map", "application/json"},
      {"svg", "image/svg+xml"},              {"png", "image/png"},
      {"jpg", "image/jpeg"},                 {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},                {"gif", "image/gif"},
      {"ico", "image/x-icon"},               {"woff2", "font/woff2"},
      {"woff", "font/woff"},                 {"ttf", "font/ttf"},
      {"otf", "font/otf"},                   {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
  };
  for (const auto& t : types)
    if (t.ext == ext) return t.mime;
  return "application/octet-stream";
}

// Ends the request with an error in place of a response. WebKit takes its own copy of the error,
// so it is freed here.
void finish_not_found(WebKitURISchemeRequest* request, const std::string& what) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", what.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// velmaro://app/<path>: the path names a file of the application; ".." and
// the like cannot reach anything, since names are looked up in the resource.
void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed || g_strcmp0(g_uri_get_host(parsed), "app") != 0) {
    if (parsed) g_uri_unref(parsed);
    finish_not_found(request, uri);
    return;
  }
  std::string path = g_uri_get_path(parsed);
  g_uri_unref(parsed);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  // A lookup needs the complete resource name and there is no directory listing, so a folder's
  // name is answered as not found like a missing file.
  GBytes* bytes = g_resource_lookup_data(velmaro_web_get_resource(), (kWebPrefix + path).c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) {
    finish_not_found(request, path);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type(path)).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request keeps what it still needs of the response, and the stream holds its own reference
  // to the bytes, so the three local references can go before the page has read anything.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// Copies the data by its size, not up to a NUL, so binary resources such as the PNG icon arrive
// whole. nullopt means that no resource has this name.
std::optional<std::string> shell_resource(std::string_view name) {
  GBytes* bytes = g_resource_lookup_data(velmaro_shell_get_resource(), (kShellPrefix + std::string(name)).c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data, size);
  g_bytes_unref(bytes);
  return out;
}

// A plain prefix test: substr clamps to the length of a shorter uri, which then compares unequal.
bool is_app_uri(std::string_view uri) { return uri.substr(0, kAppOrigin.size()) == kAppOrigin; }

// Turns a window's url into an address under kAppOrigin, or nullopt for an address elsewhere.
// "/settings.html#x" becomes the origin plus "settings.html#x", and "?tab=1" or an empty url gets
// "index.html" in front.
std::optional<std::string> app_page_uri(std::string_view url) {
  if (is_app_uri(url)) return std::string(url);
  // A scheme before any slash, question mark or fragment means another address.
  auto stop = url.find_first_of("/?#");
  auto colon = url.find(':');
  if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) return std::nullopt;
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  if (url.empty() || url.front() == '#' || url.front() == '?') return std::string(kAppOrigin) + "index.html" + std::string(url);
  return std::string(kAppOrigin) + std::string(url);
}

// The caller owns the returned context. Without a data_dir the default data manager is used and
// cache_dir has no effect.
WebKitWebContext* create_web_context(bool automation, const std::string& data_dir, const std::string& cache_dir) {
  WebKitWebsiteDataManager* data = nullptr;
  if (!data_dir.empty()) {
    data = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                    data_dir.c_str(), "base-cache-directory",
                                                    cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr));
  }
  WebKitWebContext* context =
      data ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
  if (data) g_object_unref(data);

  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme as secure and CORS-enabled lets the application's pages use web features
  // that engines keep for secure origins, and load their modules and fonts across origins by the
  // CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  return context;
}

}  // namespace velmaro::shell
