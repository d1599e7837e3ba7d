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


namespace velmaro {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::WebDriverSession;

// The program started directly, as from a desktop menu.
pid_t launch(const WebDriverSession::Environment& overrides, std::vector<std::string> args = {}) {
  std::vector<std::string> env_text = testing::environment_with(overrides);
  std::vector<char*> envp = testing::envp_of(env_text);
  args.insert(args.begin(), VELMARO_PROGRAM);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(VELMARO_PROGRAM, argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of `pid`, or none when it is still running after `limit`.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    // Keeps the test's own bus services answering meanwhile.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(10ms);
  }
}

std::set<pid_t> children_of(pid_t pid) {
  std::set<pid_t> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    pid_t child = 0;
    while (in >> child) out.insert(child);
  }
  return out;
}

// Gone, or dead and waiting to be reaped by whoever adopted it.
bool process_gone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return true;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) == "Z" || text.substr(close + 2, 1) == "X";
}

bool all_gone(const std::set<pid_t>& pids, std::chrono::milliseconds limit) {
  return testing::spin_until(
      [&] {
        for (pid_t p : pids)
          if (!process_gone(p)) return false;
        return true;
      },
      limit);
}

// The program is up once its web processes run.
bool wait_started(pid_t pid) {
  return testing::spin_until([&] { return children_of(pid).size() >= 2; }, 30s);
}

std::string invoke_script(const std::string& cmd, const std::string& args_json) {
  return "const done = arguments[arguments.length - 1];"
         "window.velmaroShell.invoke('" + cmd + "', " + args_json +
         ").then(v => done({ok: v}), e => done({error: e}));";
}

class ProgramE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test runs this under Xvfb)";
    env = testing::isolated_environment(home);
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
  }

  TempDir home;
  testing::PrivateSessionBus bus;
  WebDriverSession::Environment env;
};

TEST_F(ProgramE2eTest, CommandsRoundTripThroughThePageBridge) {
  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_EQ(session.wait_for("return typeof window.velmaroShell === 'object' && document.readyState === 'complete'", 30s),
            true);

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

TEST_F(ProgramE2eTest, EngineLogEntriesReachAListenerInThePage) {
  // A fake adb on the path, so that refreshing the devices logs its outcome.
  testing::FakeAdb adb(home, {{"devices", nlohmann::json::array()}});
  for (auto& [key, value] : env)
    if (key == "PATH") value = testing::fake_bin_dir().string();
  for (const auto& pair : adb.env()) env.push_back(pair);

  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_EQ(session.wait_for("return typeof window.velmaroShell === 'object' && document.readyState === 'complete'", 30s),
            true);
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
  ASSERT_EQ(session.wait_for("return typeof window.velmaroShell === 'object' && document.readyState === 'complete'", 30s),
            true);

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
  ASSERT_EQ(session.wait_for("return typeof window.velmaroShell === 'object' && document.readyState === 'complete'", 30s),
            true);
  ASSERT_TRUE(testing::spin_until([&] { return !host.items().empty(); }, 20s));
  EXPECT_EQ(session.wait_for("return document.visibilityState === 'visible' || null", 10s), true);

  session.execute_async("const done = arguments[arguments.length - 1]; velmaroShell.currentWindow.close().then(done, done);");
  ASSERT_EQ(session.wait_for("return document.visibilityState === 'hidden' || null", 10s), true)
      << "the close did not hide the main window";

  EXPECT_EQ(wait_exit(launch(env), 20s), 0);
  EXPECT_EQ(session.wait_for("return document.visibilityState === 'visible' || null", 10s), true)
      << "the second start did not bring the main window back";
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

// The program that WebKitWebDriver started for this test: the one whose
// environment holds this test's runtime folder.
std::optional<pid_t> driven_program(const std::string& runtime_dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e2;
    if (std::filesystem::read_symlink(entry.path() / "exe", e2) != std::filesystem::path(VELMARO_PROGRAM)) continue;
    std::ifstream in(entry.path() / "environ");
    std::string env((std::istreambuf_iterator<char>(in)), {});
    if (env.find("XDG_RUNTIME_DIR=" + runtime_dir + std::string(1, '\0')) != std::string::npos) return std::stoi(name);
  }
  return std::nullopt;
}

TEST_F(ProgramE2eTest, QuitStopsRunningSessionsAndLeavesNoChildBehind) {
  testing::FakeTrayHost host;
  ASSERT_TRUE(host.ready());
  testing::FakeAdb adb(home, {{"devices", nlohmann::json::array({{{"serial", "R5CT20"}}})}});
  testing::FakeScrcpy scrcpy(home, nlohmann::json::object());
  testing::write_file(home / "scrcpy-server", "server");
  for (auto& [key, value] : env)
    if (key == "PATH") value = testing::fake_bin_dir().string();
  for (const auto& pair : adb.env()) env.push_back(pair);
  for (const auto& pair : scrcpy.env()) env.push_back(pair);
  env.emplace_back("SCRCPY_SERVER_PATH", (home / "scrcpy-server").string());

  WebDriverSession session(VELMARO_PROGRAM, env);
  ASSERT_EQ(session.wait_for("return typeof window.velmaroShell === 'object' && document.readyState === 'complete'", 30s),
            true);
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

}  // namespace
}  // namespace velmaro
