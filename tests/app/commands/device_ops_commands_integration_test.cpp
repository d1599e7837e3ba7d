// The device operations' commands as the page calls them: their arguments by
// key, their replies' JSON and the session look-up of the toolbar commands.

#include <gtest/gtest.h>

#include "sessions/session_manager.h"
#include "support/command_harness.h"
#include "support/png_fixtures.h"

namespace velmaro {
namespace {

using testing::CommandHarness;
using testing::error_json;
using testing::write_file;

// A harness whose fake adb is described by a scenario file with one device, R58M123. The base is
// built first and supplies `home`; `scenario` must stay declared before `env`, because members are
// initialised in declaration order and `env` reads its path.
struct Harness : CommandHarness {
  Harness()
      : scenario(home.path() / "scenario.json"),
        env({{"FAKE_ADB_SCENARIO", scenario.string()}}) {
    write_file(home.path() / "shot.png", testing::make_rgba_png(8, 4));
    write_file(scenario, nlohmann::json{{"devices",
                                         {{{"serial", "R58M123"},
                                           {"clipboard", "copied"},
                                           {"screencap_file", (home.path() / "shot.png").string()}}}}}
                             .dump());
  }
  std::filesystem::path scenario;
  testing::ScopedEnv env;
};

TEST(DeviceOpsCommands, RepliesCarryTheRecordsInTheirOrder) {
  Harness h;
  write_file(h.home.path() / "a.apk", "apk");

  // The path is pasted into the JSON unescaped, so it must hold no quote or backslash.
  auto install = h.call("install_apk", R"({"serial":"R58M123","path":")" + (h.home.path() / "a.apk").string() + "\"}");
  ASSERT_TRUE(install.ok) << install.json;
  // The command text varies with the paths of the run, so only the text around it is compared. The
  // two checks still fix the member order, from `command` to `stderr`.
  EXPECT_EQ(install.json.find(R"({"command":")"), 0u) << install.json;
  EXPECT_NE(install.json.find(R"(","success":true,"code":0,"stdout":"Performing Streamed Install\nSuccess\n","stderr":"")"),
            std::string::npos)
      << install.json;

  // A missing APK is reported inside the device's own record, with its serial, not as one error
  // for the whole batch.
  auto batch = h.call("batch_install_apk", R"({"serials":["R58M123"],"path":"/nowhere.apk"})");
  EXPECT_EQ(batch.json,
            R"([{"serial":"R58M123","success":false,"message":"Not found: APK not found: /nowhere.apk","output":""}])");

  auto pulled = h.call("pull_clipboard", R"({"serial":"R58M123"})");
  EXPECT_EQ(pulled.json, R"("copied")");

  // Capturing replies only null; the picture is kept under the serial and fetched by the next
  // command, which is why a serial that was never captured gets an error.
  auto captured = h.call("capture_screenshot_for_preview", R"({"serial":"R58M123"})");
  EXPECT_EQ(captured.json, "null");
  auto image = h.call("screenshot_preview_image", R"({"serial":"R58M123"})");
  EXPECT_EQ(image.json.substr(0, 9), R"("iVBORw0K)");
  auto none = h.call("screenshot_preview_image", R"({"serial":"other"})");
  EXPECT_EQ(none.json, error_json("No captured screenshot available for other"));

  auto shot = h.call("take_screenshot", R"({"serial":"R58M123"})");
  ASSERT_TRUE(shot.ok) << shot.json;
  EXPECT_EQ(shot.json.find(R"({"path":")"), 0u);
  EXPECT_NE(shot.json.find(R"(","serial":"R58M123","kind":"screenshot"})"), std::string::npos) << shot.json;

  auto stop = h.call("stop_screen_recording", R"({"serial":"R58M123"})");
  EXPECT_EQ(stop.json, error_json("No active screen recording for this device"));
  auto name = h.call("get_default_recording_name", R"({"serial":"a:b","format":null})");
  // The colon of `a:b` becomes an underscore. The 13 characters are the opening quote and the name
  // up to the dash after the serial; the rest is not compared.
  EXPECT_EQ(name.json.substr(0, 13), R"("Velmaro-a_b-)");
}

TEST(DeviceOpsCommands, ToolbarCommandsNeedARunningSession) {
  Harness h;
  for (const char* command : {"toolbar_upload_file", "toolbar_install_apk"}) {
    auto reply = h.call(command, R"({"sessionId":"gone"})", "toolbar-gone");
    EXPECT_EQ(reply.json, error_json("Not found: The mirroring session is no longer running")) << command;
  }
  // The session is looked up before a file dialog opens, so a user is not asked to pick a file
  // that has nowhere to go.
  EXPECT_TRUE(h.shell->dialogs().empty());
  EXPECT_TRUE(h.shell->events_named("file-op-progress").empty());
}

// The toolbar of a mirrored device learns of the device's recording from its
// context, so it can stop what it started, also when it opened later.
TEST(DeviceOpsCommands, TheToolbarContextCarriesTheRunningRecording) {
  Harness h;
  SessionEntry session;
  session.info.id = "7";
  session.info.serial = "R58M123";
  session.info.title = "Galaxy";
  {
    // The session is entered by hand, with no mirroring started. The block releases the mutex
    // before the first call, whose session look-up could otherwise wait for it.
    std::lock_guard lock(h.state->sessions->sessions->mutex);
    h.state->sessions->sessions->entries["7"] = session;
  }
  auto idle = h.call("get_toolbar_context", R"({"sessionId":"7"})", "toolbar-7");
  EXPECT_EQ(idle.json, R"({"sessionId":"7","serial":"R58M123","title":"Galaxy","recording":null})");

  auto started = h.call("start_screen_recording", R"({"serial":"R58M123","outputPath":null,"format":"mp4"})", "toolbar-7");
  ASSERT_TRUE(started.ok) << started.json;
  auto recording = h.call("get_toolbar_context", R"({"sessionId":"7"})", "toolbar-7");
  // The reply of the start command is spliced in as it came, so the context must carry the same
  // record, member for member. The recording was started by serial and the context is asked for by
  // session id; the session's serial links the two.
  EXPECT_EQ(recording.json, R"({"sessionId":"7","serial":"R58M123","title":"Galaxy","recording":)" + started.json + "}");

  auto stopped = h.call("stop_screen_recording", R"({"serial":"R58M123"})", "toolbar-7");
  ASSERT_TRUE(stopped.ok) << stopped.json;
  // After the stop the context must equal the idle one again, with `recording` back to null.
  EXPECT_EQ(h.call("get_toolbar_context", R"({"sessionId":"7"})", "toolbar-7").json, idle.json);
}

}  // namespace
}  // namespace velmaro
