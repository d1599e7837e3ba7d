#include <iostream>
#include <memory>

#include "platform/x11/x11_window_system.h"
#include "shell/run_app.h"

int main(int argc, char** argv) {
  // Before any Xlib call: the toolbar watchers and the Escape watch use Xlib
  // from threads of their own.
  velmaro::x11::init_threads();
  return velmaro::shell::run_app(argc, argv, []() -> std::shared_ptr<velmaro::WindowSystem> {
    auto opened = velmaro::x11::open_window_system();
    if (!opened) {
      std::cerr << "Velmaro: no window system: " << opened.error().display() << "\n";
      return nullptr;
    }
    return std::move(opened).value();
  });
}
