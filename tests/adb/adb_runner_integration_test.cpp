/*
 * Runs the manager's run_adb and its shell helpers against the fake adb and checks what an outcome
 * leaves behind: the result, the number of adb runs, the engine-log messages and the adb log. A
 * non-zero exit comes back from run_adb as a value with success=false, while a time-out or a
 * missing adb comes back as an error. The scenario's rules script the answers to matching command
 * lines, and a bridge is built anew in each test that needs one, so no journal or log carries
 * over.
 */
#include <gtest/gtest.h>

#include <thread>

#include "adb/adb_log.h"
#include "adb_bridge_fixture.h"

namespace velmaro::adb {
namespace {

using testing::AdbBridge;
using testing::Argv;
using namespace std::chrono_literals;

// nlohmann::json reads a list of pairs that begin with strings as an object, so the extra braces
// here make "devices" an array of one object.
const nlohmann::json kOneDevice = {{"devices", {{{"serial", "R58M123"}, {"usb", "1-1"}}}}};

TEST(RunAdb, LogsTheCommandLineAndItsOutcome) {
  AdbBridge bridge(kOneDevice);
  auto run = bridge.run(bridge.manager->run_adb({"-s", "R58M123", "get-state"}, 10s, true));
  ASSERT_TRUE(run) << run.error().display();
  EXPECT_TRUE(run->success);
  EXPECT_EQ(run->command, testing::fake_adb().string() + " -s R58M123 get-state");
  auto commands = bridge.log_messages("command");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], run->command);
  EXPECT_NE(bridge.adb_log().find("command: " + run->command + " -> success=true code=Some(0) stdout=\"device\" stderr=\"\""),
            std::string::npos)
      << bridge.adb_log();
}

TEST(RunAdb, UnloggedRunWritesNothingButTheRetryLine) {
  // The phrase stands in stdout and in another letter case, and still counts as a connect error.
  // The rule answers the first run only; the second gets the fake's own answer.
  AdbBridge bridge(nlohmann::json{{"rules",
                     {{{"match", {{"exact", {"get-serialno"}}}},
                       {"first", 1},
                       {"stdout", "* cannot connect to DAEMON at tcp:5037\n"},
                       {"exit", 1}}}},
                    {"devices", {{{"serial", "R58M123"}}}}});
  auto run = bridge.run(bridge.manager->run_adb({"get-serialno"}, 10s, false));
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->success);  // the second run answers
  EXPECT_EQ(bridge.adb_calls("get-serialno").size(), 2u);
  EXPECT_TRUE(bridge.log_messages("command").empty());
  auto log = bridge.adb_log();
  EXPECT_NE(log.find("command retry (server connect error): "), std::string::npos) << log;
  // The retry line holds "command retry (" and not "command: ", so this search would find only the
  // outcome line of a logged run.
  EXPECT_EQ(log.find("command: "), std::string::npos) << log;
}

TEST(RunAdb, RetriesOnceOnlyAndKeepsTheSecondFailure) {
  // Without "first" the rule answers both runs, so the retry fails too and its result is what the
  // caller gets.
  AdbBridge bridge(nlohmann::json{{"rules",
                     {{{"match", {{"exact", {"get-serialno"}}}}, {"stderr", "failed to start daemon\n"}, {"exit", 1}}}}});
  auto run = bridge.run(bridge.manager->run_adb({"get-serialno"}, 10s, true));
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->success);
  EXPECT_EQ(bridge.adb_calls("get-serialno").size(), 2u);
  std::vector<double> starts;
  for (auto& line : bridge.adb.journal()) {
    // Braces around one string build a one-element array in nlohmann::json, which is the form argv
    // has in the journal.
    if (line["kind"] == "adb" && line["argv"] == nlohmann::json{"get-serialno"}) starts.push_back(line["t"]);
  }
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_GE(starts[1] - starts[0], 0.4) << "the retry waits 500 ms after the first run";
  EXPECT_NE(bridge.adb_log().find("\u2014 failed to start daemon"), std::string::npos);
}

TEST(RunAdb, SuccessfulExitWithTheDaemonPhraseIsNotRetried) {
  // The exit code is 0 here, so the phrase alone must not cause a retry; it takes a failed run as
  // well.
  AdbBridge bridge(nlohmann::json{{"rules", {{{"match", {{"exact", {"get-serialno"}}}}, {"stdout", "cannot connect to daemon\n"}}}}});
  auto run = bridge.run(bridge.manager->run_adb({"get-serialno"}, 10s, true));
  ASSERT_TRUE(run);
  EXPECT_EQ(bridge.adb_calls("get-serialno").size(), 1u);
}

TEST(RunAdb, TimeoutIsTheRunnersErrorWithoutRetry) {
  // Five seconds of delay against a limit of one. A retry would show as a second call below.
  AdbBridge bridge(nlohmann::json{{"rules", {{{"match", {{"exact", {"get-serialno"}}}}, {"delay_ms", 5000}}}}});
  auto run = bridge.run(bridge.manager->run_adb({"get-serialno"}, 1s, true));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().kind(), AppError::Kind::Timeout);
  EXPECT_EQ(run.error().text(), "Command timed out after 1s: " + testing::fake_adb().string() + " get-serialno");
  EXPECT_EQ(bridge.adb_calls("get-serialno").size(), 1u);
}

TEST(RunAdb, MaskedArgumentReachesAdbButNoLogOrReply) {
  const std::string code = "493817";
  AdbBridge bridge(nlohmann::json{{"rules", {{{"match", {{"prefix", {"pair"}}}}, {"stderr", "error: " + code + "?\n"}, {"exit", 1}}}}});
  // The last argument is the zero-based index of the argument to mask: 0 is "pair", 1 the address,
  // 2 the code.
  auto run = bridge.run(bridge.manager->run_adb({"pair", "10.0.0.5:37000", code}, 10s, true, 2));
  ASSERT_TRUE(run);
  EXPECT_EQ(bridge.adb_calls("pair").at(0), (Argv{"pair", "10.0.0.5:37000", code}));
  EXPECT_EQ(run->command.find(code), std::string::npos) << run->command;
  for (const auto& message : bridge.log_messages()) EXPECT_EQ(message.find(code), std::string::npos) << message;
  auto log = bridge.adb_log();
  EXPECT_EQ(log.find("10.0.0.5:37000 " + code), std::string::npos) << log;

  // A time-out's text names the command line too.
  bridge.adb.set_scenario({{"rules", {{{"match", {{"prefix", {"pair"}}}}, {"delay_ms", 5000}}}}});
  auto late = bridge.run(bridge.manager->run_adb({"pair", "10.0.0.5:37000", code}, 1s, true, 2));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text().find(code), std::string::npos) << late.error().text();

  // The retry line names the command line as well.
  bridge.adb.set_scenario({{"rules", {{{"match", {{"prefix", {"pair"}}}},
                                       {"stderr", "cannot connect to daemon\n"},
                                       {"exit", 1}}}}});
  auto retried = bridge.run(bridge.manager->run_adb({"pair", "10.0.0.5:37000", code}, 10s, true, 2));
  ASSERT_TRUE(retried);
  // One call from the first run, one from the run that timed out and two from this retried one:
  // the journal goes on across set_scenario.
  EXPECT_EQ(bridge.adb_calls("pair").size(), 4u);
  log = bridge.adb_log();
  EXPECT_NE(log.find("command retry (server connect error): "), std::string::npos) << log;
  EXPECT_EQ(log.find("10.0.0.5:37000 " + code), std::string::npos) << log;
}

TEST(EnsureAdbServer, ConcurrentCallersStartTheServerOnce) {
  AdbBridge bridge(nlohmann::json{{"rules", {{{"match", {{"exact", {"start-server"}}}}, {"delay_ms", 800}}}}});
  auto& manager = *bridge.manager;
  // spawn starts the coroutine without waiting for it, unlike run(), so the second caller arrives
  // while the 800 ms start-server of the first is still under way.
  auto a = bridge.runtime.spawn(manager.run_adb({"version"}, 10s, false),
                                 boost::asio::use_future);
  auto b = bridge.runtime.spawn(manager.run_adb({"version"}, 10s, false),
                                 boost::asio::use_future);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  EXPECT_EQ(bridge.adb_calls("start-server").size(), 1u);
  auto debug = bridge.log_messages("debug");
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Warming up adb server (start-server)"), 1);
}

TEST(EnsureAdbServer, FailedWarmUpIsTriedAgainByTheNextCommand) {
  AdbBridge bridge(nlohmann::json{{"rules",
                     {{{"match", {{"exact", {"start-server"}}}}, {"first", 1}, {"stderr", "no server\n"}, {"exit", 1}}}}});
  // The first warm-up fails and is only warned about, for the command still gives a result. The
  // second command starts the server and the third finds it up: two starts for three commands.
  EXPECT_TRUE(bridge.run(bridge.manager->run_adb({"version"}, 10s, false)));
  EXPECT_TRUE(bridge.run(bridge.manager->run_adb({"version"}, 10s, false)));
  EXPECT_TRUE(bridge.run(bridge.manager->run_adb({"version"}, 10s, false)));
  EXPECT_EQ(bridge.adb_calls("start-server").size(), 2u);
  auto warnings = bridge.log_messages("warn");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "adb start-server failed: no server");
}

TEST(RunAdb, MissingAdbIsNotFound) {
  AdbBridge bridge(kOneDevice);
  // An empty EngineInfo has no adb tool, so the call ends before anything reaches the engine log.
  bridge.engine->set(EngineInfo{});
  auto run = bridge.run(bridge.manager->run_adb({"version"}, 10s, true));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().display(), "Not found: adb is not available. Check Settings / Engine.");
  EXPECT_TRUE(bridge.log_messages().empty());
}

TEST(AdbShell, CheckedAndOutputForms) {
  AdbBridge bridge(nlohmann::json{{"devices", {{{"serial", "R58M123"}, {"wifi_ip", "192.168.1.20"}}}}});
  auto& m = *bridge.manager;
  auto blank = bridge.run(m.adb_shell_output("R58M123", "printf '  \\n'"));
  // Blank output counts as no answer, but other output comes back untrimmed, as the trailing space
  // and newline below show.
  EXPECT_EQ(blank, std::nullopt);
  auto text = bridge.run(m.adb_shell_output("R58M123", "printf '10.0.0.1 \\n'"));
  EXPECT_EQ(text, "10.0.0.1 \n");
  auto failed = bridge.run(m.adb_shell_checked("R58M123", "false"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AppError::Kind::CommandFailed);
  auto missing = bridge.run(m.adb_shell_checked("NOPE", "true"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("error: device 'NOPE' not found"), std::string::npos)
      << missing.error().text();
}

TEST(FailureTexts, Table) {
  struct Case {
    const char* out;
    const char* err;
    const char* failure;
    const char* either;
  } cases[] = {
      {"", "", "no output", ""},
      {" out \n", "", "out", "out"},
      {"out", "  err\n", "err", "err"},
      {"out", " \n", "out", "out"},
  };
  // The failure text goes from trimmed stderr to trimmed stdout to "no output"; the other function
  // makes the same choice but stays empty when both are blank. In the last row stderr is only
  // white space, so stdout is used.
  for (const auto& c : cases) {
    CommandOutput output{"adb x", false, 1, c.out, c.err};
    EXPECT_EQ(command_failure_text(output), c.failure);
    EXPECT_EQ(stderr_or_stdout(output), c.either);
  }
}

}  // namespace
}  // namespace velmaro::adb
