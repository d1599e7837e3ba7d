// The fake adb does what the tests of the adb bridge, the device operations and
// the wireless setup rely on.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "core/process_runner.h"
#include "support/fixtures.h"

namespace velmaro {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Argv;
using testing::FakeAdb;
using testing::TempDir;

// Each call of the fake is a process of its own, run through the program's own process runner. The
// fixture holds the runtime for that and the folder the fakes work in.
class FakeAdbTest : public ::testing::Test {
 protected:
  // Runs the fake with its scenario environment and waits for it. A nonzero exit is still a result
  // that the tests can check; failing to run or passing the limit is recorded as a test failure
  // and gives an empty output.
  CommandOutput adb(const FakeAdb& fake, std::vector<std::string> args, std::chrono::seconds limit = 20s) {
    auto out = rt.block_on(run_hidden_command(testing::fake_adb(), std::move(args), fake.env(), limit));
    EXPECT_TRUE(out.ok()) << out.error().display();
    return out ? *out : CommandOutput{};
  }

  AsyncRuntime rt{{.io_threads = 2, .cpu_threads = 1}};
  TempDir dir;
  // The first device gives no state and is listed as "device". The second is unauthorized and has
  // no model, so both the full and the sparse line of `devices -l` are covered.
  json two_devices = {
      {"devices",
       {{{"serial", "R58M123"}, {"model", "SM_G991B"}, {"product", "o1sxeea"}, {"device", "o1s"}, {"usb", "1-1"}},
        {{"serial", "192.168.1.20:5555"}, {"state", "unauthorized"}}}}};
};

TEST_F(FakeAdbTest, ListsTheScenarioDevicesInBothForms) {
  FakeAdb fake(dir, two_devices);
  EXPECT_EQ(adb(fake, {"devices", "-l"}).stdout_text,
            "List of devices attached\n"
            "R58M123                device usb:1-1 product:o1sxeea model:SM_G991B device:o1s transport_id:1\n"
            "192.168.1.20:5555      unauthorized transport_id:2\n\n");
  EXPECT_EQ(adb(fake, {"devices"}).stdout_text,
            "List of devices attached\nR58M123\tdevice\n192.168.1.20:5555\tunauthorized\n\n");
  // The journal keeps the calls in order, with the arguments as given and without the program
  // name.
  EXPECT_EQ(fake.argvs(), (std::vector<Argv>{{"devices", "-l"}, {"devices"}}));
}

TEST_F(FakeAdbTest, NamedScenarioFromTheFixtureFolder) {
  FakeAdb fake(dir, json::object());
  auto env = fake.env();
  // The first pair of env() has to be the scenario variable. Overwriting it makes the fake load a
  // scenario by name instead of the one written for this test.
  env[0].second = "one-device";
  auto out = rt.block_on(run_hidden_command(testing::fake_adb(), {"get-serialno"}, env, 20s));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->stdout_text, "R58M123\n");
}

TEST_F(FakeAdbTest, DeviceShellParsesTheCommandLineLikeADeviceWould) {
  FakeAdb fake(dir, two_devices);
  struct Case {
    std::vector<std::string> shell_args;  // after "-s R58M123 shell"
    Argv tool_argv;
  };
  // Each case pairs what adb is given with the argv the tool on the device should see. In the
  // quoting case the shell text is 'it'\''s': the quote closes, an escaped quote follows and the
  // quote opens again, which gives it's.
  const Case cases[] = {
      {{"input text 'a b'"}, {"input", "text", "a b"}},
      // adb joins its arguments with blanks: unquoted blanks split on the device.
      {{"input", "text", "a b"}, {"input", "text", "a", "b"}},
      {{"input text 'it'\\''s'"}, {"input", "text", "it's"}},
      {{"am start -a android.intent.action.VIEW -d 'https://x.test/?a=1&b=2'"},
       {"am", "start", "-a", "android.intent.action.VIEW", "-d", "https://x.test/?a=1&b=2"}},
      {{"input keyevent 3; wm size"}, {"input", "keyevent", "3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-s", "R58M123", "shell"};
    args.insert(args.end(), c.shell_args.begin(), c.shell_args.end());
    // The journal grows over the loop, so the entry at the old size is the first one this case
    // added. `input keyevent 3; wm size` runs two tools, which is why the check asks for more
    // entries and not exactly one more.
    const auto before = fake.device_argvs("R58M123").size();
    auto out = adb(fake, args);
    EXPECT_EQ(out.code, 0) << out.stderr_text;
    auto tools = fake.device_argvs("R58M123");
    ASSERT_GT(tools.size(), before) << c.shell_args[0];
    EXPECT_EQ(tools[before], c.tool_argv) << c.shell_args[0];
  }
  EXPECT_EQ(adb(fake, {"-s", "R58M123", "shell", "wm size"}).stdout_text, "Physical size: 1080x2400\n");
  // The scenario has the model as SM_G991B, the form of the device list; the property gives it
  // with a blank for the underscore.
  EXPECT_EQ(adb(fake, {"-s", "R58M123", "shell", "getprop ro.product.model"}).stdout_text, "SM G991B\n");
}

TEST_F(FakeAdbTest, TargetErrorsAreAdbs) {
  FakeAdb fake(dir, two_devices);
  FakeAdb none(dir, {{"devices", json::array()}}, "none");
  struct Case {
    // A pointer, since the cases choose between two fakes, both of which outlive the table.
    const FakeAdb* fake;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {&fake, {"shell", "true"}, "error: more than one device/emulator\n"},
      {&none, {"shell", "true"}, "error: no devices/emulators found\n"},
      {&fake, {"-s", "nope", "shell", "true"}, "error: device 'nope' not found\n"},
      {&fake, {"-s", "192.168.1.20:5555", "shell", "true"},
       "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
       "Try 'adb kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your device.\n"},
      {&fake, {"mdns", "services"}, "adb: unknown command mdns\n"},
  };
  for (const auto& c : cases) {
    auto out = adb(*c.fake, c.args);
    EXPECT_EQ(out.code, 1) << c.args.back();
    EXPECT_EQ(out.stderr_text, c.err) << c.args.back();
  }
}

TEST_F(FakeAdbTest, RulesScriptFailuresDelaysAndCrashes) {
  // Rules are matched without the `-s` serial: the prefix `pull` and the regex `^get-state$` both
  // have to hold for calls that begin with `-s R58M123`. A rule with `serial` is also tied to that
  // device.
  FakeAdb fake(dir, {{"devices", two_devices["devices"]},
                     {"rules",
                      {{{"match", {{"exact", {"devices"}}}},
                        {"first", 1},
                        {"stderr", "* cannot connect to daemon at tcp:5037: Connection refused\n"},
                        {"exit", 1}},
                       {{"match", {{"prefix", {"pull"}}}}, {"stdout", "[ 50%] /sdcard/a"}, {"exit", 1}},
                       {{"match", {{"prefix", {"shell", "crash"}}}}, {"stdout", "partial"}, {"signal", "KILL"}},
                       {{"match", {{"regex", "^get-state$"}}}, {"serial", "R58M123"}, {"delay_ms", 1500}, {"pass", true}}}}});
  auto first = adb(fake, {"devices"});
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(first.stderr_text, "* cannot connect to daemon at tcp:5037: Connection refused\n");
  auto second = adb(fake, {"devices"});
  EXPECT_EQ(second.code, 0) << "a `first: 1` rule answers once";

  // A failed transfer keeps the progress text it printed, so a caller can meet output and a
  // nonzero code together.
  auto partial = adb(fake, {"-s", "R58M123", "pull", "/sdcard/a", dir.path().string()});
  EXPECT_EQ(partial.code, 1);
  EXPECT_EQ(partial.stdout_text, "[ 50%] /sdcard/a");

  auto crash = adb(fake, {"-s", "R58M123", "shell", "crash"});
  // A process ended by a signal has no exit code, so the optional is empty and not 0. What it
  // wrote before that is still delivered.
  EXPECT_EQ(crash.code, std::nullopt);
  EXPECT_EQ(crash.stdout_text, "partial");

  // A slow call that a time limit cuts off is still journalled.
  auto slow = rt.block_on(run_hidden_command(testing::fake_adb(), {"-s", "R58M123", "get-state"}, fake.env(), 1s));
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().kind(), AppError::Kind::Timeout);
  EXPECT_EQ(fake.argvs().back(), (Argv{"-s", "R58M123", "get-state"}));
  EXPECT_EQ(adb(fake, {"-s", "192.168.1.20:5555", "get-serialno"}).stderr_text.substr(0, 27),
            "error: device unauthorized.") << "the rule holds only for its serial";
}

TEST_F(FakeAdbTest, ServerAndConnectionsKeepTheirState) {
  FakeAdb fake(dir, {{"devices", json::array()},
                     {"endpoints",
                      {{"192.168.1.30:5555", {{"connect", "ok"}, {"model", "Pixel_7"}}},
                       {"192.168.1.31:5555", {{"connect", "timeout"}}}}}});
  // The stopped server has to be remembered by the next process. The first command after it
  // reports the daemon start on standard error, and the one after that is silent again.
  EXPECT_EQ(adb(fake, {"kill-server"}).code, 0);
  auto restarted = adb(fake, {"devices"});
  EXPECT_EQ(restarted.stderr_text, "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n");
  EXPECT_EQ(adb(fake, {"devices"}).stderr_text, "");

  // An address without a port gets 5555, so the next call, which spells the port out, meets the
  // same connection and is told it already exists.
  EXPECT_EQ(adb(fake, {"connect", "192.168.1.30"}).stdout_text, "connected to 192.168.1.30:5555\n");
  EXPECT_EQ(adb(fake, {"connect", "192.168.1.30:5555"}).stdout_text, "already connected to 192.168.1.30:5555\n");
  auto timeout = adb(fake, {"connect", "192.168.1.31:5555"});
  EXPECT_EQ(timeout.code, 0) << "adb 29 exits 0 on a failed connect";
  EXPECT_EQ(timeout.stdout_text, "failed to connect to '192.168.1.31:5555': Connection timed out\n");
  // The connected endpoint joins the device list with the model from its scenario entry, although
  // the scenario starts with no devices.
  EXPECT_NE(adb(fake, {"devices", "-l"}).stdout_text.find("192.168.1.30:5555      device model:Pixel_7"), std::string::npos);
  EXPECT_EQ(adb(fake, {"disconnect", "192.168.1.30:5555"}).stdout_text, "disconnected 192.168.1.30:5555\n");
  // Disconnecting takes the entry out again, and the endpoint that timed out has not been added
  // either.
  EXPECT_EQ(adb(fake, {"devices"}).stdout_text, "List of devices attached\n\n");
}

TEST_F(FakeAdbTest, FilesMoveBetweenHostAndDeviceRootOnly) {
  FakeAdb fake(dir, two_devices);
  testing::write_file(dir / "local.txt", "payload");
  testing::write_file(dir / "outside.txt", "keep me");
  // The target ends in a slash, so it is a folder and the file keeps its local name. The device
  // path /sdcard/Download maps to sdcard/Download under the device root on the host.
  auto push = adb(fake, {"-s", "R58M123", "push", (dir / "local.txt").string(), "/sdcard/Download/"});
  EXPECT_EQ(push.code, 0) << push.stderr_text;
  EXPECT_EQ(testing::read_file(fake.device_root("R58M123") / "sdcard/Download/local.txt"), "payload");
  auto pull = adb(fake, {"-s", "R58M123", "pull", "/sdcard/Download/local.txt", (dir / "back.txt").string()});
  EXPECT_EQ(pull.code, 0) << pull.stderr_text;
  EXPECT_EQ(testing::read_file(dir / "back.txt"), "payload");
  // A device path never reaches out of the device root.
  auto rm = adb(fake, {"-s", "R58M123", "shell", "rm ../../../../../../outside.txt"});
  EXPECT_EQ(rm.code, 1);
  // Reading the file back proves that it survived; the exit code alone would not.
  EXPECT_EQ(testing::read_file(dir / "outside.txt"), "keep me");
}

TEST_F(FakeAdbTest, ScreenrecordEndsCleanlyOnPkillInt) {
  FakeAdb fake(dir, two_devices);
  // Started as a child and not through adb(), which would block until the recording ends, while
  // pkill has to run during it. The quoted file name holds a blank, so the device's command
  // parsing is involved as well.
  auto recorder = ChildProcess::start(
      rt.executor(),
      {testing::fake_adb(),
       {"-s", "R58M123", "shell", "screenrecord --bit-rate 8000000 --time-limit 180 --output-format mp4 '/sdcard/Download/rec 1.mp4'"},
       fake.env()});
  ASSERT_TRUE(recorder.ok()) << recorder.error().display();
  const auto file = fake.device_root("R58M123") / "sdcard/Download/rec 1.mp4";
  // Waits up to 500 times 10 ms, about 5 seconds, for the file. A pkill sent before the recorder
  // is up could find nothing to stop.
  for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(file));
  auto pkill = adb(fake, {"-s", "R58M123", "shell", "pkill -INT -f screenrecord"});
  EXPECT_EQ(pkill.code, 0);
  // Code 0 and no signal: the recorder handled the interrupt and ended by itself instead of being
  // killed by it.
  EXPECT_EQ(rt.block_on((*recorder)->wait()), (ExitStatus{0, std::nullopt}));
  const std::string content = testing::read_file(file);
  // The closing text shows that the file was finished and not cut off halfway.
  EXPECT_TRUE(content.ends_with("fake-screenrecord-finished\n"));
  // Nothing left to stop.
  EXPECT_EQ(adb(fake, {"-s", "R58M123", "shell", "pkill -INT -f screenrecord"}).code, 1);
}

class FakeAdbScenarioTest : public FakeAdbTest {
 protected:
  // The fake on a scenario of the fixture folder.
  CommandOutput named(const std::string& scenario, std::vector<std::string> args) {
    // env() is copied and the scenario replaced for this call; the remaining pairs still belong to
    // the one fake. That is why a connection made in one call is there in the next.
    auto env = fake.env();
    env[0].second = scenario;
    auto out = rt.block_on(run_hidden_command(testing::fake_adb(), std::move(args), env, 20s));
    EXPECT_TRUE(out.ok()) << out.error().display();
    return out ? *out : CommandOutput{};
  }
  // The empty scenario is not what the calls through named() run on, since each of them puts its
  // own scenario name in place.
  FakeAdb fake{dir, json::object()};
};

// As the real adb with a device before Android 7: no shell_v2, so a failing
// command exits 0 and its error output comes on standard output.
TEST_F(FakeAdbScenarioTest, AShellV1DeviceLosesTheExitStatus) {
  // The command writes to both streams and exits with 3, so a lost status and merged output can
  // both be seen. The scenario holds a device of each kind, and the two calls differ only in the
  // serial.
  const std::vector<std::string> failing{"shell", "echo out; echo err >&2; exit 3"};
  auto v2 = named("shell-v1-device", {"-s", "emulator-5554", failing[0], failing[1]});
  EXPECT_EQ(v2.code, 3);
  EXPECT_EQ(v2.stdout_text, "out\n");
  EXPECT_EQ(v2.stderr_text, "err\n");
  auto v1 = named("shell-v1-device", {"-s", "emulator-5556", failing[0], failing[1]});
  EXPECT_EQ(v1.code, 0);
  EXPECT_EQ(v1.stdout_text, "out\nerr\n");
  EXPECT_EQ(v1.stderr_text, "");
}

TEST_F(FakeAdbScenarioTest, OnePhoneReachedTwoWaysIsTwoEntries) {
  EXPECT_EQ(named("one-phone-two-ways", {"connect", "127.0.0.1:5555"}).stdout_text, "connected to 127.0.0.1:5555\n");
  EXPECT_EQ(named("one-phone-two-ways", {"devices"}).stdout_text,
            "List of devices attached\nemulator-5554\tdevice\n127.0.0.1:5555\tdevice\n\n");
  // The list shows two serials, but ro.serialno is the same through both, which is what tells that
  // they are one phone.
  for (const char* serial : {"emulator-5554", "127.0.0.1:5555"}) {
    EXPECT_EQ(named("one-phone-two-ways", {"-s", serial, "shell", "getprop ro.serialno"}).stdout_text, "SIM5555\n")
        << serial;
  }
  // One device behind both: what one transport writes, the other reads.
  testing::write_file(dir / "both.txt", "hi");
  const std::string both = (dir / "both.txt").string(), back = (dir / "back.txt").string();
  // Pushed through the network serial and pulled through the emulator serial, so the pull succeeds
  // only if both share one device root.
  EXPECT_EQ(named("one-phone-two-ways", {"-s", "127.0.0.1:5555", "push", both, "/sdcard/"}).code, 0);
  EXPECT_EQ(named("one-phone-two-ways", {"-s", "emulator-5554", "pull", "/sdcard/both.txt", back}).code, 0);
  EXPECT_EQ(testing::read_file(dir / "back.txt"), "hi");
}

}  // namespace
}  // namespace velmaro
