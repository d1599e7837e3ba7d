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

// Drives the real program through its page bridge and checks most actions from two sides: the
// reply the page gets, and the journal or files a simulated device kept. The fixture starts three
// devices, builds an environment with a server port of its own, then opens the session. Tear-down
// closes the session before ending the adb server. Each test first waits until all three devices
// are listed in their expected states. This flag is filled during static initialization, before
// main, and SetUp fails the test when it is false.
const bool in_private_network = testing::enter_private_network();

// Looked for as a substring, so the program may put words of its own around it, but adb's text and
// line breaks must arrive unchanged.
constexpr const char* kUnauthorizedAdvice =
    "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
    "Try 'adb kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your device.";

// A fixed seed gives the same bytes on every run, since the standard fixes mt19937's output.
// Callers use different seeds, so one file's content cannot pass for another's.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xff);
  return out;
}

// Standard padded base64, used to compare a preview with the device's file. Three bytes become
// four characters: "Man" gives "TWFu". A lone "M" (0x4D) gives v = 0x4D0000, whose top two groups
// are 19 and 16, so the result is "TQ==". Empty input gives an empty string.
std::string base64(const std::string& bytes) {
  static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as an addition because size() is unsigned: size() - 2 would wrap round for inputs
  // shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte from 0x80 up would be sign-extended, and its
    // one bits would spill over the groups of the bytes before it.
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
  }
  // One or two bytes may be left. Two give three characters and one "=", one gives two characters
  // and "==".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = (unsigned char)bytes[i] << 16 | (two ? (unsigned char)bytes[i + 1] << 8 : 0);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += two ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// T is deduced from both arguments and the two must agree, which is why callers wrap literals in
// std::string(...) or Argv{...}.
template <typename T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

class RealAdbE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing display, adb or simulator skips the test, while a missing private network or root
    // fails it. TearDown runs in either case, so it has to cope with members that were never
    // filled.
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
    // Each constructor has already polled its port for up to 400 × 50 ms, about 20 s. The devices
    // come before the program because an adb server lists the adbds it finds on these ports when
    // it starts.
    ASSERT_TRUE(v2->ready() && v1->ready() && locked->ready()) << testing::read_file(home / "dev-v2.log");

    env = testing::isolated_environment(home);
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
    fs::create_symlink("/usr/bin/adb", home / "bin" / "adb");
    // From here on the port is non-zero, which tells TearDown that a server may have to be ended.
    adb_port = testing::free_loopback_port();
    env.emplace_back("ANDROID_ADB_SERVER_PORT", std::to_string(adb_port));
    session = std::make_unique<WebDriverSession>(VELMARO_PROGRAM, env);
    ASSERT_TRUE(testing::page_ready(*session));
  }

  void TearDown() override {
    // The program goes first: while it runs, its next adb command could start a new server just
    // after this one was told to quit.
    session.reset();
    // Still zero when SetUp skipped or failed before choosing a port, so there is no server to
    // look for.
    if (adb_port == 0) return;
    // The server is a daemon of its own: it would outlive the test.
    adb_here("kill-server");
    // The fallback for a server that did not obey. The lookup matches network, port and home, so a
    // server of another test is not hit.
    if (auto server = adb_server()) ::kill(*server, SIGKILL);
  }

  // A command through the page bridge; {"ok": reply} or {"error": text}.
  json call(const std::string& command, const json& args = json::object()) {
    // Command and arguments travel as script arguments instead of being pasted into the script, so
    // quotes and backslashes need no escaping. WebDriver appends the callback last. A rejected
    // promise also calls it, so an error comes back as a value and not as a script timeout.
    return session->execute_async(
        "const [command, args, done] = arguments;"
        "window.velmaroShell.invoke(command, args).then(v => done({ok: v}), e => done({error: String(e)}));",
        json::array({command, args}));
  }
  // Uses EXPECT because gtest's ASSERT macros need a void function. After a failure the caller
  // gets a null value and goes on, so tests that read deeper into a reply assert its type first.
  json ok(const std::string& command, const json& args = json::object()) {
    auto reply = call(command, args);
    EXPECT_TRUE(reply.contains("ok")) << command << ": " << reply.dump();
    return reply.value("ok", json());
  }
  // The mirror of ok(): a command that succeeds is the failure here, and gives an empty string.
  std::string error_of(const std::string& command, const json& args) {
    auto reply = call(command, args);
    EXPECT_TRUE(reply.contains("error")) << command << ": " << reply.dump();
    return reply.value("error", "");
  }

  // The program's list, serial to device.
  std::map<std::string, json> devices() {
    // Asks the program afresh on each call, so it can be polled. Keying by serial frees the tests
    // from the list's order, and a failed call gives an empty map.
    std::map<std::string, json> out;
    for (const auto& d : ok("list_devices")) out[d["serial"]] = d;
    return out;
  }
  bool listed_as(const std::string& serial, const std::string& state) {
    auto all = devices();
    // count() comes first because operator[] on a map would insert a null entry for an unknown
    // serial.
    return all.count(serial) && all[serial]["state"] == state;
  }
  void wait_until_all_listed() {
    ASSERT_TRUE(testing::spin_until(
        [&] {
          // The locked device is expected to stay "unauthorized", as nobody confirms this computer
          // on it; waiting for "device" there would run into the time limit.
          return listed_as(v2->emulator_serial(), "device") && listed_as(v1->emulator_serial(), "device") &&
                 listed_as(locked->emulator_serial(), "unauthorized");
        },
        30s))
        << json(devices()).dump();
  }

  // Debian's adb run by the test itself, on the program's server.
  int adb_here(const std::string& args) {
    // HOME and the port must equal the program's, or this would address, or even start, a
    // different server. The shell splits args as it stands, so it has to be quoted already where
    // needed.
    const std::string line = "HOME='" + home.path().string() + "' ANDROID_ADB_SERVER_PORT=" + std::to_string(adb_port) +
                             " /usr/bin/adb " + args + " >/dev/null 2>&1";
    return std::system(line.c_str());
  }
  // The adb server of this test: in this test's network, with its port and home in its environment. Tests running
  // beside it have servers of their own, in other networks, and one may have drawn the same port number.
  std::optional<pid_t> adb_server() {
    const auto nul = std::string(1, '\0');
    // Entries in environ are separated by NUL bytes. With one on both sides, port 5037 does not
    // match 50371, and HOME= does not match a variable whose name merely ends in HOME.
    const std::string port_mark = nul + "ANDROID_ADB_SERVER_PORT=" + std::to_string(adb_port) + nul;
    const std::string home_mark = nul + "HOME=" + home.path().string() + nul;
    std::error_code ec;
    const auto network = fs::read_symlink("/proc/self/ns/net", ec);
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // The program and its adb clients can carry the same environment; this word in the command
      // line picks out the daemon.
      if (testing::read_proc_text(entry.path() / "cmdline").find("fork-server") == std::string::npos) continue;
      std::error_code gone;
      // The link's text names the namespace, so equal text means the same network. A process that
      // ended or cannot be read gives an empty path and sets the error code, which rules it out
      // even if our own link could not be read.
      if (fs::read_symlink(entry.path() / "ns" / "net", gone) != network || gone) continue;
      // The first variable has no NUL before it; adding one lets the marks match there too.
      const std::string vars = nul + testing::read_proc_text(entry.path() / "environ");
      if (vars.find(port_mark) != std::string::npos && vars.find(home_mark) != std::string::npos &&
          !testing::process_gone(std::stoi(name)))
        return std::stoi(name);
    }
    return std::nullopt;
  }

  // Members are destroyed in reverse order, so the devices end before the folder that holds their
  // files and logs is released.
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
  // Pictures are taken only on request. The waits are not asserted, so a slow layout affects the
  // picture and not the test's result.
  if (std::getenv("VELMARO_E2E_SHOTS")) {
    session->wait_for("return " + testing::kLayoutShown, 30s);
    session->wait_for("return document.querySelectorAll('[data-testid=device-card]').length === 3 || null", 20s);
    testing::keep_screenshot(*session, "real-adb-devices");
  }
  EXPECT_EQ(all[v2->emulator_serial()]["model"], "Pixel Sim");
  // The simulator was started with "Nexus_5"; the program shows the underscore as a blank.
  EXPECT_EQ(all[v1->emulator_serial()]["model"], "Nexus 5");

  // Nothing reaches the unauthorized device; adb's own advice reaches the user.
  const std::string refused = error_of("send_keyevent", {{"serial", locked->emulator_serial()}, {"keycode", 3}});
  EXPECT_NE(refused.find(kUnauthorizedAdvice), std::string::npos) << refused;
  EXPECT_TRUE(locked->opened_services().empty()) << json(locked->opened_services()).dump();
}

TEST_F(RealAdbE2eTest, ShellKeyEventsAndClipboardReachTheDeviceShellByteForByte) {
  wait_until_all_listed();
  // One argument for each quoting hazard: blank, dollar sign, semicolon, backslash, non-ASCII
  // letters and apostrophe. printf repeats its format for every argument, so each of the six ends
  // in "|". The exit status 3 tells whether failures are passed on.
  const std::string command = R"(printf '%s|' "a b" '$HOME' \; 'back\slash' "é ü" "it's"; exit 3)";
  auto results = ok("batch_shell", {{"serials", {v2->emulator_serial(), v1->emulator_serial()}}, {"command", command}});
  ASSERT_EQ(results.size(), 2u);
  for (const SimDevice* sim : {v2.get(), v1.get()}) {
    EXPECT_TRUE(contains(sim->shell_commands(), command)) << sim->emulator_serial();
  }
  const std::string printed = "a b|$HOME|;|back\\slash|é ü|it's|";
  // Results come in the order of the requested serials, so the first belongs to the device with
  // shell_v2, which reports the status 3.
  EXPECT_EQ(results[0]["success"], false) << results[0].dump();
  EXPECT_EQ(results[0]["output"], printed);
  // Without shell_v2 adb loses the exit status: the failure cannot be seen.
  EXPECT_EQ(results[1]["success"], true) << results[1].dump();
  EXPECT_EQ(results[1]["message"], "Command completed");
  EXPECT_EQ(results[1]["output"], printed);

  ok("send_keyevent", {{"serial", v2->emulator_serial()}, {"keycode", 26}});
  EXPECT_TRUE(contains(v2->shell_commands(), std::string("input keyevent 26")));
  // The shell command is what adb sent; the argv is what the device's shell made of it. Checking
  // both separates an escaping mistake from a transport mistake.
  EXPECT_TRUE(contains(v2->tool_argvs(), Argv{"input", "keyevent", "26"}));

  ok("push_clipboard", {{"serial", v1->emulator_serial()}, {"text", R"(it's $5; a\b "q" (x)|y&z)"}});
  // Two layers: blanks become %s, which Android's input tool turns back into blanks, and shell
  // characters get a backslash. The device's shell strips the backslashes, so a\b is sent as a\\b
  // and reaches the tool as a\b again.
  EXPECT_TRUE(contains(v1->shell_commands(), std::string(R"(input text it\'s%s\$5\;%sa\\b%s\"q\"%s\(x\)\|y\&z)")))
      << json(v1->shell_commands()).dump();
  EXPECT_TRUE(contains(v1->tool_argvs(), Argv{"input", "text", R"(it's%s$5;%sa\b%s"q"%s(x)|y&z)"}));

  const std::string refused = error_of("push_clipboard", {{"serial", v1->emulator_serial()}, {"text", "héllo"}});
  EXPECT_EQ(refused, "Android 'input text' only supports ASCII. Use scrcpy's clipboard shortcut for Unicode text.");
  // Looks for the plain tail of "héllo", which would show up even if the accented letter had been
  // dropped or mangled on the way.
  for (const auto& c : v1->shell_commands()) EXPECT_EQ(c.find("llo"), std::string::npos) << c;
}

TEST_F(RealAdbE2eTest, FilesAndInstallsMoveByteForByte) {
  wait_until_all_listed();
  const std::string serial = v2->emulator_serial();
  // Up: a name with blanks, quotes and non-ASCII letters; 3 MB of every byte value.
  const std::string name = "a b 'q' \"d\" é.bin";
  // 3 << 20 is 3,145,728 bytes, far more than one 64 KiB block of adb's file transfer, so the
  // joins between blocks are tested too.
  const std::string bytes = random_bytes(3 << 20, 1);
  testing::write_file(home / name, bytes);
  auto pushed = ok("push_file", {{"serial", serial}, {"path", (home / name).string()}});
  EXPECT_EQ(pushed["success"], true) << pushed.dump();
  EXPECT_EQ(pushed["message"], "Pushed to /sdcard/Download/" + name);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of binary data on a
  // mismatch.
  EXPECT_TRUE(testing::read_file(v2->root() / "sdcard/Download" / name) == bytes) << "the pushed file differs";
  // The path stands in single quotes, where an apostrophe has to close the quotes, add an escaped
  // one and open them again: 'q' becomes '\''q'\''.
  EXPECT_TRUE(contains(v2->shell_commands(),
                       std::string("am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d "
                                   "'file:///sdcard/Download/a b '\\''q'\\'' \"d\" é.bin'")))
      << json(v2->shell_commands()).dump();

  // Down, into a folder that does not exist yet.
  const std::string remote = "/sdcard/DCIM/x y 'z' ü.bin";
  const std::string down = random_bytes(2 << 20, 2);
  // The leading slash is cut off because joining a path with an absolute one discards the left
  // side, and the file would land in the machine's own /sdcard.
  testing::write_file(v2->root() / remote.substr(1), down);
  const fs::path local = home / "down here" / "ü 'copy'.bin";
  auto pulled = ok("download_file", {{"serial", serial}, {"remotePath", remote}, {"localPath", local.string()}});
  EXPECT_EQ(pulled["success"], true) << pulled.dump();
  EXPECT_TRUE(testing::read_file(local) == down) << "the downloaded file differs";

  const std::string missing =
      error_of("download_file",
               {{"serial", serial}, {"remotePath", "/sdcard/none.bin"}, {"localPath", local.string()}});
  EXPECT_NE(missing.find("adb: error: failed to stat remote object '/sdcard/none.bin': No such file or directory"),
            std::string::npos)
      << missing;
  EXPECT_TRUE(testing::read_file(local) == down) << "a failed download touched the earlier file";
  EXPECT_EQ(error_of("push_file", {{"serial", serial}, {"path", (home / "nope.bin").string()}}),
            "Not found: File not found: " + (home / "nope.bin").string());

  // A streamed install: the device reads exactly the file's bytes.
  const std::string apk = "PK\x03\x04" + random_bytes(1 << 20, 3);
  testing::write_file(home / "my app é.apk", apk);
  auto installed = ok("install_apk", {{"serial", serial}, {"path", (home / "my app é.apk").string()}});
  EXPECT_EQ(installed["code"], 0) << installed.dump();
  EXPECT_TRUE(testing::read_file(v2->root() / "data/app/streamed.apk") == apk) << "the streamed APK differs";
  // A stream carries no length of its own, so -S must state it: 4 signature bytes plus 1,048,576
  // random ones make 1,048,580.
  EXPECT_TRUE(contains(v2->tool_argvs(), Argv{"cmd", "package", "install", "-r", "-S", std::to_string(apk.size())}))
      << json(v2->tool_argvs()).dump();

  // Lacks the "PK" signature that the file above starts with, so the install is refused and that
  // refusal has to reach the caller.
  testing::write_file(home / "broken.apk", "not a zip at all");
  const std::string failed = error_of("install_apk", {{"serial", serial}, {"path", (home / "broken.apk").string()}});
  EXPECT_NE(failed.find("Failure [INSTALL_PARSE_FAILED_NOT_APK"), std::string::npos) << failed;
}

TEST_F(RealAdbE2eTest, ScreenshotsThePreviewAndARecordingComeFromTheDevice) {
  wait_until_all_listed();
  const std::string serial = v2->emulator_serial();
  const std::string screen = testing::read_file(v2->root() / "system/screen.png");
  // Guards the comparison below: an empty picture would encode to an empty string and could match
  // an empty preview.
  ASSERT_GT(screen.size(), 1000u);

  auto saved = ok("take_screenshot", {{"serial", serial}});
  ASSERT_TRUE(saved.is_object()) << saved.dump();
  const std::string shot = testing::read_file(saved["path"].get<std::string>());
  // JPEG, PNG and RIFF (WebP's container) are all accepted, as the request names no format.
  EXPECT_TRUE(shot.starts_with("\xff\xd8\xff") || shot.starts_with("\x89PNG") || shot.starts_with("RIFF"))
      << saved.dump();
  EXPECT_TRUE(contains(v2->tool_argvs(), Argv{"screencap", "-p"})) << json(v2->tool_argvs()).dump();

  ok("capture_screenshot_for_preview", {{"serial", serial}});
  auto image = ok("screenshot_preview_image", {{"serial", serial}});
  ASSERT_TRUE(image.is_string()) << image.dump();
  // Exact equality shows that the preview is passed on without re-encoding, which is not demanded
  // of the saved screenshot.
  EXPECT_TRUE(image.get<std::string>() == base64(screen)) << "the preview is not the device's own PNG";

  // Recorded on the device, stopped with SIGINT so the file is finished, pulled and removed.
  auto started = ok("start_screen_recording", {{"serial", v1->emulator_serial()}, {"format", "mp4"}});
  ASSERT_TRUE(started.is_object()) << started.dump();
  const std::string remote = started["remotePath"].get<std::string>();
  // Stopping before the file exists could signal a recorder that has not begun yet.
  ASSERT_TRUE(testing::spin_until([&] { return fs::exists(v1->root() / remote.substr(1)); }, 20s)) << remote;
  auto stopped = ok("stop_screen_recording", {{"serial", v1->emulator_serial()}});
  ASSERT_TRUE(stopped.is_object()) << stopped.dump();
  EXPECT_EQ(testing::read_file(stopped["path"].get<std::string>()), "sim-mp4-header\nsim-screenrecord-finished\n");
  EXPECT_FALSE(fs::exists(v1->root() / remote.substr(1))) << "the device's copy was not removed";
  bool interrupted = false;
  // The size is tested first, since begin() + 3 is invalid for a shorter argv. The pattern is
  // compared by its beginning only, so what follows the tool's name is left open.
  for (const auto& argv : v1->tool_argvs())
    interrupted |= argv.size() == 4 && Argv(argv.begin(), argv.begin() + 3) == Argv{"pkill", "-INT", "-f"} &&
                   argv[3].starts_with("screenrecord");
  EXPECT_TRUE(interrupted) << json(v1->tool_argvs()).dump();
}

TEST_F(RealAdbE2eTest, NetworkTransportsAndTheSwitchToTcpip) {
  wait_until_all_listed();
  // One phone reached two ways is two entries with one hardware serial.
  auto connected = ok("connect_wireless", {{"address", v1->endpoint()}});
  EXPECT_EQ(connected["success"], true) << connected.dump();
  EXPECT_EQ(connected["device"]["hardwareSerial"], "SIM5557") << connected.dump();
  auto all = devices();
  ASSERT_TRUE(all.count(v1->endpoint())) << json(all).dump();
  EXPECT_EQ(all[v1->endpoint()]["connection"], "wifi");
  EXPECT_EQ(all[v1->endpoint()]["hardwareSerial"], all[v1->emulator_serial()]["hardwareSerial"]);
  // Each transport makes its own connection handshake, and the journal records both, so the
  // emulator entry and the network entry count one each.
  int handshakes = 0;
  for (const auto& e : v1->journal()) handshakes += e.value("kind", "") == "cnxn";
  EXPECT_EQ(handshakes, 2) << "the emulator transport and the network one";

  auto gone = ok("disconnect_wireless", {{"address", v1->endpoint()}});
  EXPECT_EQ(gone["message"], "disconnected " + v1->endpoint()) << gone.dump();
  EXPECT_FALSE(devices().count(v1->endpoint()));

  const std::string refused = error_of("connect_wireless", {{"address", locked->endpoint()}});
  EXPECT_NE(refused.find("failed to authenticate to " + locked->endpoint()), std::string::npos) << refused;

  // Switched on port 5555, emulator-5556's Wi-Fi address (127.0.0.1) leads to the other device's adbd.
  const std::string wrong = error_of("enable_tcpip", {{"serial", v1->emulator_serial()}, {"port", 5555}});
  EXPECT_EQ(wrong,
            "The connection to 127.0.0.1:5555 reached another device (serial SIM5555), not emulator-5556 (serial "
            "SIM5557); it was not saved");
  // The device had already been told to switch; the mix-up shows only after connecting, when the
  // serials are compared.
  EXPECT_TRUE(contains(v1->opened_services(), std::string("tcpip:5555")));
  auto saved_addresses = [&] {
    std::vector<std::string> out;
    const json config = ok("get_config");
    for (const auto& d : config["savedDevices"]) out.push_back(d["address"]);
    return out;
  };
  // Disconnecting did not remove the first entry, and neither the refused device nor the
  // mismatched one added another.
  EXPECT_EQ(saved_addresses(), Argv{v1->endpoint()}) << "only the endpoint connected by hand is saved";

  // emulator-5554 switched on its own port is the same device behind both transports.
  auto switched = ok("enable_tcpip", {{"serial", v2->emulator_serial()}, {"port", 5555}});
  EXPECT_EQ(switched["success"], true) << switched.dump();
  EXPECT_EQ(switched["message"], "Connected wirelessly to 127.0.0.1:5555");
  EXPECT_TRUE(contains(v2->opened_services(), std::string("tcpip:5555")));
  auto config = ok("get_config");
  ASSERT_EQ(config["savedDevices"].size(), 2u) << config["savedDevices"].dump();
  // The new device is expected after the one saved earlier, hence index 1.
  EXPECT_EQ(config["savedDevices"][1]["address"], "127.0.0.1:5555");
  EXPECT_EQ(config["savedDevices"][1]["hardwareSerial"], "SIM5555");
}

TEST_F(RealAdbE2eTest, ADeviceThatGoesAwayAndAServerKilledUnderTheProgram) {
  wait_until_all_listed();
  // stop() returns once the process has been reaped, so the time taken next lies after its real
  // end.
  v1->stop(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  // Timed to the start of the listing that no longer shows it ready, so that a slow reply under load does not count.
  std::chrono::steady_clock::time_point asked;
  ASSERT_TRUE(testing::spin_until(
      [&] {
        asked = std::chrono::steady_clock::now();
        return !listed_as(v1->emulator_serial(), "device");
      },
      30s));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(asked - killed);
  EXPECT_LE(took, 2s) << "a listing begun " << took.count() << " ms after the device went away still showed it ready";
  const std::string failed = error_of("send_keyevent", {{"serial", v1->emulator_serial()}, {"keycode", 3}});
  // adb shows an emulator transport whose adbd went away offline for a moment, then drops it.
  EXPECT_TRUE(failed.ends_with(": error: device offline") ||
              failed.ends_with(": error: device 'emulator-5556' not found"))
      << failed;

  auto server = adb_server();
  ASSERT_TRUE(server);
  ::kill(*server, SIGKILL);
  // The next command must not meet the old server while it is dying. A zombie counts as gone, as
  // it no longer serves anything.
  ASSERT_TRUE(testing::spin_until([&] { return testing::process_gone(*server); }, 10s));
  // The next command starts a server again, which finds the devices that are left (offline until their handshake).
  EXPECT_TRUE(call("list_devices").contains("ok"));
  EXPECT_TRUE(testing::spin_until([&] { return listed_as(v2->emulator_serial(), "device"); }, 20s))
      << json(devices()).dump();
  EXPECT_FALSE(devices().count(v1->emulator_serial())) << json(devices()).dump();
  auto server_again = adb_server();
  ASSERT_TRUE(server_again);
  // The lookup passes over dead processes, and a different pid shows that a new daemon is running.
  EXPECT_NE(*server_again, *server);
  // Keycode 4 was not sent earlier in this test, so its journal entry can only come from the new
  // server.
  ok("send_keyevent", {{"serial", v2->emulator_serial()}, {"keycode", 4}});
  EXPECT_TRUE(contains(v2->tool_argvs(), Argv{"input", "keyevent", "4"}));
}

}  // namespace
}  // namespace velmaro
