/*
 * Pins the texts that errors turn into: the prefix each kind adds for display, the choice between
 * stderr and stdout for a failed command, and the JSON form handed to the caller of an invoke. A
 * changed prefix or escape shows up here first.
 */
#include "core/app_error.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(AppErrorTest, DisplayTexts) {
  struct Case {
    AppError error;
    std::string shown;
  } cases[] = {
      {AppError::message("  as is  "), "  as is  "},
      {AppError::message(""), ""},
      {AppError::io("disk full"), "I/O error: disk full"},
      {AppError::json("EOF while parsing a value"), "JSON error: EOF while parsing a value"},
      {AppError::not_found(""), "Not found: "},
      {AppError::timeout("Command timed out after 1s: sleep 60"), "Timed out: Command timed out after 1s: sleep 60"},
      {AppError::command_failed("adb: x"), "Command failed: adb: x"},
      {AppError::shell("no window"), "GTK error: no window"},
      {AppError::clipboard("empty"), "Clipboard error: empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.shown);
}

TEST(AppErrorTest, CommandOutputErrorPrefersTrimmedStderr) {
  struct Case {
    std::string out, err, text;
  } cases[] = {
      {"ok text", "  boom \n", "adb devices: boom"},                       // stderr wins over stdout
      {"  from stdout\r\n", " \n\t\u3000", "adb devices: from stdout"},  // blank stderr (U+3000 too)
      {"", "", "adb devices: "},                                          // nothing to show
  };
  for (const auto& c : cases) {
    CommandOutput run{"adb devices", false, 1, c.out, c.err};
    AppError e = command_output_error(run);
    // The kind and the bare text are checked apart; the "Command failed: " prefix is added by
    // display() and is not part of text().
    EXPECT_EQ(e.kind(), AppError::Kind::CommandFailed);
    EXPECT_EQ(e.text(), c.text);
  }
}

TEST(AppErrorTest, InvokeErrorIsJsonStringOfDisplay) {
  EXPECT_EQ(app_error_to_invoke_error(AppError::not_found("Preset not found")), R"("Not found: Preset not found")");
  // The result includes its own quotes and is escaped: in the raw literal, the line break appears
  // as a backslash and an n.
  EXPECT_EQ(app_error_to_invoke_error(AppError::message("a \"q\"\n")), R"("a \"q\"\n")");
  EXPECT_EQ(AppError::not_found("x").debug(), R"(NotFound("x"))");
}

}  // namespace
}  // namespace velmaro
