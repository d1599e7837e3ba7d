/*
 * Tests the side toolbars without a display: first the rules for placement, Escape handling and
 * rotation, then a toolbar manager working on a recording shell and window system. A typical
 * manager test puts a session into the shared table, calls sync to open its toolbar, then changes
 * the recorded mirror window or the table and waits for a watcher thread to react. Because
 * watchers run beside the test, shared tables are touched under their mutexes and later effects
 * are polled for.
 */
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "config/config_store.h"
#include "core/window_kinds.h"
#include "engine/engine_info.h"
#include "sessions/toolbars/fullscreen_escape.h"
#include "sessions/toolbars/mirror_actions.h"
#include "sessions/toolbars/toolbar_manager.h"
#include "sessions/toolbars/toolbar_placement.h"
#include "support/paths.h"
#include "support/recording_shell.h"
#include "support/recording_window_system.h"

namespace velmaro {
namespace {

using namespace std::chrono_literals;
using testing::RecordingShell;
using testing::RecordingWindowSystem;

// The toolbar goes to the right of the frame, flips left if it does not fit, and is then kept
// inside the work area. For the frame at 1500 the right side would end at 1500 + 400 + 36 = 1936,
// over 1920, so x becomes 1500 - 36 = 1464. With a frame from 0 to 1910 the flip gives -36, which
// is lifted to 0. The low frame's y of 900 is raised to 1040 - 520 = 520.
TEST(ToolbarGeometry, DocksBesideTheFrameWithinTheWorkArea) {
  const WindowRect work{0, 0, 1920, 1040};
  struct Case {
    const char* what;
    WindowRect frame;
    std::optional<WindowRect> work;
    double scale;
    // Unscaled, like the width of 36: a scale of 1.5 turns 36 by 520 into 54 by 780.
    double height;
    ToolbarGeometry want;
  } cases[] = {
      {"right edge, frame top", {100, 200, 400, 800}, work, 1, 520, {500, 200, 36, 520}},
      {"flips left at the work area's right edge", {1500, 100, 400, 800}, work, 1, 520, {1464, 100, 36, 520}},
      {"flipped but kept inside on the left", {0, 100, 1910, 800}, work, 1, 520, {0, 100, 36, 520}},
      {"frame above the work area", {100, -50, 400, 800}, WindowRect{0, 30, 1920, 1010}, 1, 520, {500, 30, 36, 520}},
      {"low frame lifted to fit", {100, 900, 400, 100}, work, 1, 520, {500, 520, 36, 520}},
      {"taller than the work area starts at its top", {100, 200, 400, 300}, WindowRect{0, 10, 1920, 400}, 1, 520,
       {500, 10, 36, 520}},
      {"150 % expanded", {100, 0, 400, 800}, work, 1.5, 520, {500, 0, 54, 780}},
      {"150 % collapsed", {100, 0, 400, 800}, work, 1.5, 48, {500, 0, 54, 72}},
      {"no work area", {1900, -20, 400, 800}, std::nullopt, 1, 48, {2300, -20, 36, 48}},
      {"fullscreen mirror: over it at the corner", {0, 0, 1920, 1080}, work, 1, 520, {0, 0, 36, 520}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolbar_geometry(c.frame, c.work, c.scale, c.height), c.want) << c.what;
  }
}

TEST(FullscreenEscape, ShortcutModifierNames) {
  // The value is a comma-separated list of which the first recognised name wins: "rctrl,lalt"
  // gives Control_R, while "hyper,ralt" skips the unknown name and gives Alt_R. Case and
  // surrounding blanks are ignored, and a list with no known name yields nothing.
  struct Case {
    const char* value;
    std::optional<std::string> want;
  } cases[] = {
      {"lalt,lsuper", "Alt_L"},     {"rctrl,lalt", "Control_R"}, {" LSUPER ", "Super_L"}, {"rmeta", "Super_R"},
      {"hyper,ralt", "Alt_R"},      {"lctrl", "Control_L"},      {"hyper", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shortcut_mod_keysym(c.value), c.want) << c.value;
}

TEST(FullscreenEscape, OnlyAFullscreenMirrorThatTakesKeysQualifies) {
  auto session = [](std::uint32_t pid, std::vector<std::string> args) {
    RunningSession s;
    s.info.id = "s" + std::to_string(pid);
    s.info.pid = pid;
    s.args = std::move(args);
    return s;
  };
  // The last entry carries an option's name inside its title value; a plain text search over the
  // arguments would wrongly refuse it.
  const std::vector<RunningSession> sessions = {
      session(10, {"-s", "A"}),
      session(11, {"-s", "B", "--shortcut-mod=rctrl,lalt"}),
      session(12, {"-s", "C", "--no-control"}),
      session(13, {"-s", "D", "--keyboard=disabled"}),
      session(14, {"-s", "E", "--otg"}),
      session(15, {"-s", "F", "--shortcut-mod=hyper"}),
      session(16, {"-s", "G", "--window-title=--no-control"}),
  };
  struct Case {
    const char* what;
    EscapePress press;
    // The modifier followed by f, or nothing when the Escape is to be left alone.
    std::optional<std::vector<std::string>> keys;
  } cases[] = {
      {"default modifier", {1, 10, true}, std::vector<std::string>{"Alt_L", "f"}},
      {"its own modifier", {1, 11, true}, std::vector<std::string>{"Control_R", "f"}},
      {"windowed", {1, 10, false}, std::nullopt},
      {"no control", {1, 12, true}, std::nullopt},
      {"keyboard disabled", {1, 13, true}, std::nullopt},
      {"otg", {1, 14, true}, std::nullopt},
      {"unknown modifier", {1, 15, true}, std::nullopt},
      {"an option's name inside a value", {1, 16, true}, std::vector<std::string>{"Alt_L", "f"}},
      {"another program", {1, 99, true}, std::nullopt},
      {"no focused window", {0, 0, true}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto target = escape_target(c.press, sessions);
    ASSERT_EQ(target.has_value(), c.keys.has_value()) << c.what;
    if (target) EXPECT_EQ(target->keys, *c.keys) << c.what;
  }
}

// The command's output is the current rotation, and the result is the next of 0 to 3, with 3
// wrapping to 0. Unreadable or out-of-range text, a failed command and a timeout are treated like
// a current rotation of 0, so the answer is 1.
TEST(MirrorActions, NextRotation) {
  auto out = [](std::string text, bool success = true) -> Result<CommandOutput> {
    CommandOutput o;
    o.success = success;
    o.code = success ? 0 : 1;
    o.stdout_text = std::move(text);
    return o;
  };
  EXPECT_EQ(next_rotation(out("0\n")), 1);
  EXPECT_EQ(next_rotation(out("2")), 3);
  EXPECT_EQ(next_rotation(out(" 3 \n")), 0);
  EXPECT_EQ(next_rotation(out("+1")), 2);
  for (const char* bad : {"null", "", "7", "-1", "1x", "99999999999"}) EXPECT_EQ(next_rotation(out(bad)), 1) << bad;
  EXPECT_EQ(next_rotation(out("2", false)), 1);
  EXPECT_EQ(next_rotation(Result<CommandOutput>(AppError::timeout("adb"))), 1);
}

// A toolbar manager over a recording shell (posts run at once) and a
// recording window system, with sessions put straight into the table.
class ToolbarManagerTest : public ::testing::Test {
 protected:
  // The member initialisers have already built shell_ and windows_ when this body runs. The
  // default AppConfig has to leave the side toolbar switched on, since most tests sync without
  // calling set_show.
  ToolbarManagerTest() {
    config_ = std::make_shared<ConfigStore>(dir_.path() / "config.json", AppConfig{});
    logger_ = std::make_shared<EngineLogger>(shell_);
    sessions_ = new_session_manager(shell_, config_, std::make_shared<EngineSlot>(), logger_, io_.get_executor());
    toolbars_ = new_toolbar_manager(shell_, logger_, windows_);
    toolbars_->timings.period = 20ms;
  }
  // Joining here, before any member is destroyed, keeps the watcher threads from outliving the
  // fixture they work on.
  ~ToolbarManagerTest() override { join_toolbar_watchers(*toolbars_); }

  // Adds or replaces a table entry without starting a process. Serial and title are built from the
  // id, so "a" gives R58Ma and Pixel a, which later expectations spell out.
  void add_session(const std::string& id, std::uint32_t pid, std::vector<std::string> args) {
    SessionEntry entry;
    entry.info.id = id;
    entry.info.serial = "R58M" + id;
    entry.info.title = "Pixel " + id;
    entry.info.pid = pid;
    entry.args = std::move(args);
    std::lock_guard lock(sessions_->sessions->mutex);
    sessions_->sessions->entries[id] = std::move(entry);
  }
  void remove_session(const std::string& id) {
    std::lock_guard lock(sessions_->sessions->mutex);
    sessions_->sessions->entries.erase(id);
  }
  void sync() { sync_toolbars(*toolbars_, *sessions_, *config_); }
  void set_show(bool show) {
    (void)config_->mutate([&](AppConfig& c) { c.session_behavior.show_side_toolbar = show; });
  }
  bool has_toolbar(const std::string& id) { return shell_->window_exists("toolbar-" + id); }
  // Polls every 10 ms for up to 200 rounds, about two seconds, and looks once more after the last
  // sleep so a late change still counts.
  bool wait(const std::function<bool()>& pred) {
    for (int i = 0; i < 200; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return pred();
  }

  testing::TempDir dir_;
  boost::asio::io_context io_;
  std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>();
  std::shared_ptr<RecordingWindowSystem> windows_ = std::make_shared<RecordingWindowSystem>();
  std::shared_ptr<ConfigStore> config_;
  std::shared_ptr<EngineLogger> logger_;
  std::shared_ptr<SessionManager> sessions_;
  std::shared_ptr<ToolbarManager> toolbars_;
};

// Session b runs without a window and gets no toolbar, while c only has that option's text in its
// title and does get one. Two windows after two syncs also show that syncing again opens no
// duplicate.
TEST_F(ToolbarManagerTest, OpensOneToolbarPerMirrorWithItsWindowOptions) {
  add_session("a", 100, {"-s", "A", "--always-on-top"});
  add_session("b", 101, {"-s", "B", "--no-window"});
  add_session("c", 102, {"-s", "C", "--window-title=--no-window"});
  sync();
  sync();  // a second sync changes nothing
  auto opened = shell_->opened_windows();
  ASSERT_EQ(opened.size(), 2u);
  const WindowOptions& a = opened[0].label == "toolbar-a" ? opened[0] : opened[1];
  EXPECT_EQ(a.url, "index.html#toolbar=a");
  EXPECT_EQ(a.title, "Velmaro - Pixel a");
  EXPECT_EQ(a.width, 36);
  EXPECT_EQ(a.height, 520);
  EXPECT_FALSE(a.visible);
  EXPECT_FALSE(a.decorations);
  EXPECT_FALSE(a.focus);
  EXPECT_FALSE(a.resizable);
  EXPECT_TRUE(a.skip_taskbar);
  EXPECT_TRUE(a.always_on_top);
  EXPECT_FALSE(has_toolbar("b"));
  EXPECT_TRUE(has_toolbar("c"));
  const WindowOptions& c = opened[0].label == "toolbar-c" ? opened[0] : opened[1];
  EXPECT_FALSE(c.always_on_top);
}

TEST_F(ToolbarManagerTest, FollowsItsMirrorAndHidesWhileItIsMinimisedOrGone) {
  // Frame and client differ, so x tells them apart: docking to the frame gives 100 + 400 = 500,
  // docking to the client would give 101 + 398 = 499.
  windows_->put(100, ClientWindow{7, {100, 200, 400, 800}, {101, 220, 398, 775}, false});
  add_session("a", 100, {"-s", "A"});
  sync();
  ASSERT_TRUE(wait([&] { return shell_->is_window_visible("toolbar-a").value(); }));
  EXPECT_EQ(shell_->window_rect("toolbar-a")->x, 500);
  EXPECT_EQ(shell_->window_rect("toolbar-a")->y, 200);

  windows_->put(100, ClientWindow{7, {300, 150, 400, 800}, {301, 170, 398, 775}, false});
  ASSERT_TRUE(wait([&] { return shell_->window_rect("toolbar-a")->x == 700; }));
  EXPECT_EQ(shell_->window_rect("toolbar-a")->y, 150);

  windows_->put(100, ClientWindow{7, {300, 150, 400, 800}, {301, 170, 398, 775}, true});
  ASSERT_TRUE(wait([&] { return !shell_->is_window_visible("toolbar-a").value(); }));
  windows_->put(100, ClientWindow{7, {1600, 150, 400, 800}, {1601, 170, 398, 775}, false});
  ASSERT_TRUE(wait([&] { return shell_->is_window_visible("toolbar-a").value(); }));
  EXPECT_EQ(shell_->window_rect("toolbar-a")->x, 1564);

  // The cached window is looked at on every pass; a search only once it went.
  const int searches = windows_->searches();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(windows_->searches(), searches);
  // Removal goes by window id, while put files the window under the process id. The session stays
  // in the table, so the toolbar is only hidden and its watcher starts searching.
  windows_->remove(7);
  ASSERT_TRUE(wait([&] { return !shell_->is_window_visible("toolbar-a").value(); }));
  EXPECT_GT(windows_->searches(), searches);
  EXPECT_TRUE(has_toolbar("a"));  // hidden, not closed
}

TEST_F(ToolbarManagerTest, DismissalsLastUntilTheSessionEndsOrTheFeatureIsSwitchedOffAndOn) {
  add_session("a", 100, {"-s", "A"});
  add_session("b", 101, {"-s", "B"});
  sync();
  ASSERT_TRUE(has_toolbar("a") && has_toolbar("b"));

  // The session is still listed, so without a remembered dismissal the next sync would open the
  // toolbar again.
  close_toolbar(*toolbars_, "a");
  EXPECT_FALSE(has_toolbar("a"));
  sync();
  EXPECT_FALSE(has_toolbar("a"));

  // Closed by other means while watched: dismissed as well.
  (void)shell_->close_window("toolbar-b");
  // The watcher of b has to notice the closed window first, so the sync below must wait until the
  // entry is gone. The map is read under its lock because the watcher changes it; the entry of a
  // already went with close_toolbar.
  ASSERT_TRUE(wait([&] {
    std::lock_guard lock(toolbars_->entries->mutex);
    return toolbars_->entries->map.empty();
  }));
  sync();
  EXPECT_FALSE(has_toolbar("b"));

  // The sync between the two switches is needed: it is where the manager sees the feature off and
  // forgets the dismissals.
  set_show(false);
  sync();
  set_show(true);
  sync();
  EXPECT_TRUE(has_toolbar("a"));
  EXPECT_TRUE(has_toolbar("b"));

  // A session that ended loses its toolbar at the next sync (or its watcher's next pass).
  remove_session("a");
  sync();
  EXPECT_FALSE(has_toolbar("a"));
  close_all_toolbars(*toolbars_);
  EXPECT_FALSE(has_toolbar("b"));
}

// One figure of /proc/self/status ("Threads", "VmSize" in kB).
long status_figure(const std::string& name) {
  std::ifstream in("/proc/self/status");
  // The colon makes the name match in full, and std::stol skips the padding and stops before a
  // unit, so "VmSize:  5120 kB" gives 5120.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

TEST_F(ToolbarManagerTest, AnEndedWatcherLeavesNoThreadBehind) {
  windows_->put(100, ClientWindow{7, {100, 200, 400, 800}, {101, 220, 398, 775}, false});
  // The first session warms the allocator and the thread stack cache up.
  auto session = [&](int n) {
    // A new id each time gives a new toolbar and watcher, while the process id stays 100 so that
    // the one recorded window serves all sessions.
    const std::string id = "s" + std::to_string(n);
    add_session(id, 100, {"-s", "A"});
    sync();
    // Becoming visible shows that the watcher has run a pass before its session is taken away. The
    // lookup can fail, so the result is tested before it is read.
    EXPECT_TRUE(wait([&] { auto v = shell_->is_window_visible("toolbar-" + id); return v && *v; })) << id;
    remove_session(id);
    sync();
    EXPECT_TRUE(wait([&] { return !has_toolbar(id); })) << id;
    // Each watcher's thread is gone once it ended, not only at shutdown. (Its
    // window closes a moment before the thread ends; a new thread started in
    // that moment would take a second malloc arena and stack, which stay
    // for reuse, so the address space is compared one session at a time.)
    EXPECT_TRUE(wait([&] { return status_figure("Threads") == 1; })) << id << ": " << status_figure("Threads");
  };
  session(0);
  const long vm_before = status_figure("VmSize");
  for (int n = 1; n <= 24; ++n) session(n);
  const long vm_after = status_figure("VmSize");
  std::cout << "VmSize before " << vm_before << " kB, after 24 toolbar sessions " << vm_after << " kB\n";
  // The 1024 kB allowance covers all 24 sessions together, well below the usual 8 MB stack that
  // one leaked thread would keep.
  EXPECT_LE(vm_after, vm_before + 1024);
}

TEST_F(ToolbarManagerTest, CollapseAnswersItsNotFoundTexts) {
  auto missing = set_toolbar_collapsed(*toolbars_, "nope", true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Not found: The side toolbar is not running");

  // The entry is there but its window went before the watcher noticed.
  toolbars_->timings.period = 10s;
  // The long period must be set before the sync that starts the watcher. Its first pass still sees
  // the window, and the next is too far off to drop the entry, which leaves the state the second
  // message is for: an entry without a window.
  add_session("a", 100, {"-s", "A"});
  sync();
  std::this_thread::sleep_for(50ms);  // past the watcher's first pass
  (void)shell_->close_window("toolbar-a");
  auto gone = set_toolbar_collapsed(*toolbars_, "a", true);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().display(), "Not found: The side toolbar window is not available");
}

TEST_F(ToolbarManagerTest, CollapsedToolbarIsShortAndStaysBesideItsMirror) {
  windows_->put(100, ClientWindow{7, {100, 200, 400, 800}, {101, 220, 398, 775}, false});
  add_session("a", 100, {"-s", "A"});
  sync();
  ASSERT_TRUE(wait([&] { return shell_->is_window_visible("toolbar-a").value(); }));
  ASSERT_TRUE(set_toolbar_collapsed(*toolbars_, "a", true));
  EXPECT_EQ(shell_->window_rect("toolbar-a")->x, 500);
  std::this_thread::sleep_for(100ms);  // the watcher keeps the collapsed height
  EXPECT_EQ(shell_->window_rect("toolbar-a")->height, 48);
}

TEST_F(ToolbarManagerTest, DialogsLowerOnlyVisibleToolbarsAndRaiseThoseThatWereOnTop) {
  WindowOptions a = window_options(WindowKindId::Toolbar, "a", "A");
  a.visible = true;
  a.always_on_top = true;
  WindowOptions b = window_options(WindowKindId::Toolbar, "b", "B");
  b.visible = true;
  WindowOptions hidden = window_options(WindowKindId::Toolbar, "c", "C");
  hidden.always_on_top = true;
  for (const auto& o : {a, b, hidden}) ASSERT_TRUE(shell_->open_window(o));
  ASSERT_TRUE(shell_->open_window(window_options(WindowKindId::Main, "", "Velmaro")));

  auto states = hide_toolbars_for_dialog(*shell_);
  // These are a and b. The second is listed because it is visible, although it was not on top; its
  // saved state is what keeps the restore from raising it.
  ASSERT_EQ(states.size(), 2u);
  EXPECT_FALSE(shell_->is_always_on_top("toolbar-a").value());
  EXPECT_TRUE(shell_->is_always_on_top("toolbar-c").value());
  restore_toolbars_after_dialog(*shell_, states);
  EXPECT_TRUE(shell_->is_always_on_top("toolbar-a").value());
  EXPECT_FALSE(shell_->is_always_on_top("toolbar-b").value());
}

TEST_F(ToolbarManagerTest, ContextAndFocusOfAMirror) {
  auto unknown = get_toolbar_context(*sessions_, "nope", {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().display(), "Not found: The mirroring session is no longer running");

  add_session("a", 100, {"-s", "A"});
  std::vector<std::string> asked;
  auto none = [&](const std::string& serial) -> std::optional<device_ops::ScreenRecording> {
    asked.push_back(serial);
    return std::nullopt;
  };
  auto context = get_toolbar_context(*sessions_, "a", none);
  ASSERT_TRUE(context);
  EXPECT_EQ(json::to_compact(*context), R"({"sessionId":"a","serial":"R58Ma","title":"Pixel a","recording":null})");
  EXPECT_EQ(asked, std::vector<std::string>{"R58Ma"});
  auto running = [](const std::string& serial) -> std::optional<device_ops::ScreenRecording> {
    return device_ops::ScreenRecording{serial, "/sdcard/Download/v.mp4", "/videos/v.mp4", 1700000000123, "mp4"};
  };
  EXPECT_EQ(json::to_compact(*get_toolbar_context(*sessions_, "a", running)),
            R"({"sessionId":"a","serial":"R58Ma","title":"Pixel a","recording":{"serial":"R58Ma",)"
            R"("remotePath":"/sdcard/Download/v.mp4","localPath":"/videos/v.mp4","startedAt":1700000000123,"format":"mp4"}})");

  focus_mirror(*sessions_, *toolbars_, "nope");
  focus_mirror(*sessions_, *toolbars_, "a");  // no window yet
  windows_->put(100, ClientWindow{7, {0, 0, 10, 10}, {0, 0, 10, 10}, true});
  focus_mirror(*sessions_, *toolbars_, "a");  // minimised: left alone
  // None of the three calls so far may leave a trace: unknown session, no window, minimised
  // window.
  EXPECT_TRUE(windows_->calls().empty());
  windows_->put(100, ClientWindow{7, {0, 0, 10, 10}, {0, 0, 10, 10}, false});
  focus_mirror(*sessions_, *toolbars_, "a");
  EXPECT_EQ(windows_->calls(), std::vector<std::string>{"activate 7"});
}

TEST_F(ToolbarManagerTest, RememberedPositionIsTheFrameCornerAndTheClientSize) {
  auto locate = mirror_window_locator(windows_);
  EXPECT_FALSE(locate(100));
  windows_->put(100, ClientWindow{7, {300, 200, 402, 825}, {301, 220, 400, 800}, false});
  // Position comes from the frame, 300 and 200, and size from the client, 400 by 800; the frame's
  // own 402 by 825 would add the decorations.
  EXPECT_EQ(locate(100), (WindowGeometry{300, 200, 400, 800}));
  windows_->put(100, ClientWindow{7, {300, 200, 402, 825}, {301, 220, 400, 800}, true});
  EXPECT_FALSE(locate(100));
}

}  // namespace
}  // namespace velmaro
