#pragma once

#include <filesystem>

// How WebKit's web processes paint the pages.

namespace velmaro::platform {

// True when `dri_dir` holds a render node ("renderD…") this process may open
// for reading and writing: the web processes reach the GPU through one.
bool gpu_render_node_usable(const std::filesystem::path& dri_dir = "/dev/dri");

// Without a render node the web processes' GPU painting runs on Mesa's
// software rasterizer from several painting threads at once, and under load
// that crashed a page's web process (a fault in swrast_dri.so on a Skia GPU
// worker thread). There Skia paints on the CPU instead, which is also what a
// software rasterizer amounts to. A value the user set is kept. Call before
// the first web view is made: the web processes inherit the environment.
void choose_web_painting(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace velmaro::platform
