/*
 * Launches sessions against a fake scrcpy process and checks what reaches the shell's events, the
 * engine log, the session log file and the saved config. A test describes the fake's behaviour as
 * JSON, puts it in place through environment variables, and then launches through the fixture. A
 * launch returns while scrcpy is still running, so output and exit arrive later from the runtime
 * and have to be waited for before they are asserted on. Fake and environment must therefore be in
 * place before the launch. Whatever still runs when a test body ends is stopped by the fixture's
 * destructor.
 */
#include "sessions/session_launch.h"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/config_store.h"
#include "core/command_line.h"
#include "core/async_runtime.h"
#include "sessions/session_exit.h"
#include "sessions/fake_engine.h"
#include "support/fixtures.h"
#include "support/paths.h"
#include "support/recording_shell.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::RecordingShell;

// The journal's "start" lines once `count` fakes have written theirs.
std::vector<json> started_fakes(const testing::FakeScrcpy& fake, std::size_t count) {
  // The fakes are separate processes, so their journal is polled. After ten seconds the short list
  // is returned instead of an error, which is why callers check how many entries they got before
  // they read one.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  auto starts = fake.events("start");
  while (starts.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    starts = fake.events("start");
  }
  return starts;
}

// Wires a session manager to a recording shell, a config store in a temporary directory and a slot
// holding the fake engine. The manager shares these objects with the fixture, so a test can change
// the config or the engine after construction and the next launch sees it.
class SessionLaunch : public ::testing::Test {
 protected:
  SessionLaunch() {
    shell_ = std::make_shared<RecordingShell>();
    logger_ = std::make_shared<EngineLogger>(shell_);
    store_ = std::make_shared<ConfigStore>(dir_.path() / "config/config.json", AppConfig{});
    engine_ = std::make_shared<EngineSlot>();
    server_ = dir_.path() / "bin/scrcpy-server";
    testing::write_file(server_, "server");
    engine_->set(fake_engine());
    manager_ = new_session_manager(shell_, store_, engine_, logger_, runtime_.executor());
    // Set before any launch, so that session logs land in the temporary directory where the tests
    // can read them.
    manager_->logs_dir = dir_.path() / "logs";
  }

  // The order matters: stop_all_and_wait is a coroutine that needs a running runtime, so the
  // sessions are ended first and the runtime after them. Tests that leave a fake running rely on
  // this. Their FakeScrcpy and ScopedEnv objects are locals of the test body and are already gone
  // by now.
  ~SessionLaunch() override {
    runtime_.block_on(stop_all_and_wait(manager_));
    runtime_.stop();
  }

  EngineInfo fake_engine() const { return testing::fake_engine_info(server_); }

  // A preset whose session needs no display.
  static Preset windowless() {
    Preset preset = default_preset();
    preset.window.no_window = true;
    return preset;
  }

  StartSessionRequest request(std::string serial) const {
    StartSessionRequest r;
    r.serial = std::move(serial);
    r.preset = windowless();
    return r;
  }

  // Blocks the test thread until the launch has succeeded or been refused, not until scrcpy exits.
  Result<SessionInfo> start(StartSessionRequest r) { return runtime_.block_on(start_scrcpy_session(manager_, r)); }

  // Parses the recorded events afresh on each call and keeps their order, so two calls can differ
  // while a session is still writing.
  std::vector<json> engine_log() const {
    std::vector<json> out;
    for (const auto& e : shell_->events_named("engine-log")) out.push_back(json::parse(e.payload));
    return out;
  }

  // The "session-exited" payload of `id`, once it came.
  std::optional<json> exited(const std::string& id, std::chrono::milliseconds limit = 10s) {
    std::optional<json> found;
    // Several sessions can exit within one test, so the name alone is not enough and the id is
    // compared too. If the limit passes first, `found` stays empty and the caller gets nullopt.
    shell_->wait_for(
        [&](const std::vector<RecordingShell::Event>& events) {
          for (const auto& e : events) {
            if (e.name != "session-exited") continue;
            auto payload = json::parse(e.payload);
            if (payload["id"] == id) {
              found = payload;
              return true;
            }
          }
          return false;
        },
        limit);
    return found;
  }

  // Waits for an engine-log line; a fake has its signal handlers once it prints.
  bool wait_for_log(const std::string& message) {
    // The whole message has to match, including the "[stdout] " or "[stderr] " prefix that is put
    // before a line of output.
    return shell_->wait_for([&](const std::vector<RecordingShell::Event>& events) {
      for (const auto& e : events) {
        if (e.name == "engine-log" && json::parse(e.payload)["message"] == message) return true;
      }
      return false;
    });
  }

  // Looks once and does not wait. Call it after exited(), when the session's lines are already in
  // the log; called earlier it can miss a line that is still on its way.
  bool log_has(const std::string& message) const {
    for (const auto& entry : engine_log()) {
      if (entry["message"] == message) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order. The directory comes first here so that it outlives
  // everything that may use files in it, and the manager comes last so that it goes before the
  // runtime whose executor it was given.
  testing::TempDir dir_;
  AsyncRuntime runtime_;
  std::shared_ptr<RecordingShell> shell_;
  std::shared_ptr<EngineLogger> logger_;
  std::shared_ptr<ConfigStore> store_;
  std::shared_ptr<EngineSlot> engine_;
  fs::path server_;
  std::shared_ptr<SessionManager> manager_;
};

// Follows one session from launch to exit and compares the views of it: the returned info, the
// shell events, the engine log, the arguments and environment the process received, and the log
// file.
TEST_F(SessionLaunch, StartsScrcpyAndReportsItsOutputAndExit) {
  // A plain string is printed on stdout, and an object with a "stderr" key goes to the other
  // stream.
  testing::FakeScrcpy fake(dir_, {{"lines", {"INFO: Renderer: opengl", json{{"stderr", "WARN: slow\r"}}}},
                                  {"run_ms", 300}});
  testing::ScopedEnv env(fake.env());
  // With a display set and no video driver chosen in the test's own environment, the "x11" found
  // in the fake's environment further down must have been added by the launch.
  testing::ScopedEnv display(testing::EnvVars{{"DISPLAY", ":99"}});
  ::unsetenv("SDL_VIDEODRIVER");

  auto info = start(request(" adb://R5CT20 "));
  ASSERT_TRUE(info) << info.error().display();
  EXPECT_EQ(info->serial, "R5CT20");
  EXPECT_EQ(info->title, "Velmaro - R5CT20");
  EXPECT_EQ(info->id.size(), 36u);
  EXPECT_GT(info->pid, 0u);
  EXPECT_EQ(info->mode, PresetMode::Mirror);
  EXPECT_EQ(info->recording_path, std::nullopt);
  // The blank at the end of the expected prefix makes sure that the serial ends there and that
  // more arguments follow.
  EXPECT_TRUE(info->command.starts_with(testing::fake_scrcpy().string() + " --serial R5CT20 ")) << info->command;

  const auto started = shell_->events_named("session-started");
  // Exactly one event, carrying the same JSON that the caller of the launch would get as its
  // reply.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].payload, to_reply_json(*info));

  auto exit = exited(info->id);
  ASSERT_TRUE(exit);
  EXPECT_EQ((*exit)["code"], 0);
  EXPECT_EQ((*exit)["success"], true);
  EXPECT_TRUE((*exit)["error"].is_null());
  EXPECT_EQ((*exit)["serial"], "R5CT20");
  EXPECT_GE((*exit)["durationMs"].get<std::int64_t>(), 0);

  // The engine log in order: the sanitised serial, the builder's warnings
  // (scrcpy 3.1 without a window has no control), the start, the command
  // line, the output, the exit.
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& entry : engine_log()) lines.emplace_back(entry["level"], entry["message"]);
  const std::vector<std::pair<std::string, std::string>> head = {
      {"info", "Using sanitized device target R5CT20"},
      {"warn", "The SDK mouse needs video playback; leaving out --mouse=sdk."},
      {"warn", "Stay awake needs control of the device; leaving out --stay-awake."},
      {"info", "Starting session for R5CT20"},
      {"command", info->command},
  };
  // Five head lines, two lines of output and the exit line make at least eight. The output lines
  // are looked up without a position, because they come from two separate streams and their order
  // relative to each other is not fixed.
  ASSERT_GE(lines.size(), head.size() + 3);
  EXPECT_EQ(std::vector(lines.begin(), lines.begin() + head.size()), head);
  EXPECT_TRUE(log_has("[stdout] INFO: Renderer: opengl"));
  EXPECT_TRUE(log_has("[stderr] WARN: slow"));  // the carriage return before the line feed is gone
  // The exit line being last shows that both streams were logged before the exit was reported.
  EXPECT_EQ(lines.back(), (std::pair<std::string, std::string>{"info", "Session exited normally (code 0)"}));

  // What scrcpy was given.
  const auto starts = started_fakes(fake, 1);
  ASSERT_EQ(starts.size(), 1u);
  // The journal's argv leaves out the program name, so its first entry is already "--serial".
  std::vector<std::string> argv = starts[0]["argv"];
  EXPECT_EQ(argv.front(), "--serial");
  EXPECT_NE(std::find(argv.begin(), argv.end(), "--no-window"), argv.end());
  // Rebuilds the display line from the arguments that really arrived, so the command shown to the
  // user cannot drift from the one that was run.
  EXPECT_EQ(display_command_line(testing::fake_scrcpy().string(), argv), info->command);
  EXPECT_EQ(starts[0]["env"]["ADB"], testing::fake_adb().string());
  EXPECT_EQ(starts[0]["env"]["SCRCPY_SERVER_PATH"], server_.string());
  EXPECT_EQ(starts[0]["env"]["SDL_VIDEODRIVER"], "x11");

  // The session log file holds both streams.
  const std::string log = testing::read_file(dir_.path() / "logs" / ("session-" + info->id + ".log"));
  // Each line in the file starts with a bracketed time stamp that differs from run to run, so the
  // search begins at its closing bracket.
  EXPECT_NE(log.find("] [stdout] INFO: Renderer: opengl\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] [stderr] WARN: slow\n"), std::string::npos) << log;
  // By the time the exit event is seen, the session has left the list.
  EXPECT_TRUE(list_sessions(*manager_).empty());
}

TEST_F(SessionLaunch, AFailedExitIsSummarisedAndReported) {
  // Two stderr lines with different levels: the short error must pick the ERROR line, while the
  // long report must keep both.
  testing::FakeScrcpy fake(dir_, {{"lines", {json{{"stderr", "INFO: connecting"}},
                                             json{{"stderr", "ERROR: Could not find any ADB device"}}}},
                                  {"run_ms", 0},
                                  {"exit_code", 2}});
  testing::ScopedEnv env(fake.env());
  auto info = start(request("R5CT20"));
  ASSERT_TRUE(info) << info.error().display();
  auto exit = exited(info->id);
  ASSERT_TRUE(exit);
  EXPECT_EQ((*exit)["code"], 2);
  EXPECT_EQ((*exit)["success"], false);
  EXPECT_EQ((*exit)["error"], "ERROR: Could not find any ADB device");
  EXPECT_TRUE(log_has("Session exited with code 2: ERROR: Could not find any ADB device"));
  // Without this flag the test would pass if no message matched, because the checks inside the
  // loop would never run.
  bool report = false;
  for (const auto& entry : engine_log()) {
    const std::string message = entry["message"];
    if (!message.starts_with("scrcpy failed for R5CT20 (exit code 2)\n")) continue;
    report = true;
    // The report belongs to no session in the log, unlike output lines, which carry their
    // session's id.
    EXPECT_TRUE(entry["sessionId"].is_null());
    EXPECT_NE(message.find("\nExecutable: " + testing::fake_scrcpy().string() + "\n"), std::string::npos);
    EXPECT_NE(message.find("\nArguments: [\"--serial\", \"R5CT20\", "), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with("\nCaptured stderr:\nINFO: connecting\nERROR: Could not find any ADB device"))
        << message;
  }
  EXPECT_TRUE(report);
}

TEST_F(SessionLaunch, StopSendsSigtermFirst) {
  testing::FakeScrcpy fake(dir_, {{"sigterm_exit_code", 0}});
  testing::ScopedEnv env(fake.env());
  auto info = start(request("R5CT20"));
  ASSERT_TRUE(info);
  // The stop must not be sent earlier. Without a handler SIGTERM ends the process by default, and
  // then there would be neither a journal entry nor the exit code 0 expected below.
  ASSERT_TRUE(wait_for_log("[stdout] INFO: Texture: 1080x2400"));

  ASSERT_TRUE(stop_session_by_id(*manager_, info->id));
  // Three answers are told apart: the first stop is accepted, a second one during the shutdown is
  // refused as already stopping, and one after the exit finds no session.
  EXPECT_EQ(stop_session_by_id(*manager_, info->id).error().display(), "Session is already stopping");
  auto exit = exited(info->id);
  ASSERT_TRUE(exit);
  const auto signals = fake.events("signal");
  ASSERT_FALSE(signals.empty());
  EXPECT_EQ(signals[0]["signal"], "TERM");
  EXPECT_EQ((*exit)["code"], 0);  // what scrcpy exited with after SIGTERM
  EXPECT_TRUE(log_has("Stopping session " + info->id));
  EXPECT_EQ(stop_session_by_id(*manager_, info->id).error().display(), "Not found: Session is not running");
}

// Covers the step from SIGTERM to SIGKILL. The fake records the first signal and carries on, so
// only the kill can end it.
TEST_F(SessionLaunch, AScrcpyThatIgnoresSigtermIsKilledWithinTheStopAllBound) {
  testing::FakeScrcpy fake(dir_, {{"on_sigterm", "ignore"}});
  testing::ScopedEnv env(fake.env());
  auto info = start(request("R5CT20"));
  ASSERT_TRUE(info);
  ASSERT_TRUE(wait_for_log("[stdout] INFO: Texture: 1080x2400"));

  const auto before = std::chrono::steady_clock::now();
  // The result counts the sessions that were stopped: one here, and zero for the same call at the
  // end, when nothing is left.
  EXPECT_EQ(runtime_.block_on(stop_all_and_wait(manager_)), 1u);
  // The extra second leaves room for scheduling on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - before, manager_->timings.stop_all_bound + 1s);
  EXPECT_TRUE(list_sessions(*manager_).empty());
  auto exit = exited(info->id);
  ASSERT_TRUE(exit);
  EXPECT_TRUE((*exit)["code"].is_null());  // SIGKILL: no exit code
  EXPECT_EQ((*exit)["success"], false);
  EXPECT_EQ(fake.events("signal").at(0)["action"], "ignored");
  // A process ended by SIGKILL gets no chance to write an "exit" line, so an empty list confirms
  // how it died.
  EXPECT_TRUE(fake.events("exit").empty());
  EXPECT_EQ(runtime_.block_on(stop_all_and_wait(manager_)), 0u);
}

TEST_F(SessionLaunch, ASerialStillStartingIsReservedAgainstASecondLaunch) {
  testing::FakeScrcpy fake(dir_, json::object());
  testing::ScopedEnv env(fake.env());
  // Both launches are spawned before either result is awaited, so they overlap. A check against
  // running sessions alone could let both through; the serial has to be reserved while its launch
  // is under way.
  auto first = runtime_.spawn(start_scrcpy_session(manager_, request("R5CT20")),
                                     boost::asio::use_future);
  auto second = runtime_.spawn(start_scrcpy_session(manager_, request("R5CT20")),
                                      boost::asio::use_future);
  auto a = first.get();
  auto b = second.get();
  // Either launch may win, so the test asks for exactly one success and then reads the error from
  // whichever lost.
  ASSERT_NE(a.ok(), b.ok());
  const auto& refused = a.ok() ? b : a;
  EXPECT_EQ(refused.error().display(),
            "A session is already running for R5CT20. Stop it first or allow duplicates.");
  EXPECT_EQ(list_sessions(*manager_).size(), 1u);

  // Allowed duplicates start; serials differing in case are no duplicates.
  StartSessionRequest again = request("R5CT20");
  again.allow_duplicate = true;
  auto duplicate = start(again);
  ASSERT_TRUE(duplicate);
  ASSERT_TRUE(start(request("r5ct20")));
  const auto listed = list_sessions(*manager_);
  // The first winner, the allowed duplicate and the lower-case serial make three.
  ASSERT_EQ(listed.size(), 3u);
  // The comparison is strict, so sessions with equal start times still count as sorted.
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                             [](const SessionInfo& x, const SessionInfo& y) { return x.started_at < y.started_at; }));
}

TEST_F(SessionLaunch, RefusalsComeBeforeScrcpyExists) {
  testing::FakeScrcpy fake(dir_, json::object());
  testing::ScopedEnv env(fake.env());
  // `error` is compared as a prefix, because the failure to start a program ends in a reason that
  // is not fixed here.
  struct Case {
    std::string name;
    std::optional<EngineInfo> engine;
    std::string serial;
    std::string error;
  };
  // The engines lack more than one part on purpose. This one has neither scrcpy nor a server and
  // must report scrcpy; the next has neither adb nor a server and must report adb. Together they
  // pin the order of the checks.
  EngineInfo no_scrcpy = fake_engine();
  no_scrcpy.scrcpy.reset();
  no_scrcpy.scrcpy_session.reset();
  no_scrcpy.server.reset();
  EngineInfo no_adb = fake_engine();
  no_adb.adb.reset();
  no_adb.server.reset();
  EngineInfo no_server = fake_engine();
  no_server.server.reset();
  EngineInfo missing_program = fake_engine();
  // The engine looks complete, so the availability checks pass and the launch fails only when the
  // process is to be started.
  missing_program.scrcpy_session->path = (dir_.path() / "nowhere/scrcpy").string();
  const Case cases[] = {
      {"blank serial", fake_engine(), " \t\xE2\x80\x8B", "A device serial is required"},
      {"prefix only", fake_engine(), "usb://", "A device serial is required"},
      {"no engine", std::nullopt, "R5CT20", "Engine information is not available"},
      {"no scrcpy wins", no_scrcpy, "R5CT20", "Not found: scrcpy is not available"},
      {"then adb", no_adb, "R5CT20", "Not found: adb is not available"},
      {"then the server", no_server, "R5CT20",
       "scrcpy-server is missing. Download the matching server into bin/ or configure SCRCPY_SERVER_PATH."},
      {"a program that cannot start", missing_program, "R5CT20",
       "Could not start scrcpy at " + missing_program.scrcpy_session->path + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.engine) {
      engine_->set(*c.engine);
    } else {
      // A new slot that was never set stands for "no engine". The shared slot is put back at the
      // end of the round, so the next case can fill it again.
      manager_->engine = std::make_shared<EngineSlot>();
    }
    auto result = start(request(c.serial));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().display().starts_with(c.error)) << result.error().display();
    manager_->engine = engine_;
  }
  // A line that scrcpy itself would refuse is never run.
  StartSessionRequest clash = request("R5CT20");
  // Each option is acceptable alone; it is the combination that gets refused.
  clash.preset.input.otg = true;
  clash.preset.input.no_control = true;
  auto refused = start(clash);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "OTG mode cannot run with control disabled.");
  EXPECT_TRUE(fake.events("start").empty());
  EXPECT_TRUE(shell_->events_named("session-started").empty());
  EXPECT_TRUE(list_sessions(*manager_).empty());
  // The folder itself may exist, but no log may be left in it. The existence test has to come
  // first, because fs::is_empty throws on a missing path.
  EXPECT_FALSE(fs::exists(dir_.path() / "logs") && !fs::is_empty(dir_.path() / "logs"));
  // Failed launches must give their reservation back; a serial left in here would stay blocked for
  // later launches.
  EXPECT_TRUE(manager_->sessions->starting.empty());
}

TEST_F(SessionLaunch, TitlesAliasesAndRememberedWindows) {
  testing::FakeScrcpy fake(dir_, json::object());
  testing::ScopedEnv env(fake.env());
  ASSERT_TRUE(store_->mutate([](AppConfig& c) {
    c.aliases["R5CT20"] = "Living room";
    c.session_behavior.remember_window_position = true;
    c.window_positions["R5CT20"] = WindowGeometry{-20, 30, 400, 800};
  }));
  auto aliased = start(request("R5CT20"));
  ASSERT_TRUE(aliased);
  EXPECT_EQ(aliased->title, "Velmaro - Living room");

  StartSessionRequest untitled = request("emulator-5554");
  // An empty title differs from no title: the info keeps the empty string as given, while scrcpy
  // still receives the default title.
  untitled.window_title = "";
  auto empty = start(untitled);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->title, "");

  // Two fakes write their lines in the order they get to it.
  std::map<std::string, std::vector<std::string>> argv_by_serial;
  // The arguments begin with "--serial", the serial and the window title, so index 1 identifies
  // the session and index 2 is its title.
  for (const auto& start : started_fakes(fake, 2)) argv_by_serial[start["argv"][1]] = start["argv"];
  ASSERT_EQ(argv_by_serial.size(), 2u);
  const auto& first = argv_by_serial["R5CT20"];
  const auto& second = argv_by_serial["emulator-5554"];
  EXPECT_EQ(first[2], "--window-title=Velmaro - Living room");
  EXPECT_EQ(second[2], "--window-title=Velmaro - emulator-5554");  // scrcpy's default title
  // --no-window: no position is handed over even though one is remembered.
  EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const std::string& a) { return a.starts_with("--window-x="); }),
            0);
}

TEST_F(SessionLaunch, ASessionLogFolderThatCannotBeMadeDoesNotStopTheSession) {
  testing::FakeScrcpy fake(dir_, {{"lines", {"INFO: hello"}}, {"run_ms", 100}});
  testing::ScopedEnv env(fake.env());
  // A plain file named "logs" makes it impossible to create a folder there. The launch must go on
  // without a log file, and the output must still reach the engine log.
  testing::write_file(dir_.path() / "logs", "a file where the folder should be");
  auto info = start(request("R5CT20"));
  ASSERT_TRUE(info) << info.error().display();
  ASSERT_TRUE(exited(info->id));
  EXPECT_TRUE(log_has("[stdout] INFO: hello"));
}

TEST_F(SessionLaunch, ARecordingSessionCarriesItsFile) {
  testing::FakeScrcpy fake(dir_, {{"run_ms", 100}});
  testing::ScopedEnv env(fake.env());
  // Recording is switched on in the saved config and not in the request, so the launch has to read
  // the store to know about it.
  ASSERT_TRUE(store_->mutate([&](AppConfig& c) {
    c.session_behavior.record_feed = true;
    c.session_behavior.record_path = (dir_.path() / "feed").string();
  }));
  auto info = start(request("R5CT20"));
  ASSERT_TRUE(info) << info.error().display();
  ASSERT_TRUE(info->recording_path);
  // Only the start of the name is compared, since the rest depends on the time of the launch.
  EXPECT_TRUE(info->recording_path->starts_with((dir_.path() / "feed/R5CT20_").string()));
  std::vector<std::string> argv = started_fakes(fake, 1).at(0)["argv"];
  EXPECT_NE(std::find(argv.begin(), argv.end(), "--record=" + *info->recording_path), argv.end());
  EXPECT_NE(std::find(argv.begin(), argv.end(), "--record-format=mp4"), argv.end());
}

TEST_F(SessionLaunch, TheLastWindowRectangleSeenIsSavedForTheSerial) {
  // One second is long enough for two looks at the window, at 0 ms and at 900 ms. A shorter run
  // could end before the second look, and the case of a vanished window would go untested.
  testing::FakeScrcpy fake(dir_, {{"run_ms", 1000}});
  testing::ScopedEnv env(fake.env());
  // Seen once, then minimised (or gone) for the rest of the session.
  auto calls = std::make_shared<std::atomic<int>>(0);
  // The counter is captured as a shared pointer because the manager keeps this function after the
  // test body has returned.
  manager_->locate_window = [calls](std::uint32_t) -> std::optional<WindowGeometry> {
    if (calls->fetch_add(1) == 0) return WindowGeometry{-8, 40, 360, 800};
    return std::nullopt;
  };
  ASSERT_TRUE(store_->mutate([](AppConfig& c) { c.session_behavior.remember_window_position = true; }));
  // The prefix shows that the rectangle is saved under the cleaned serial and not under the text
  // of the request.
  auto info = start(request("adb://R5CT20"));
  ASSERT_TRUE(info);
  ASSERT_TRUE(exited(info->id));
  EXPECT_GE(calls->load(), 2);  // every 900 ms, the first at once
  const AppConfig saved = config_snapshot(*store_);
  ASSERT_EQ(saved.window_positions.count("R5CT20"), 1u);
  // The later empty answers must not erase the rectangle seen before them.
  EXPECT_EQ(saved.window_positions.at("R5CT20"), (WindowGeometry{-8, 40, 360, 800}));
  const auto updates = shell_->events_named("config-updated");
  // One update for the whole session. Changing the config through mutate() above sends no such
  // event, or the count would be higher.
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(json::parse(updates[0].payload)["windowPositions"]["R5CT20"]["x"], -8);

  ASSERT_TRUE(store_->mutate([](AppConfig& c) { c.session_behavior.remember_window_position = false; }));
  // Reset so that the zero expected below shows that, with the setting off, the window is not even
  // looked for.
  calls->store(0);
  auto unremembered = start(request("emulator-5554"));
  ASSERT_TRUE(unremembered);
  ASSERT_TRUE(exited(unremembered->id));
  EXPECT_EQ(calls->load(), 0);
  EXPECT_EQ(config_snapshot(*store_).window_positions.count("emulator-5554"), 0u);
}

}  // namespace
}  // namespace velmaro
