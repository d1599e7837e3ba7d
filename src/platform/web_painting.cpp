/*
 * Looks for a GPU render node and, finding none it can open, switches WebKit to CPU painting
 * through the environment.
 */
#include "platform/web_painting.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace velmaro::platform {

namespace fs = std::filesystem;

bool gpu_render_node_usable(const fs::path& dri_dir) {
  std::error_code ec;
  // A missing or unreadable folder sets `ec`, which ends the loop and gives false.
  for (fs::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("renderD", 0) == 0 && ::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

void choose_web_painting(const fs::path& dri_dir) {
  // Even an empty value counts as set.
  if (std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING")) return;
  if (!gpu_render_node_usable(dri_dir)) ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
}

}  // namespace velmaro::platform
