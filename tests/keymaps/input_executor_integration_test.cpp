// Input, key events and shell commands through the fake adb, whose device
// shell (Debian's mksh) runs stub tools that record the argv they receive.

#include "keymaps/input_executor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adb/adb_bridge_fixture.h"
#include "core/command_output_reply.h"
#include "core/commands/replies.h"
#include "core/time_stamps.h"

namespace velmaro::keymaps {
namespace {

using testing::AdbBridge;
using Argv = std::vector<std::string>;

nlohmann::json device(const std::string& serial, nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json d = {{"serial", serial}, {"size", "1080x2400"}};
  d.update(extra);
  return d;
}

nlohmann::json scenario(std::vector<nlohmann::json> devices, nlohmann::json rules = nlohmann::json::array()) {
  return {{"devices", devices}, {"rules", rules}};
}

// What the device tools of one serial received, in order.
std::vector<Argv> device_tools(const AdbBridge& b, const std::string& serial) { return b.adb.device_argvs(serial); }

std::size_t wm_size_calls(const AdbBridge& b, const std::string& serial) {
  std::size_t n = 0;
  for (const Argv& argv : device_tools(b, serial)) n += argv == Argv{"wm", "size"};
  return n;
}

RelayRequest request(std::vector<std::string> serials, InputAction action,
                     CoordinateMode mode = CoordinateMode::Normalized) {
  return RelayRequest{std::move(serials), std::move(action), mode};
}

TEST(RelayInput, ServesDevicesInOrderAndRecordsEachOutcome) {
  AdbBridge b(scenario({device("A", {{"state", "offline"}}), device("B")}));
  auto results = b.run(relay_input(*b.manager, request({"A", "B"}, TapAction{0.5f, 0.5f})));
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0], (BatchResult{"A", false, "Could not parse screen size from: ", ""}));
  EXPECT_EQ((*results)[1], (BatchResult{"B", true, "Input relayed", ""}));
  EXPECT_EQ(device_tools(b, "B"), (std::vector<Argv>{{"wm", "size"}, {"input", "tap", "540", "1200"}}));
  EXPECT_EQ(to_reply_json(*results),
            R"([{"serial":"A","success":false,"message":"Could not parse screen size from: ","output":""},)"
            R"({"serial":"B","success":true,"message":"Input relayed","output":""}])");
}

TEST(RelayInput, RefusesAnEmptyTargetListAndRunsNothing) {
  AdbBridge b(scenario({device("A")}));
  auto results = b.run(relay_input(*b.manager, request({}, TapAction{0.5f, 0.5f})));
  ASSERT_FALSE(results);
  EXPECT_EQ(results.error().display(), "Select at least one target device");
  EXPECT_TRUE(b.adb.argvs().empty());
}

TEST(RunInputAction, UsesAFreshScreenSizeAndAsksAgainWhenItIsStale) {
  struct Case {
    const char* what;
    std::int64_t age_ms;
    bool with_size;
    std::size_t wm_calls;
    Argv tap;
  };
  const Case cases[] = {
      {"5 s old", 5000, true, 0, {"input", "tap", "500", "250"}},
      {"20 s old", 20000, true, 1, {"input", "tap", "540", "1200"}},
      {"no size", 0, false, 1, {"input", "tap", "540", "1200"}},
  };
  for (const Case& c : cases) {
    AdbBridge b(scenario({device("A")}));
    adb::DeviceProbe cached;
    if (c.with_size) cached.screen_size = adb::ScreenSize{1000, 500};
    cached.model = "kept";
    cached.probed_at = now_epoch_millis() - c.age_ms;
    b.manager->store_probe("A", cached);

    auto run = b.run(run_input_action(*b.manager, "A", TapAction{0.5f, 0.5f}, CoordinateMode::Normalized));
    ASSERT_TRUE(run) << c.what << ": " << run.error().display();
    EXPECT_EQ(wm_size_calls(b, "A"), c.wm_calls) << c.what;
    EXPECT_EQ(device_tools(b, "A").back(), c.tap) << c.what;
    auto record = b.manager->cached_probe("A");
    ASSERT_TRUE(record && record->screen_size);
    if (c.wm_calls) {
      EXPECT_EQ(*record->screen_size, (adb::ScreenSize{1080, 2400})) << c.what;
      EXPECT_GE(record->probed_at, now_epoch_millis() - 5000) << c.what;
    }
    EXPECT_EQ(record->model, "kept") << c.what;  // only size and time are renewed
  }
}

TEST(RunInputAction, OverrideSizeWinsAndAnUnreadableSizeSendsNothing) {
  AdbBridge b(scenario({device("O", {{"override_size", "720x1600"}}), device("G", {{"wm_size", "  garbage\n"}})}));
  auto over = b.run(run_input_action(*b.manager, "O", TapAction{1, 1}, CoordinateMode::Normalized));
  ASSERT_TRUE(over) << over.error().display();
  EXPECT_EQ(device_tools(b, "O").back(), (Argv{"input", "tap", "719", "1599"}));

  auto bad = b.run(run_input_action(*b.manager, "G", KeyAction{4}, CoordinateMode::Normalized));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "Could not parse screen size from: garbage");
  EXPECT_EQ(device_tools(b, "G"), (std::vector<Argv>{{"wm", "size"}}));
  EXPECT_FALSE(b.manager->cached_probe("G").has_value());
}

TEST(RunInputAction, TextReachesTheDeviceAsOneUnchangedWordAndNonAsciiNeverLeaves) {
  AdbBridge b(scenario({device("A")}));
  // Every character a shell would act on; blanks arrive as "%s" for the input tool.
  const std::string typed = "it's(a)$HOME;x|y&z*?[b]#~{c}!\"q\"\\`w`<>";
  auto run = b.run(run_input_action(*b.manager, "A", TextAction{typed + " end"}, CoordinateMode::Normalized));
  ASSERT_TRUE(run) << run.error().display();
  EXPECT_EQ(device_tools(b, "A").back(), (Argv{"input", "text", typed + "%send"}));

  const auto calls_before = b.adb.argvs().size();
  auto refused = b.run(run_input_action(*b.manager, "A", TextAction{"h\xc3\xa9"}, CoordinateMode::Normalized));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "Android 'input text' only supports ASCII. Use scrcpy's clipboard shortcut for Unicode text.");
  for (std::size_t i = calls_before; i < b.adb.argvs().size(); ++i) {
    EXPECT_EQ(b.adb.argvs()[i].back(), "wm size") << "only the size may be asked for";
  }
}

TEST(RunInputAction, AFailingInputCommandIsTheCommandFailedError) {
  AdbBridge b(scenario({device("A", {{"shell_rules", {{{"match", {{"prefix", {"input"}}}}, {"stderr", "no\n"}, {"exit", 3}}}}})}));
  auto run = b.run(run_input_action(*b.manager, "A", KeyAction{4}, CoordinateMode::Normalized));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().display().rfind("Command failed: ", 0), 0u) << run.error().display();
  EXPECT_NE(run.error().display().find("input keyevent 4\": no"), std::string::npos) << run.error().display();
}

TEST(KeyEvents, KeycodesOutsideTheRangeNeverRunAdb) {
  AdbBridge b(scenario({device("A"), device("B"), device("C")}));
  for (std::int32_t bad : {-1, 1001}) {
    auto r = b.run(adb_keyevent(*b.manager, "A", bad));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Invalid keycode");
  }
  auto batch = b.run(batch_keyevent(*b.manager, {"A", "B", "C"}, 5000));
  ASSERT_EQ(batch.size(), 3u);
  for (const auto& r : batch) EXPECT_EQ(r.message, "Invalid keycode");
  EXPECT_TRUE(b.adb.argvs().empty());

  auto edge = b.run(adb_keyevent(*b.manager, "A", 1000));
  ASSERT_TRUE(edge) << edge.error().display();
  EXPECT_EQ(device_tools(b, "A").back(), (Argv{"input", "keyevent", "1000"}));
  EXPECT_EQ(to_reply_json(*edge).rfind(R"({"command":")", 0), 0u);

  auto sent = b.run(batch_keyevent(*b.manager, {"B", "missing"}, 4));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (BatchResult{"B", true, "Key sent", ""}));
  EXPECT_FALSE(sent[1].success);
  EXPECT_EQ(sent[1].message.rfind("Command failed: ", 0), 0u) << sent[1].message;
  EXPECT_TRUE(b.run(batch_keyevent(*b.manager, {}, 4)).empty());
}

TEST(BatchShell, ReportsEachDevicesExitAndOutput) {
  AdbBridge b(scenario({device("A"), device("B")}, {{{"match", {{"prefix", {"shell", "boom"}}}}, {"signal", "KILL"}}}));
  auto blank = b.run(batch_shell(*b.manager, {"A"}, "   "));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().display(), "Enter an ADB shell command");
  EXPECT_TRUE(b.adb.argvs().empty());

  auto ok = b.run(batch_shell(*b.manager, {"A", "B"}, " echo hi "));
  ASSERT_TRUE(ok);
  EXPECT_EQ(b.adb.argvs().back(), (Argv{"-s", "B", "shell", " echo hi "}));  // sent untrimmed
  EXPECT_EQ((*ok)[0], (BatchResult{"A", true, "Command completed", "hi"}));
  EXPECT_EQ((*ok)[1].serial, "B");

  auto failed = b.run(batch_shell(*b.manager, {"A"}, "echo out; echo err >&2; exit 1"));
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)[0], (BatchResult{"A", false, "Exit code Some(1)", "out\nerr"}));

  auto killed = b.run(batch_shell(*b.manager, {"A", "B"}, "boom"));
  ASSERT_TRUE(killed);
  EXPECT_EQ((*killed)[0].message, "Exit code None");
  EXPECT_FALSE((*killed)[0].success);
  EXPECT_EQ((*killed)[1].message, "Exit code None");

  auto none = b.run(batch_shell(*b.manager, {}, "ls"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(BatchShell, ADeviceWithoutAdbGetsTheErrorAndTheNextIsServed) {
  AdbBridge b(scenario({device("A")}));
  b.engine->set(EngineInfo{});  // no adb known
  auto r = b.run(batch_shell(*b.manager, {"A", "B"}, "ls"));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  for (const auto& one : *r) {
    EXPECT_EQ(one, (BatchResult{one.serial, false, "Not found: adb is not available. Check Settings / Engine.", ""}));
  }
}

}  // namespace
}  // namespace velmaro::keymaps
