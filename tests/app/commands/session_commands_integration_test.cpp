/*
 * Drives the session, preview, group and engine commands through a command harness, with a fake
 * scrcpy program in place of the real one. The fixture stores an engine description that points at
 * the fake, and each test sends JSON text and checks three things: the reply, the events sent
 * before it, and the state left behind. That state is the session table, the stored configuration
 * and the fake's own record of its launches. Tests that start sessions leave them running, and the
 * fixture's destructor stops them before the harness and the temporary folder go away.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/config_store.h"
#include "engine/engine_info.h"
#include "presets/preset_json.h"
#include "sessions/fake_engine.h"
#include "sessions/session_exit.h"
#include "sessions/session_manager.h"
#include "support/command_harness.h"
#include "support/fixtures.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CommandHarness;
using testing::error_json;

// Members are built in declaration order and destroyed in reverse: fake_ is made from dir_, and
// env_ takes its variables from fake_. Reordering them would read a member that does not exist
// yet.
class SessionCommandsTest : public ::testing::Test {
 protected:
  // The body runs after the member initialisers, so server_ already holds its path here although
  // it is declared last.
  SessionCommandsTest() {
    testing::write_file(server_, "server");
    h.state->engine->set(fake_engine());
  }
  // Runs while every member is still alive, so the stop request goes out before the environment,
  // the fake and the harness are torn down. The reply is dropped because tests end with differing
  // numbers of sessions.
  ~SessionCommandsTest() override { (void)h.call("stop_all_sessions", "{}"); }

  // Builds a new value on each call, so a test can alter its copy and then set that as the engine.
  EngineInfo fake_engine() const { return testing::fake_engine_info(server_); }

  // The JSON of a preset whose session needs no display.
  static std::string windowless_preset() {
    Preset preset = default_preset();
    preset.window.no_window = true;
    return preset_to_json_string(preset);
  }

  // The request is joined as text: the preset goes in unquoted because it is already JSON, while
  // the serial is not escaped and must hold no quote or backslash.
  json start(const std::string& serial, bool allow_duplicate = false) {
    auto reply = h.call("start_session", R"({"request":{"serial":")" + serial + R"(","preset":)" +
                                             windowless_preset() + R"(,"allowDuplicate":)" +
                                             (allow_duplicate ? "true" : "false") + "}}");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns json.
    EXPECT_TRUE(reply.ok) << reply.json;
    return json::parse(reply.json);
  }

  // First, so that it outlives the members that point into it.
  testing::TempDir dir_;
  CommandHarness h;
  testing::FakeScrcpy fake_{dir_, json::object()};
  testing::ScopedEnv env_{fake_.env()};
  fs::path server_ = dir_.path() / "scrcpy-server";
};

// The request has no preset key at all, which is accepted; a preset of null is refused in the next
// test.
TEST_F(SessionCommandsTest, StartSessionWithoutPresetUsesTheBuiltInOne) {
  auto reply = h.call("start_session", R"({"request":{"serial":"R5CT20"}})");
  ASSERT_TRUE(reply.ok) << reply.json;
  const json info = json::parse(reply.json);
  EXPECT_EQ(info["serial"], "R5CT20");
  EXPECT_EQ(info["mode"], "mirror");
  const std::string command = info["command"];
  // The spaces at both ends make the options match as whole words, so --video-bit-rate=8M followed
  // by another character would not pass.
  EXPECT_NE(command.find(" --max-size=1080 --max-fps=60 --video-bit-rate=8M "), std::string::npos) << command;
  ASSERT_FALSE(reply.events_before.empty());
  // The event may stand anywhere in the list, since other events can also precede the reply.
  bool announced = false;
  for (const auto& e : reply.events_before) announced = announced || e.name == "session-started";
  EXPECT_TRUE(announced);
}

TEST_F(SessionCommandsTest, UnreadableRequestsAreRefusedBeforeAnyLaunch) {
  auto null_preset = h.call("start_session", R"({"request":{"serial":"R5CT20","preset":null}})");
  EXPECT_FALSE(null_preset.ok);
  EXPECT_EQ(null_preset.json,
            error_json("invalid args `request` for command `start_session`: invalid type: null, expected struct Preset"));
  auto missing = h.call("start_batch", R"({})");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, error_json("invalid args `request` for command `start_batch`: command start_batch missing "
                                     "required key request"));
  // Two independent proofs: the fake recorded no launch, and the session table gained no entry.
  EXPECT_TRUE(fake_.events("start").empty());
  EXPECT_EQ(h.call("list_sessions", "{}").json, "[]");
}

// Of A, A, B the first A starts, the second is refused because the first is still running, and B
// starts all the same. One failure therefore neither ends the batch nor undoes earlier starts.
TEST_F(SessionCommandsTest, BatchStartsInOrderAndNeverAllowsDuplicates) {
  auto reply = h.call("start_batch", R"({"request":{"serials":["A","A","B"],"preset":)" + windowless_preset() +
                                         R"(,"titlePrefix":""}})");
  ASSERT_TRUE(reply.ok) << reply.json;
  const json result = json::parse(reply.json);
  ASSERT_EQ(result["started"].size(), 2u);
  EXPECT_EQ(result["started"][0]["serial"], "A");
  // An empty prefix is still joined to the serial with its separator, which gives " - A".
  EXPECT_EQ(result["started"][0]["title"], " - A");
  EXPECT_EQ(result["started"][1]["serial"], "B");
  EXPECT_EQ(result["failed"],
            json::parse(R"([{"serial":"A","success":false,)"
                        R"("message":"A session is already running for A. Stop it first or allow duplicates.",)"
                        R"("output":""}])"));

  const json listed = json::parse(h.call("list_sessions", "{}").json);
  ASSERT_EQ(listed.size(), 2u);
  // Less-or-equal, because two quick starts may carry the same timestamp.
  EXPECT_LE(listed[0]["startedAt"].get<std::int64_t>(), listed[1]["startedAt"].get<std::int64_t>());
}

TEST_F(SessionCommandsTest, BatchWithoutEngineFailsEveryDeviceButSucceeds) {
  // An empty EngineInfo stands for a machine where nothing was detected. The command itself
  // succeeds and the reason is given once per device, in the order of the serials.
  h.state->engine->set(EngineInfo{});
  auto reply = h.call("start_batch", R"({"request":{"serials":["A","B"]}})");
  ASSERT_TRUE(reply.ok) << reply.json;
  const json result = json::parse(reply.json);
  EXPECT_TRUE(result["started"].empty());
  ASSERT_EQ(result["failed"].size(), 2u);
  EXPECT_EQ(result["failed"][1]["message"], "Not found: scrcpy is not available");
  EXPECT_EQ(h.call("start_batch", R"({"request":{"serials":[]}})").json, R"({"started":[],"failed":[]})");
}

// The steps build on each other: three sessions are started, two are told to stop by serial and
// the third by id, and the later calls then meet sessions that are already stopping.
TEST_F(SessionCommandsTest, StoppingSessions) {
  EXPECT_EQ(h.call("stop_all_sessions", "{}").json, "0");
  auto unknown = h.call("stop_session", R"({"id":"nope"})");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.json, error_json("Not found: Session is not running"));

  // Stopping sessions stay in the table until SIGKILL ends them.
  testing::FakeScrcpy stubborn(dir_, {{"on_sigterm", "ignore"}}, "stubborn");
  // Takes over from the fixture's environment for the sessions started below, so they run the fake
  // that ignores SIGTERM.
  testing::ScopedEnv stubborn_env(stubborn.env());
  const json first = start("A");
  // A second session for A needs the duplicate flag, as the first one is still running.
  start("A", true);
  const json other = start("B");
  // Stop only once each fake has its SIGTERM handler in place.
  for (int i = 0; i < 500 && stubborn.events("start").size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(stubborn.events("start").size(), 3u);
  // Serials match by exact case: "a" and "C" find nothing and "A" finds two sessions, so the count
  // is 2.
  EXPECT_EQ(h.call("stop_sessions_for_serials", R"({"serials":["a","A","C"]})").json, "2");
  EXPECT_EQ(h.call("stop_sessions_for_serials", R"({"serials":["A"]})").json, "0");  // already stopping
  // An id that is known but stopping gets a different error from the unknown id above.
  auto again = h.call("stop_session", R"({"id":")" + first["id"].get<std::string>() + R"("})");
  EXPECT_EQ(again.json, error_json("Session is already stopping"));

  auto stopped = h.call("stop_session", R"({"id":")" + other["id"].get<std::string>() + R"("})");
  EXPECT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.json, "null");
  EXPECT_EQ(h.call("stop_all_sessions", "{}").json, "0");  // every one was stopping already
  // The sessions leave the list once their processes have ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop ends on an empty list or on the deadline, and the check after it tells the two apart.
  while (h.call("list_sessions", "{}").json != "[]" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(h.call("list_sessions", "{}").json, "[]");
  // Waits instead of checking at once, so an exit event that arrives after the list is empty still
  // counts. Exactly three are expected, one per session.
  EXPECT_TRUE(h.shell->wait_for([](const auto& events) {
    return std::count_if(events.begin(), events.end(), [](const auto& e) { return e.name == "session-exited"; }) == 3;
  }));
}

TEST_F(SessionCommandsTest, SessionBehaviourIsReplacedAsAWhole) {
  // Sets a value that differs from the default and that the request below does not mention, so a
  // merge with the old values would show up as false.
  ASSERT_TRUE(h.state->config->mutate([](AppConfig& c) { c.session_behavior.show_side_toolbar = false; }));
  auto reply = h.call("set_session_behavior", R"({"behavior":{"fullscreen":true,"recordPath":"   "}})");
  ASSERT_TRUE(reply.ok) << reply.json;
  const SessionBehavior stored = config_snapshot(*h.state->config).session_behavior;
  SessionBehavior expected;
  expected.fullscreen = true;
  EXPECT_EQ(stored, expected);  // the defaults, not the earlier values; a blank folder replaced
  ASSERT_EQ(reply.events_before.back().name, "config-updated");
  // The event carries the same text as the reply, so a listener and the caller see one and the
  // same configuration.
  EXPECT_EQ(reply.events_before.back().payload, reply.json);
  EXPECT_EQ(json::parse(reply.json)["sessionBehavior"]["showSideToolbar"], true);
}

// Nothing is tidied on the way in: the repeated serial and the leading space are both kept. The
// types are strict, though, and the number 1 is refused for syncInput.
TEST_F(SessionCommandsTest, GroupIsStoredAsGiven) {
  auto reply = h.call("set_group", R"({"serials":["A","A"," b"],"master":null,"syncInput":true})");
  ASSERT_TRUE(reply.ok) << reply.json;
  const GroupConfig group = config_snapshot(*h.state->config).group;
  EXPECT_EQ(group.serials, (std::vector<std::string>{"A", "A", " b"}));
  EXPECT_EQ(group.master, std::nullopt);
  EXPECT_TRUE(group.sync_input);
  EXPECT_EQ(reply.events_before.back().name, "config-updated");
  EXPECT_FALSE(h.call("set_group", R"({"serials":["A"],"master":"A","syncInput":1})").ok);
}

TEST_F(SessionCommandsTest, PreviewShowsTheCommandLineWithoutStartingAnything) {
  Preset preset = default_preset();
  preset.recording.enabled = true;
  const std::string body = R"({"serial":null,"preset":)" + preset_to_json_string(preset) + "}";

  auto with_path = h.call("preview_preset", body);
  ASSERT_TRUE(with_path.ok) << with_path.json;
  const json preview = json::parse(with_path.json);
  // rfind with position 0 looks only at the start of the text, so a result of 0 means the command
  // begins with this prefix. The null serial shows up as the placeholder DEVICE_SERIAL.
  EXPECT_EQ(preview["command"].get<std::string>().rfind(testing::fake_scrcpy().string() +
                                                            " --serial DEVICE_SERIAL --window-title=Velmaro ",
                                                        0),
            0u)
      << preview["command"];
  // The args list leaves out the program, so index 0 is --serial and index 1 its value.
  EXPECT_EQ(preview["args"][1], "DEVICE_SERIAL");
  EXPECT_EQ(preview["warnings"], json::parse(R"(["Recording is enabled, but no output path was resolved."])"));
  EXPECT_TRUE(preview["error"].is_null());

  EngineInfo no_scrcpy = fake_engine();
  no_scrcpy.scrcpy.reset();  // the session entry plays no part in the preview
  h.state->engine->set(no_scrcpy);
  const json bare = json::parse(h.call("preview_preset", body).json);
  EXPECT_EQ(bare["command"].get<std::string>().rfind("scrcpy --serial DEVICE_SERIAL --window-title=Velmaro ", 0), 0u);
  EXPECT_EQ(bare["warnings"][0], "scrcpy version could not be detected; assuming scrcpy 4.1 command-line support.");


  // A preset whose own choices scrcpy refuses shows why, beside its line.
  Preset clash = default_preset();
  clash.input.keyboard = KeyboardMouseMode::Uhid;
  clash.input.prefer_text = true;
  // A refused preset still gets a successful reply: the reason is in the error member and the
  // arguments are filled in beside it.
  const json refused =
      json::parse(h.call("preview_preset", R"({"serial":"R5","preset":)" + preset_to_json_string(clash) + "}").json);
  EXPECT_EQ(refused["error"], "Prefer text works only with the SDK keyboard.");
  EXPECT_EQ(refused["args"][1], "R5");

  // Checked last so that it covers all three previews above.
  EXPECT_TRUE(fake_.events("start").empty());
  for (const auto& e : h.shell->events()) EXPECT_NE(e.name, "engine-log") << e.payload;
}

// After detection the reply, the last event and the stored engine must be the same text; if one of
// them lagged behind, the page would show an engine that is not the one in use.
TEST_F(SessionCommandsTest, DetectionReplacesTheEngineAndAnnouncesIt) {
  auto stored = h.call("get_engine_info", "{}");
  EXPECT_EQ(stored.json, to_reply_json(fake_engine()));

  auto detected = h.call("detect_engine", "{}");
  ASSERT_TRUE(detected.ok) << detected.json;
  EXPECT_EQ(json::parse(detected.json)["platform"], "linux");
  ASSERT_EQ(detected.events_before.back().name, "engine-changed");
  EXPECT_EQ(detected.events_before.back().payload, detected.json);
  EXPECT_EQ(to_reply_json(*h.state->engine->get()), detected.json);
}

}  // namespace
}  // namespace velmaro
