// Clipboard exchange as the device's shell sees it, and camera listing
// through the fake scrcpy.

#include <gtest/gtest.h>

#include "device_ops/cameras.h"
#include "device_ops/clipboard.h"
#include "device_ops/device_ops_fixture.h"

namespace velmaro::device_ops {
namespace {

using testing::Argv;
using testing::DeviceOps;

nlohmann::json phones() {
  return {{"devices",
           {{{"serial", "R58M123"}, {"clipboard", "  hello\nworld\n"}},
            {{"serial", "BLANK"}, {"clipboard", " \n"}},
            {{"serial", "OLD"},
             {"shell_rules",
              {{{"match", {{"prefix", {"cmd"}}}}, {"stdout", "Unknown command: clipboard\n"}, {"exit", 255}},
               {{"match", {{"prefix", {"input"}}}}, {"stderr", "java.lang.SecurityException: Injecting denied\n"},
                {"exit", 1}}}}}}}};
}

const std::string kNoClipboard =
    "This Android build does not expose its clipboard through adb. scrcpy's clipboard sync can still copy device "
    "changes to the PC automatically.";

TEST(PullClipboard, TrimsAndCopiesOrSaysTheDeviceHidesIt) {
  DeviceOps t(phones());
  t.shell->clipboard = "before";
  auto text = t.run(pull_clipboard(*t.manager, "R58M123"));
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_EQ(*text, "hello\nworld");
  EXPECT_EQ(t.shell->clipboard, "hello\nworld");
  EXPECT_EQ(t.adb_calls("-s").back(), (Argv{"-s", "R58M123", "shell", "cmd clipboard get"}));

  t.shell->clipboard = "kept";
  for (const char* serial : {"BLANK", "OLD"}) {
    auto refused = t.run(pull_clipboard(*t.manager, serial));
    ASSERT_FALSE(refused) << serial;
    EXPECT_EQ(refused.error().display(), kNoClipboard);
  }
  EXPECT_EQ(t.shell->clipboard, "kept");
}

TEST(PushClipboard, TheDeviceShellReceivesTheTextUnchanged) {
  DeviceOps t(phones());
  struct Case {
    std::optional<std::string> text;
    std::string pc_clipboard;
    std::string adb_command;  // what adb is given
    Argv device;              // what `input` receives after the device shell parsed it
  };
  const Case cases[] = {
      {std::nullopt, "a b", "input text a%sb", {"input", "text", "a%sb"}},
      {"", "a b", "input text a%sb", {"input", "text", "a%sb"}},
      {"it's $5", "", "input text it\\'s%s\\$5", {"input", "text", "it's%s$5"}},
      {"x*y?[a]#~{b}!\tz;(q)|&<>`\"\\", "", "", {"input", "text", "x*y?[a]#~{b}!\tz;(q)|&<>`\"\\"}},
      {"x\ny", "", "input text x %s y", {"input", "text", "x", "%s", "y"}},
      {"   ", "", "input text %s%s%s", {"input", "text", "%s%s%s"}},
  };
  for (const auto& c : cases) {
    t.shell->clipboard = c.pc_clipboard;
    auto out = t.run(push_clipboard(*t.manager, "R58M123", c.text));
    ASSERT_TRUE(out) << out.error().display();
    EXPECT_TRUE(out->success);
    if (!c.adb_command.empty()) EXPECT_EQ(t.adb_calls("-s").back().back(), c.adb_command);
    EXPECT_EQ(t.device_tools("input").back(), c.device) << c.text.value_or("(clipboard)");
  }
}

TEST(PushClipboard, RefusesBeforeAnythingIsSent) {
  DeviceOps t(phones());
  auto accented = t.run(push_clipboard(*t.manager, "R58M123", "caf\u00e9"));
  ASSERT_FALSE(accented);
  EXPECT_EQ(accented.error().display(),
            "Android 'input text' only supports ASCII. Use scrcpy's clipboard shortcut for Unicode text.");
  t.shell->clipboard.reset();
  auto empty = t.run(push_clipboard(*t.manager, "R58M123", std::nullopt));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind(), AppError::Kind::Clipboard);
  EXPECT_EQ(empty.error().display().rfind("Clipboard error: PC clipboard is empty or unavailable: ", 0), 0u);
  EXPECT_TRUE(t.adb_calls("-s").empty());

  auto denied = t.run(push_clipboard(*t.manager, "OLD", "hi"));
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().kind(), AppError::Kind::CommandFailed);
  EXPECT_NE(denied.error().text().find("\"input text hi\": java.lang.SecurityException: Injecting denied"),
            std::string::npos)
      << denied.error().text();
}

struct Cameras : DeviceOps {
  explicit Cameras(const nlohmann::json& answers)
      : DeviceOps(nlohmann::json{{"devices", {{{"serial", "R58M123"}}}}}),
        scrcpy(dir, {{"answers", answers}}),
        scrcpy_env(scrcpy.env()) {
    EngineInfo info = *engine->get();
    info.scrcpy = EngineTool{"scrcpy", testing::fake_scrcpy().string(), "custom", std::nullopt};
    engine->set(info);
  }
  testing::FakeScrcpy scrcpy;
  testing::ScopedEnv scrcpy_env;
};

TEST(ScanCameras, RunsScrcpyWithAdbAndParsesWhatItPrints) {
  Cameras t(nlohmann::json{{"--list-cameras",
              {{"stdout", "[server] INFO: List of cameras:\n    --camera-id=0    (back, 4000x3000, fps=[15, 30])\n"},
               {"stderr", "    --camera-id=1    (front, 1920x1080, fps=[30])\n"},
               {"exit", 0}}},
             {"--list-camera-sizes", {{"stdout", "- 1920x1080\n- 4000x3000\n"}, {"exit", 1}}}});
  auto found = t.run(scan_cameras(*t.manager, "R58M123"));
  ASSERT_TRUE(found) << found.error().display();
  ASSERT_EQ(found->cameras.size(), 2u);
  EXPECT_EQ(found->cameras[1].label, "Camera 1 (front)");
  EXPECT_EQ(found->raw.find("\n    --camera-id=1"), found->raw.find("fps=[15, 30])\n") + 14);  // stdout, "\n", stderr
  EXPECT_EQ(found->command, testing::fake_scrcpy().string() + " -s R58M123 --list-cameras");
  auto start = t.scrcpy.events("start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0]["argv"], (nlohmann::json{"-s", "R58M123", "--list-cameras"}));
  EXPECT_EQ(start[0]["env"]["ADB"], testing::fake_adb().string());

  for (const auto& [id, argv] :
       std::vector<std::pair<std::optional<std::string>, nlohmann::json>>{
           {std::nullopt, {"-s", "R58M123", "--list-camera-sizes"}},
           {"  ", {"-s", "R58M123", "--list-camera-sizes"}},
           {" 2", {"-s", "R58M123", "--list-camera-sizes", "--camera-id= 2"}}}) {
    auto sizes = t.run(scan_camera_sizes(*t.manager, "R58M123", id));
    ASSERT_TRUE(sizes) << sizes.error().display();  // a failed exit still lists
    ASSERT_EQ(sizes->sizes.size(), 2u);
    EXPECT_EQ(sizes->sizes[0].label, "4000x3000");
    EXPECT_EQ(t.scrcpy.events("start").back()["argv"], argv);
  }
}

TEST(ScanCameras, FailsOnlyWhenScrcpyFailedSilently) {
  Cameras silent(nlohmann::json{{"--list-cameras", {{"stdout", ""}, {"exit", 2}}}});
  auto failed = silent.run(scan_cameras(*silent.manager, "R58M123"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AppError::Kind::CommandFailed);

  Cameras talking(nlohmann::json{{"--list-cameras", {{"stderr", "ERROR: Could not find any ADB device\n"}, {"exit", 1}}}});
  auto listed = talking.run(scan_cameras(*talking.manager, "R58M123"));
  ASSERT_TRUE(listed) << listed.error().display();
  EXPECT_TRUE(listed->cameras.empty());
  EXPECT_NE(listed->raw.find("Could not find any ADB device"), std::string::npos);

  Cameras none(nlohmann::json::object());
  EngineInfo info = *none.engine->get();
  info.scrcpy.reset();
  none.engine->set(info);
  auto missing = none.run(scan_cameras(*none.manager, "R58M123"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Not found: scrcpy is not available. Check Settings / Engine.");
}

}  // namespace
}  // namespace velmaro::device_ops
