// The tray icon docked in an XEmbed system tray (trayer), as on many X11
// panels without a StatusNotifier host: it must be there to see and click.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/gtk_shell.h"
#include "support/paths.h"
#include "gui_support.h"

// Last: Xlib defines macros (None, Status) that clash with the headers above.
#include "support/x_display.h"

namespace velmaro::shell {
namespace {

using testing::spin_until;

testing::XServerWithWm& x_server() {
  static testing::XServerWithWm server;
  return server;
}

// trayer on the test's display, `height` pixels high.
class Trayer {
 public:
  explicit Trayer(int height) {
    const std::string h = std::to_string(height);
    std::vector<std::string> argv = {"trayer", "--edge", "top", "--align", "right", "--height", h,
                                     "--widthtype", "request", "--SetDockType", "true", "--transparent", "false"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~Trayer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Trayer(const Trayer&) = delete;
  Trayer& operator=(const Trayer&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// What the test reads of the display, on a connection of its own.
class Probe {
 public:
  Probe() : d_(XOpenDisplay(nullptr)) {}
  ~Probe() {
    if (d_) XCloseDisplay(d_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool tray_owned() {
    const Atom selection = XInternAtom(d_, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d_))).c_str(), False);
    return XGetSelectionOwner(d_, selection) != 0;
  }

  // The docked icon: the one window below the tray's that carries _XEMBED_INFO.
  std::optional<::Window> docked_icon() { return find_embedded(DefaultRootWindow(d_), 0); }

  struct Size {
    int width = 0;
    int height = 0;
    bool viewable = false;
  };
  Size size_of(::Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d_, w, &a)) return {};
    return {a.width, a.height, a.map_state == IsViewable};
  }
  // The size of the window the icon is docked in (the tray's socket).
  Size parent_size(::Window w) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d_, w, &root, &parent, &children, &n)) return {};
    if (children) XFree(children);
    return size_of(parent);
  }

 private:
  std::optional<::Window> find_embedded(::Window w, int depth) {
    const Atom info = XInternAtom(d_, "_XEMBED_INFO", False);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d_, w, &root, &parent, &children, &n)) return std::nullopt;
    std::optional<::Window> found;
    for (unsigned int i = 0; i < n && !found; ++i) {
      // Docked: reparented below the tray's own window, not a top level.
      if (depth > 0) {
        int count = 0;
        Atom* props = XListProperties(d_, children[i], &count);
        for (int p = 0; p < count; ++p)
          if (props[p] == info) found = children[i];
        if (props) XFree(props);
      }
      if (!found) found = find_embedded(children[i], depth + 1);
    }
    if (children) XFree(children);
    return found;
  }

  Display* d_;
};

TEST(TrayXEmbed, TheIconDocksAsASquareAsHighAsTheTraysSlot) {
  ASSERT_TRUE(x_server().ok()) << "Xvfb with openbox could not be started";
  testing::init_gtk_once();
  for (int height : {26, 40}) {
    SCOPED_TRACE("tray height " + std::to_string(height));
    Trayer trayer(height);
    ASSERT_TRUE(trayer.started()) << "trayer could not be started";
    Probe probe;
    ASSERT_TRUE(spin_until([&] { return probe.tray_owned(); }, std::chrono::seconds(15)));

    testing::TempDir dir;
    GtkShellOptions options;
    options.web_data_dir = dir.path() / "data";
    options.web_cache_dir = dir.path() / "cache";
    // The bus has no StatusNotifier host: the icon goes to the XEmbed tray.
    auto shell = std::make_shared<GtkShell>(options);
    ASSERT_TRUE(shell->create_tray());

    std::optional<::Window> icon;
    Probe::Size size, slot;
    // Settled: docked, shown, and as wide as the tray's slot for it is high.
    const bool settled = spin_until(
        [&] {
          icon = probe.docked_icon();
          if (!icon) return false;
          size = probe.size_of(*icon);
          slot = probe.parent_size(*icon);
          return size.viewable && size.width == slot.height && size.height == slot.height;
        },
        std::chrono::seconds(15));
    ASSERT_TRUE(icon) << "the icon never docked";
    EXPECT_TRUE(settled) << "icon " << size.width << "x" << size.height << " in a slot " << slot.width << "x"
                         << slot.height;
    // trayer keeps a 1-pixel border around its slots.
    EXPECT_EQ(slot.height, height - 2);
    EXPECT_EQ(slot.width, slot.height);
    shell.reset();
    spin_until([&] { return !probe.docked_icon(); }, std::chrono::seconds(5));
  }
}

}  // namespace
}  // namespace velmaro::shell
