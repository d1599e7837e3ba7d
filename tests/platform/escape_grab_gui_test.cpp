// The Escape watch sees Escape pressed with every modifier combination that
// scrcpy's shortcut can be held with, with and without the lock keys.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x11/x11_window_system.h"

// Last: Xlib defines macros (None, Status) that clash with the headers above.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/x_display.h"

namespace velmaro::x11 {
namespace {

using namespace std::chrono_literals;

// XTest presses on a connection of the test's own.
class Keyboard {
 public:
  Keyboard() : d_(XOpenDisplay(nullptr)) {}
  ~Keyboard() {
    if (d_) XCloseDisplay(d_);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  bool ok() const { return d_ != nullptr; }

  // The held keys go down in order, then Escape is pressed and released, then
  // the held keys come up.
  void escape_with(const std::vector<KeySym>& held) {
    for (KeySym k : held) XTestFakeKeyEvent(d_, code(k), True, CurrentTime);
    XTestFakeKeyEvent(d_, code(XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(d_, code(XK_Escape), False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(d_, code(*it), False, CurrentTime);
    XSync(d_, False);
  }
  // A lock key pressed once toggles its lock.
  void tap(KeySym key) {
    XTestFakeKeyEvent(d_, code(key), True, CurrentTime);
    XTestFakeKeyEvent(d_, code(key), False, CurrentTime);
    XSync(d_, False);
  }
  unsigned int locks() {
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rx, &ry, &x, &y, &mask);
    return mask & (LockMask | Mod2Mask);
  }

 private:
  KeyCode code(KeySym k) { return XKeysymToKeycode(d_, k); }
  Display* d_;
};

bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(EscapeGrab, EveryModifierCombinationOfEscapeReachesTheJudge) {
  // No window manager: it would keep Alt+Escape for itself.
  testing::XServerWithWm server(false);
  ASSERT_TRUE(server.ok()) << "Xvfb could not be started";
  auto opened = open_window_system();
  ASSERT_TRUE(opened) << opened.error().display();
  std::atomic<int> judged{0};
  ASSERT_TRUE((*opened)->watch_escape([&](const EscapePress&) {
    ++judged;
    return EscapeAnswer{};  // passed on
  }));
  Keyboard keys;
  ASSERT_TRUE(keys.ok());

  const KeySym held[] = {XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Super_L};
  struct Lock {
    const char* name;
    std::vector<KeySym> taps;
    unsigned int mask;
  };
  const Lock locks[] = {{"no lock", {}, 0u},
                        {"Caps Lock", {XK_Caps_Lock}, LockMask},
                        {"Num Lock", {XK_Num_Lock}, Mod2Mask},
                        {"both locks", {XK_Caps_Lock, XK_Num_Lock}, LockMask | Mod2Mask}};
  for (const Lock& lock : locks) {
    for (KeySym k : lock.taps) keys.tap(k);
    ASSERT_EQ(keys.locks(), lock.mask) << lock.name;
    for (unsigned int set = 0; set < 16; ++set) {
      std::vector<KeySym> down;
      std::string name = lock.name;
      for (unsigned int i = 0; i < 4; ++i) {
        if (set & (1u << i)) {
          down.push_back(held[i]);
          name += std::string("+") + XKeysymToString(held[i]);
        }
      }
      const int before = judged.load();
      keys.escape_with(down);
      EXPECT_TRUE(wait_for([&] { return judged.load() == before + 1; })) << name;
    }
    for (KeySym k : lock.taps) keys.tap(k);  // off again
  }
  // A key that is not Escape never reaches it.
  const int before = judged.load();
  keys.tap(XK_a);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(judged.load(), before);
}

}  // namespace
}  // namespace velmaro::x11
