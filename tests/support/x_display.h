/*
 * Starts Xvfb and, on request, openbox as child processes and points this process's DISPLAY at the
 * new server. The constructor works in a fixed order: the server reports its display number
 * through a pipe, the environment is changed, then the window manager is spawned and polled over a
 * short-lived X connection. A step that fails returns early with ok() still false, and the
 * destructor ends the children that did start.
 */
#pragma once

// A display of the test's own: Xvfb on a free display number, with openbox as
// its window manager, DISPLAY pointing at it for the rest of the process.
// Header only, for tests that link the X11 layer.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmaro::testing {

class XServerWithWm {
 public:
  explicit XServerWithWm(bool window_manager = true) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd_text = std::to_string(fds[1]);
    // Xvfb inherits the write end and gets its number as text. The parent must close its own copy
    // before reading, or the read would block instead of meeting end of file when Xvfb dies early.
    xvfb_ = spawn({"Xvfb", "-displayfd", fd_text, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
                  fds[0]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SESSION_MANAGER");
    if (window_manager) {
      wm_ = spawn({"openbox", "--sm-disable"}, -1);
      if (!wait_for_wm()) return;
    }
    ok_ = true;
  }
  ~XServerWithWm() {
    // The window manager goes first, while its server still runs.
    for (pid_t pid : {wm_, xvfb_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  XServerWithWm(const XServerWithWm&) = delete;
  XServerWithWm& operator=(const XServerWithWm&) = delete;

  bool ok() const { return ok_; }
  const std::string& display() const { return display_; }

 private:
  static pid_t spawn(const std::vector<std::string>& argv, int close_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (close_fd >= 0) posix_spawn_file_actions_addclose(&actions, close_fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // `environ` is read at the call, so openbox gets the DISPLAY set just before.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  // Until the window manager names itself on the root window.
  bool wait_for_wm() {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool found = false;
    // 500 rounds of 10 ms give about five seconds.
    for (int i = 0; i < 500 && !found; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      // A missing property also returns Success, with n at 0, so n must be checked too.
      if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                             &data) == Success &&
          n == 1)
        found = true;
      if (data) XFree(data);
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(d);
    return found;
  }

  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
  std::string display_;
  bool ok_ = false;
};

}  // namespace velmaro::testing
