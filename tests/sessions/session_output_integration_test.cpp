/*
 * Checks what happens to a line of scrcpy output once it has been read, without starting a
 * process. The sink takes one line with its stream and hands it to that stream's capture, to the
 * engine log with a level guessed from its words, and to the session's log file. The captures are
 * bounded, and the log file knows whether it was newly created, which decides what discarding it
 * does.
 */
#include "sessions/session_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "support/paths.h"
#include "support/recording_shell.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

TEST(OutputLineLevel, ReadsTheLevelFromTheWords) {
  struct Case {
    std::string line;
    std::string level;
  };
  // Case is ignored and the word may stand anywhere, even inside a longer one such as "errors". An
  // error outranks a warning when both occur, and a line with neither word, or an empty one,
  // counts as info.
  const Case cases[] = {
      {"WARNING: Device screen turned off", "warn"},
      {"Server connection Failed", "error"},
      {"ERROR: Could not open video stream", "error"},
      {"[server] WARN: and ERROR both", "error"},
      {"INFO: Renderer: opengl", "info"},
      {"errors elsewhere", "error"},
      {"", "info"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_line_level(c.line), c.level) << c.line;
}

TEST(OutputCapture, KeepsTheNewest200Lines) {
  OutputCapture capture;
  for (int i = 1; i <= 250; ++i) capture.append(std::to_string(i));
  const auto lines = snapshot_output_lines(capture);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines.front(), "51");
  EXPECT_EQ(lines.back(), "250");
}

TEST(SessionOutputSink, EachLineReachesTheCaptureTheEngineLogAndTheFile) {
  testing::TempDir dir;
  auto shell = std::make_shared<testing::RecordingShell>();
  SessionOutputSink sink;
  sink.session_id = "s-1";
  sink.logger = std::make_shared<EngineLogger>(shell);
  const fs::path file = dir.path() / "logs/nested/session-s-1.log";
  testing::write_file(file, "earlier\n");  // appended to, never truncated
  sink.log_file = SessionLogFile::open(file);
  ASSERT_TRUE(sink.log_file);

  // Lines are passed without a line feed; the file check below shows that one is added for each
  // line written.
  sink.read_session_output(OutputStream::Stdout, "INFO: Texture: 1080x2400");
  sink.read_session_output(OutputStream::Stderr, "ERROR: bad");

  // Each stream has its own capture, so stderr can later be quoted in a report without stdout
  // mixed in.
  EXPECT_EQ(snapshot_output_lines(*sink.stdout_capture), (std::vector<std::string>{"INFO: Texture: 1080x2400"}));
  EXPECT_EQ(snapshot_output_lines(*sink.stderr_capture), (std::vector<std::string>{"ERROR: bad"}));

  const auto events = shell->events_named("engine-log");
  ASSERT_EQ(events.size(), 2u);
  const auto first = nlohmann::json::parse(events[0].payload);
  const auto second = nlohmann::json::parse(events[1].payload);
  EXPECT_EQ(first["message"], "[stdout] INFO: Texture: 1080x2400");
  EXPECT_EQ(first["level"], "info");
  EXPECT_EQ(first["scope"], "scrcpy");
  EXPECT_EQ(first["sessionId"], "s-1");
  EXPECT_EQ(second["message"], "[stderr] ERROR: bad");
  EXPECT_EQ(second["level"], "error");

  const std::string text = testing::read_file(file);
  // FullMatch covers the entire text, so a lost "earlier" line or anything extra fails. The first
  // stamp is checked closely: UTC offset, with a fraction of 0, 3, 6 or 9 digits. The second may
  // be any bracketed text.
  EXPECT_TRUE(RE2::FullMatch(text,
                             R"(earlier\n)"
                             R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00\] \[stdout\] )"
                             R"(INFO: Texture: 1080x2400\n)"
                             R"(\[[^\]]+\] \[stderr\] ERROR: bad\n)"))
      << text;
}

TEST(SessionLogFile, DiscardRemovesOnlyAFileItCreated) {
  testing::TempDir dir;
  const fs::path fresh = dir.path() / "session-a.log";
  SessionLogFile::open(fresh)->discard();
  EXPECT_FALSE(fs::exists(fresh));

  const fs::path kept = dir.path() / "session-b.log";
  testing::write_file(kept, "x");
  // The file was there before it was opened, so it may hold an earlier log and must survive the
  // discard.
  SessionLogFile::open(kept)->discard();
  EXPECT_TRUE(fs::exists(kept));

  testing::write_file(dir.path() / "logs", "a file where the folder should be");
  // A failed open gives a null pointer, so a caller has to test the result before using it.
  EXPECT_EQ(SessionLogFile::open(dir.path() / "logs/session-c.log"), nullptr);
}

}  // namespace
}  // namespace velmaro
