// The real program under Xvfb: its page bridge driven through WebKitWebDriver,
// and its single instance and exit paths started and ended as a user would.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/paths.h"
#include "support/webdriver_session.h"
#include "../shell/gui_support.h"
#include "e2e/program_support.h"


namespace velmaro {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::WebDriverSession;
using testing::all_gone;
using testing::children_of;
using testing::driven_program;
using testing::invoke_script;
using testing::launch;
using testing::process_gone;
using testing::wait_exit;
using testing::wait_started;

class ProgramE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test runs this under Xvfb)";
    env = testing::isolated_environment(home);
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
  }

  // The fake adb (and scrcpy, with a server file beside it) in place of the real ones.
  void use_fake_adb(const testing::FakeAdb& adb) {
    for (auto& [key, value] : env)
      if (key == "PATH") value = testing::fake_bin_dir().string();
    for (const auto& pair : adb.env()) env.push_back(pair);
  }
  void use_fake_scrcpy(const testing::FakeScrcpy& scrcpy) {
    testing::write_file(home / "scrcpy-server", "server");
    for (const auto& pair : scrcpy.env()) env.push_back(pair);
    env.emplace_back("SCRCPY_SERVER_PATH", (home / "scrcpy-server").string());
  }

  TempDir home;
  testing::PrivateSessionBus bus;
  WebDriverSession::Environment env;
};

TEST_F(ProgramE2eTest, CommandsRoundTripThroughThePageBridge) {
  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));

  auto now = session.execute_async(invoke_script("now_iso_string", "{}"));
  ASSERT_TRUE(now.contains("ok")) << now.dump();
  EXPECT_TRUE(std::regex_match(now["ok"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << now.dump();

  auto config = session.execute_async(invoke_script("get_config", "{}"));
  ASSERT_TRUE(config.contains("ok") && config["ok"].is_object()) << config.dump();
  EXPECT_EQ(config["ok"].size(), 27u) << config.dump();

  EXPECT_EQ(session.execute_async(invoke_script("nope", "{}")), nlohmann::json({{"error", "Command nope not found"}}));
  // Exact names only.
  EXPECT_EQ(session.execute_async(invoke_script("Now_iso_string", "{}")),
            nlohmann::json({{"error", "Command Now_iso_string not found"}}));
  auto bad = session.execute_async(invoke_script("read_log_tail", "{lines: 'many'}"));
  ASSERT_TRUE(bad.contains("error")) << bad.dump();
  EXPECT_EQ(bad["error"].get<std::string>().rfind("invalid args `lines` for command `read_log_tail`: ", 0), 0u)
      << bad.dump();
}

// Once: a keymap nested 45,000 deep (the page's own JSON.stringify makes one)
// ended the program with a stack overflow; one nested 126 deep was saved and
// then cost the user the whole configuration at the next start.
TEST_F(ProgramE2eTest, DeeplyNestedArgumentsAreRefusedAndTheProgramGoesOn) {
  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));
  const std::string send_nested =
      "const [depth, done] = arguments;"
      "window.velmaroShell.invoke('get_config', {}).then(config => {"
      "  let deep = [];"
      "  for (let i = 1; i < depth; i++) deep = [deep];"
      "  config.keymaps = [{id: 'k', name: 'K', unknown: deep}];"
      "  config.theme = 'light';"
      "  return window.velmaroShell.invoke('update_config', {config});"
      "}).then(v => done({ok: v.theme}), e => done({error: String(e)}));";
  for (int depth : {45'000, 124}) {
    SCOPED_TRACE(depth);
    auto refused = session.execute_async(send_nested, nlohmann::json::array({depth}));
    ASSERT_TRUE(refused.contains("error")) << refused.dump().substr(0, 300);
    EXPECT_EQ(refused["error"].get<std::string>().rfind(
                  "invalid args `config` for command `update_config`: recursion limit exceeded at line 1 column ", 0),
              0u)
        << refused.dump();
  }
  // A shell operation's arguments go through the same reader.
  auto shell_op = session.execute_async(
      "const done = arguments[0]; let deep = []; for (let i = 0; i < 45000; i++) deep = [deep];"
      "window.velmaroShell.currentWindow.setSize(deep).then(v => done({ok: v}), e => done({error: String(e)}));");
  EXPECT_EQ(shell_op, nlohmann::json({{"error", "The shell received a message it cannot read"}}));

  auto config = session.execute_async(invoke_script("get_config", "{}"));
  ASSERT_TRUE(config.contains("ok")) << "the program no longer answers";
  EXPECT_NE(config["ok"]["theme"], "light") << "a refused configuration was stored";
  // The deepest value the limit lets through, in a profile's member it does not know, is taken.
  EXPECT_EQ(session.execute_async(send_nested, nlohmann::json::array({123})), nlohmann::json({{"ok", "light"}}));
}

TEST_F(ProgramE2eTest, EngineLogEntriesReachAListenerInThePage) {
  // A fake adb on the path, so that refreshing the devices logs its outcome.
  testing::FakeAdb adb(home, {{"devices", nlohmann::json::array()}});
  use_fake_adb(adb);

  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));
  auto listened = session.execute_async(
      "const done = arguments[arguments.length - 1]; window.heard = [];"
      "window.velmaroShell.listen('engine-log', e => heard.push(e)).then(off => done(typeof off), e => done('x' + e));");
  ASSERT_EQ(listened, "function");

  auto refreshed = session.execute_async(invoke_script("refresh_devices", "{}"));
  ASSERT_TRUE(refreshed.contains("ok")) << refreshed.dump();
  auto entry = session.wait_for(
      "return heard.find(e => e.scope === 'adb' && e.message === 'Refreshed device list: 0 device(s)') ?? null", 10s);
  ASSERT_TRUE(entry.is_object()) << session.execute("return heard").dump();
  EXPECT_EQ(entry["level"], "info");
  EXPECT_TRUE(entry["id"].is_number_unsigned());
  EXPECT_TRUE(entry["timestamp"].get<std::string>().ends_with("+00:00"));
  EXPECT_TRUE(entry["sessionId"].is_null());
}

TEST_F(ProgramE2eTest, ForeignPagesAreNeverLoaded) {
  testing::LoopbackPageServer server("<title>elsewhere</title>");
  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));

  // Frames of another origin stay empty, and a frame never has the shell object.
  session.execute(
      "for (const src of [arguments[0], 'data:text/html,<title>d</title>']) {"
      "  const f = document.createElement('iframe'); f.src = src; f.className = 'probe'; document.body.appendChild(f); }",
      nlohmann::json::array({server.url()}));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(session.execute("return [...document.querySelectorAll('iframe.probe')].map(f => {"
                            "  try { return typeof f.contentWindow.velmaroShell; } catch (e) { return 'cross-origin'; } })"),
            nlohmann::json({"undefined", "undefined"}));

  // The page itself cannot go elsewhere.
  session.execute("location.href = arguments[0]", nlohmann::json::array({server.url()}));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(session.execute("return location.href"), "velmaro://app/index.html");
  EXPECT_EQ(session.execute("return typeof window.velmaroShell.invoke"), "function");
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(ProgramE2eTest, ASecondStartExitsAndTheFirstKeepsRunning) {
  pid_t first = launch(env, {"--some-argument", "file.txt"});
  ASSERT_TRUE(wait_started(first));

  pid_t second = launch(env, {"--another"});
  EXPECT_EQ(wait_exit(second, 20s), 0);
  // The first is still there, and a third start finds it too.
  EXPECT_EQ(wait_exit(first, 500ms), std::nullopt);
  EXPECT_EQ(wait_exit(launch(env), 20s), 0);

  const auto children = children_of(first);
  ::kill(first, SIGTERM);
  EXPECT_EQ(wait_exit(first, 20s), 0);
  EXPECT_TRUE(all_gone(children, 10s));
}

TEST_F(ProgramE2eTest, ASecondStartBringsTheHiddenMainWindowBack) {
  testing::FakeTrayHost host;  // with a tray, a close hides the main window
  ASSERT_TRUE(host.ready());
  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));
  ASSERT_TRUE(testing::spin_until([&] { return !host.items().empty(); }, 20s));
  EXPECT_EQ(session.wait_for("return document.visibilityState === 'visible' || null", 10s), true);

  session.execute_async("const done = arguments[arguments.length - 1]; velmaroShell.currentWindow.close().then(done, done);");
  ASSERT_EQ(session.wait_for("return document.visibilityState === 'hidden' || null", 10s), true)
      << "the close did not hide the main window";

  EXPECT_EQ(wait_exit(launch(env), 20s), 0);
  EXPECT_EQ(session.wait_for("return document.visibilityState === 'visible' || null", 10s), true)
      << "the second start did not bring the main window back";
}

TEST_F(ProgramE2eTest, TheProgramIsStillRunningTenSecondsAfterItStarts) {
  testing::FakeAdb adb(home, {{"devices", nlohmann::json::array({{{"serial", "R5CT20"}}})}});
  use_fake_adb(adb);
  pid_t program = launch(env);
  ASSERT_TRUE(wait_started(program));
  EXPECT_EQ(wait_exit(program, 10s), std::nullopt) << "the program ended within 10 s of its start";
  ::kill(program, SIGTERM);
  EXPECT_EQ(wait_exit(program, 20s), 0);
}

TEST_F(ProgramE2eTest, SigintTakesTheSameWayOut) {
  pid_t program = launch(env);
  ASSERT_TRUE(wait_started(program));
  const auto children = children_of(program);
  ::kill(program, SIGINT);
  EXPECT_EQ(wait_exit(program, 20s), 0);
  EXPECT_TRUE(all_gone(children, 10s));
  // The next start is a first instance again.
  pid_t next = launch(env);
  ASSERT_TRUE(wait_started(next));
  ::kill(next, SIGTERM);
  EXPECT_EQ(wait_exit(next, 20s), 0);
}

TEST_F(ProgramE2eTest, TheTraysQuitEndsTheProgramWithCodeZero) {
  testing::FakeTrayHost host;
  ASSERT_TRUE(host.ready());
  pid_t program = launch(env);
  ASSERT_TRUE(wait_started(program));
  ASSERT_TRUE(testing::spin_until([&] { return !host.items().empty(); }, 20s));
  auto item = host.items().front();
  // The menu may be exported a moment after the item registers.
  std::vector<testing::FakeTrayHost::MenuEntry> menu;
  ASSERT_TRUE(testing::spin_until([&] { return (menu = host.menu(item)).size() == 2; }, 20s));
  ASSERT_EQ(menu[1].label, "Quit");

  const auto children = children_of(program);
  ASSERT_TRUE(host.click(item, menu[1].id));
  EXPECT_EQ(wait_exit(program, 20s), 0);
  EXPECT_TRUE(all_gone(children, 10s));
}

TEST_F(ProgramE2eTest, QuitStopsRunningSessionsAndLeavesNoChildBehind) {
  testing::FakeTrayHost host;
  ASSERT_TRUE(host.ready());
  testing::FakeAdb adb(home, {{"devices", nlohmann::json::array({{{"serial", "R5CT20"}}})}});
  testing::FakeScrcpy scrcpy(home, nlohmann::json::object());
  use_fake_adb(adb);
  use_fake_scrcpy(scrcpy);

  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));
  auto program = driven_program((home / "run").string());
  ASSERT_TRUE(program);

  auto started = session.execute_async(invoke_script("start_session", "{request: {serial: 'R5CT20'}}"));
  ASSERT_TRUE(started.contains("ok")) << started.dump();
  const pid_t mirror = started["ok"]["pid"].get<pid_t>();
  EXPECT_FALSE(process_gone(mirror));
  const auto children = children_of(*program);
  EXPECT_TRUE(children.count(mirror));

  ASSERT_TRUE(testing::spin_until([&] { return !host.items().empty(); }, 20s));
  auto item = host.items().front();
  // The menu may be exported a moment after the item registers.
  std::vector<testing::FakeTrayHost::MenuEntry> menu;
  ASSERT_TRUE(testing::spin_until([&] { return (menu = host.menu(item)).size() == 2; }, 20s));
  ASSERT_TRUE(host.click(item, menu[1].id));
  EXPECT_TRUE(testing::spin_until([&] { return process_gone(*program); }, 20s));
  EXPECT_TRUE(all_gone(children, 10s));
}

// The X server's whole window tree as xwininfo prints it.
std::string window_tree() {
  std::string out;
  if (FILE* p = ::popen("xwininfo -root -tree 2>/dev/null", "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST_F(ProgramE2eTest, AStartedMirrorGetsItsSideToolbarBesideIt) {
  testing::FakeAdb adb(home, {{"devices", nlohmann::json::array({{{"serial", "R5CT20"}}})}});
  testing::FakeScrcpy scrcpy(home, nlohmann::json::object());
  use_fake_adb(adb);
  use_fake_scrcpy(scrcpy);

  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));
  auto started = session.execute_async(invoke_script("start_session", "{request: {serial: 'R5CT20'}}"));
  ASSERT_TRUE(started.contains("ok")) << started.dump();
  const std::string id = started["ok"]["id"];
  const std::string name = "\"Velmaro - " + std::string(started["ok"]["title"]) + "\"";

  // The toolbar window's line of the tree; "" while there is none. No window
  // manager here: the mirror stays at 0,0 with its 360 x 800, so the toolbar's
  // 36 x 520 is at 360,0.
  auto toolbar_line = [&] {
    std::istringstream lines(window_tree());
    for (std::string line; std::getline(lines, line);)
      if (line.find(name) != std::string::npos) return line;
    return std::string();
  };
  std::string line;
  EXPECT_TRUE(testing::spin_until([&] { return (line = toolbar_line()).find(" 36x520+360+0 ") != std::string::npos; },
                                  20s))
      << line;

  auto context = session.execute_async(invoke_script("get_toolbar_context", "{sessionId: '" + id + "'}"));
  ASSERT_TRUE(context.contains("ok")) << context.dump();
  EXPECT_EQ(context["ok"]["serial"], "R5CT20");
  auto missing = session.execute_async(invoke_script("set_toolbar_collapsed", "{sessionId: 'nope', collapsed: true}"));
  EXPECT_EQ(missing.value("error", ""), "Not found: The side toolbar is not running") << missing.dump();

  // Closing it for the session takes its window away.
  auto closed = session.execute_async(invoke_script("close_toolbar", "{sessionId: '" + id + "'}"));
  EXPECT_TRUE(closed.contains("ok")) << closed.dump();
  EXPECT_TRUE(testing::spin_until([&] { return toolbar_line().empty(); }, 20s)) << toolbar_line();
}

// The toolbar's Record button, pressed as a user would: it starts the
// device's recording, still offers to stop it after the toolbar polled its
// context again, and stops it.
TEST_F(ProgramE2eTest, TheToolbarStopsTheRecordingItStarted) {
  testing::FakeAdb adb(home, {{"devices", nlohmann::json::array({{{"serial", "R5CT20"}, {"screenrecord_limit_s", 60}}})}});
  testing::FakeScrcpy scrcpy(home, nlohmann::json::object());
  use_fake_adb(adb);
  use_fake_scrcpy(scrcpy);

  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_TRUE(testing::page_ready(session));
  auto started = session.execute_async(invoke_script("start_session", "{request: {serial: 'R5CT20'}}"));
  ASSERT_TRUE(started.contains("ok")) << started.dump();

  // Over to the toolbar's page once its window is there.
  bool found = false;
  testing::spin_until([&] {
    for (const auto& handle : session.window_handles()) {
      session.switch_to_window(handle);
      auto hash = session.execute("return location.hash");
      if (hash.is_string() && hash.get<std::string>().rfind("#toolbar=", 0) == 0) return found = true;
    }
    return false;
  }, 30s);
  ASSERT_TRUE(found) << "no toolbar page among " << session.window_handles().size() << " windows";

  const std::string label = "return document.querySelector('[data-testid=toolbar-window] button[aria-label=\"Record screen\"], "
                            "[data-testid=toolbar-window] button[aria-label=\"Stop recording\"]')";
  auto press = [&] { session.execute(label + ".click()"); };
  auto shows = [&](const std::string& name) {
    return session.wait_for(label + "?.getAttribute('aria-label') === '" + name + "' && !" + label.substr(7) +
                                ".disabled",
                            20s) == true;
  };
  auto status = [&] { return session.execute("return document.querySelector('[role=status]').textContent"); };

  ASSERT_TRUE(shows("Record screen"));
  press();
  ASSERT_TRUE(shows("Stop recording")) << status();
  EXPECT_EQ(status(), "Recording started");
  // Past the toolbar's next context polls: the recording is still known.
  std::this_thread::sleep_for(4500ms);
  ASSERT_TRUE(shows("Stop recording")) << status();
  press();
  ASSERT_TRUE(shows("Record screen")) << status();
  EXPECT_EQ(status(), "Recording saved");
  testing::keep_screenshot(session, "toolbar-recording-saved");

  // One recorder ran on the device; its file went only once it was copied whole.
  std::vector<std::string> recorders;
  for (const auto& e : adb.journal())
    if (e["kind"] == "device" && e["argv"][0] == "screenrecord") recorders.push_back(e["argv"].back());
  ASSERT_EQ(recorders.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(adb.device_root("R5CT20") / recorders[0].substr(1)));
}

}  // namespace
}  // namespace velmaro
