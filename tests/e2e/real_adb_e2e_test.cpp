// The real program with Debian's real adb on its path (no fake adb) and
// devices that speak adb's own protocol: what each device received, as its
// journal shows, is what the user asked for.
//
// Each test runs in a network namespace of its own (made before any thread
// starts), so that its adb server, which lists every adbd on the emulator
// ports 5555-5585 of its loopback, sees only this test's devices.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/paths.h"
#include "support/private_network.h"
#include "support/webdriver_session.h"
#include "../shell/gui_support.h"
#include "e2e/program_support.h"
#include "e2e/real_adb_support.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::SimDevice;
using testing::TempDir;
using testing::WebDriverSession;
using Argv = std::vector<std::string>;

const bool in_private_network = testing::enter_private_network();

constexpr const char* kUnauthorizedAdvice =
    "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
    "Try 'adb kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your device.";

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xff);
  return out;
}

template <typename T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

class RealAdbE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test runs this under Xvfb)";
    if (::access("/usr/bin/adb", X_OK) != 0) GTEST_SKIP() << "Debian's adb is not installed (scripts/setup)";
    auto tool = testing::adbd_sim_tool();
    if (!tool) GTEST_SKIP() << "adbd-sim is not beside the checkout (shared/tools/adbd-sim)";
    ASSERT_TRUE(in_private_network) << "no private network namespace: adb would list other tests' devices";
    ASSERT_EQ(::geteuid(), 0u) << "adbd-sim runs as root (scripts/loopback-only)";

    // Android 7 and later; before Android 7 (no shell_v2); one that waits for the user to allow this computer.
    v2 = std::make_unique<SimDevice>(*tool, home / "dev-v2", 5555, Argv{"--shell-v2"});
    v1 = std::make_unique<SimDevice>(*tool, home / "dev-v1", 5557, Argv{"--model", "Nexus_5"});
    locked = std::make_unique<SimDevice>(*tool, home / "dev-auth", 5559, Argv{"--auth"});
    ASSERT_TRUE(v2->ready() && v1->ready() && locked->ready()) << testing::read_file(home / "dev-v2.log");

    env = testing::isolated_environment(home);
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
    fs::create_symlink("/usr/bin/adb", home / "bin" / "adb");
    adb_port = testing::free_loopback_port();
    env.emplace_back("ANDROID_ADB_SERVER_PORT", std::to_string(adb_port));
    session = std::make_unique<WebDriverSession>(VELMARO_PROGRAM, env);
    ASSERT_EQ(session->wait_for("return typeof window.velmaroShell === 'object' && document.readyState === 'complete'",
                                30s),
              true);
  }

  void TearDown() override {
    session.reset();
    // The server is a daemon of its own: it would outlive the test.
    adb_here("kill-server");
    if (auto server = adb_server()) ::kill(*server, SIGKILL);
  }

  // A command through the page bridge; {"ok": reply} or {"error": text}.
  json call(const std::string& command, const json& args = json::object()) {
    return session->execute_async(
        "const [command, args, done] = arguments;"
        "window.velmaroShell.invoke(command, args).then(v => done({ok: v}), e => done({error: String(e)}));",
        json::array({command, args}));
  }
  json ok(const std::string& command, const json& args = json::object()) {
    auto reply = call(command, args);
    EXPECT_TRUE(reply.contains("ok")) << command << ": " << reply.dump();
    return reply.value("ok", json());
  }
  std::string error_of(const std::string& command, const json& args) {
    auto reply = call(command, args);
    EXPECT_TRUE(reply.contains("error")) << command << ": " << reply.dump();
    return reply.value("error", "");
  }

  // The program's list, serial to device.
  std::map<std::string, json> devices() {
    std::map<std::string, json> out;
    for (const auto& d : ok("list_devices")) out[d["serial"]] = d;
    return out;
  }
  bool listed_as(const std::string& serial, const std::string& state) {
    auto all = devices();
    return all.count(serial) && all[serial]["state"] == state;
  }
  void wait_until_all_listed() {
    ASSERT_TRUE(testing::spin_until(
        [&] {
          return listed_as(v2->emulator_serial(), "device") && listed_as(v1->emulator_serial(), "device") &&
                 listed_as(locked->emulator_serial(), "unauthorized");
        },
        30s))
        << json(devices()).dump();
  }

  // Debian's adb run by the test itself, on the program's server.
  int adb_here(const std::string& args) {
    const std::string line = "HOME='" + home.path().string() + "' ANDROID_ADB_SERVER_PORT=" + std::to_string(adb_port) +
                             " /usr/bin/adb " + args + " >/dev/null 2>&1";
    return std::system(line.c_str());
  }
  // The adb server of this test, found by the port in its environment.
  std::optional<pid_t> adb_server() {
    const std::string mark = "ANDROID_ADB_SERVER_PORT=" + std::to_string(adb_port) + std::string(1, '\0');
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream cmdline(entry.path() / "cmdline");
      std::string args((std::istreambuf_iterator<char>(cmdline)), {});
      if (args.find("fork-server") == std::string::npos) continue;
      std::ifstream environ(entry.path() / "environ");
      std::string vars((std::istreambuf_iterator<char>(environ)), {});
      if (vars.find(mark) != std::string::npos && !testing::process_gone(std::stoi(name))) return std::stoi(name);
    }
    return std::nullopt;
  }

  TempDir home;
  testing::PrivateSessionBus bus;
  WebDriverSession::Environment env;
  unsigned short adb_port = 0;
  std::unique_ptr<SimDevice> v2, v1, locked;
  std::unique_ptr<WebDriverSession> session;
};

TEST_F(RealAdbE2eTest, ListsEachDeviceWithItsProbesAndTheUnauthorizedOneWithAdbsAdvice) {
  wait_until_all_listed();
  auto all = devices();
  for (const SimDevice* sim : {v2.get(), v1.get()}) {
    SCOPED_TRACE(sim->emulator_serial());
    const json& d = all[sim->emulator_serial()];
    EXPECT_EQ(d["hardwareSerial"], "SIM" + std::to_string(sim->port()));
    EXPECT_EQ(d["androidVersion"], "13");
    EXPECT_EQ(d["sdk"], 33);
    EXPECT_EQ(d["size"], json({{"width", 1080}, {"height", 2400}}));
    // The probes went to the device's shell.
    auto commands = sim->shell_commands();
    EXPECT_TRUE(contains(commands, std::string("getprop ro.serialno"))) << json(commands).dump();
  }
  EXPECT_EQ(all[v2->emulator_serial()]["model"], "Pixel Sim");
  EXPECT_EQ(all[v1->emulator_serial()]["model"], "Nexus 5");

  // Nothing reaches the unauthorized device; adb's own advice reaches the user.
  const std::string refused = error_of("send_keyevent", {{"serial", locked->emulator_serial()}, {"keycode", 3}});
  EXPECT_NE(refused.find(kUnauthorizedAdvice), std::string::npos) << refused;
  EXPECT_TRUE(locked->opened_services().empty()) << json(locked->opened_services()).dump();
}

TEST_F(RealAdbE2eTest, ShellKeyEventsAndClipboardReachTheDeviceShellByteForByte) {
  wait_until_all_listed();
  const std::string command = R"(printf '%s|' "a b" '$HOME' \; 'back\slash' "é ü" "it's"; exit 3)";
  auto results = ok("batch_shell", {{"serials", {v2->emulator_serial(), v1->emulator_serial()}}, {"command", command}});
  ASSERT_EQ(results.size(), 2u);
  for (const SimDevice* sim : {v2.get(), v1.get()}) {
    EXPECT_TRUE(contains(sim->shell_commands(), command)) << sim->emulator_serial();
  }
  const std::string printed = "a b|$HOME|;|back\\slash|é ü|it's|";
  EXPECT_EQ(results[0]["success"], false) << results[0].dump();
  EXPECT_EQ(results[0]["output"], printed);
  // Without shell_v2 adb loses the exit status: the failure cannot be seen.
  EXPECT_EQ(results[1]["success"], true) << results[1].dump();
  EXPECT_EQ(results[1]["output"], printed);

  ok("send_keyevent", {{"serial", v2->emulator_serial()}, {"keycode", 26}});
  EXPECT_TRUE(contains(v2->shell_commands(), std::string("input keyevent 26")));
  EXPECT_TRUE(contains(v2->tool_argvs(), Argv{"input", "keyevent", "26"}));

  ok("push_clipboard", {{"serial", v1->emulator_serial()}, {"text", R"(it's $5; a\b "q" (x)|y&z)"}});
  EXPECT_TRUE(contains(v1->shell_commands(), std::string(R"(input text it\'s%s\$5\;%sa\\b%s\"q\"%s\(x\)\|y\&z)")))
      << json(v1->shell_commands()).dump();
  EXPECT_TRUE(contains(v1->tool_argvs(), Argv{"input", "text", R"(it's%s$5;%sa\b%s"q"%s(x)|y&z)"}));

  const std::string refused = error_of("push_clipboard", {{"serial", v1->emulator_serial()}, {"text", "héllo"}});
  EXPECT_EQ(refused, "Android 'input text' only supports ASCII. Use scrcpy's clipboard shortcut for Unicode text.");
  for (const auto& c : v1->shell_commands()) EXPECT_EQ(c.find("llo"), std::string::npos) << c;
}

}  // namespace
}  // namespace velmaro
