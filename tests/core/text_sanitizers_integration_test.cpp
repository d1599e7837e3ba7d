// The escaped texts run through Debian's mksh the way `adb shell input text …`
// hands them to a device's shell.
#include "core/text_sanitizers.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace velmaro {
namespace {

// The words the shell passes to a command given `command_line`, one per line.
std::vector<std::string> shell_words(const std::string& escaped) {
  const std::string script = "printf '<%s>\\n' " + escaped;
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const char* argv[] = {"mksh", "-c", script.c_str(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "mksh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  if (rc != 0) return {"spawn failed"};
  int status = 0;
  waitpid(pid, &status, 0);

  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < out.size()) {
    const auto end = out.find(">\n<", pos);
    const std::size_t stop = end == std::string::npos ? out.size() - 2 : end;
    words.push_back(out.substr(pos + 1, stop - pos - 1));
    pos = end == std::string::npos ? out.size() : end + 2;
  }
  return words;
}

std::string spaces_as_percent_s(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') {
      out += "%s";
    } else {
      out += c;
    }
  }
  return out;
}

TEST(EscapeInputTextInDeviceShell, EveryPrintableCharacterArrivesUnchanged) {
  std::vector<std::string> texts;
  for (int c = 0x21; c < 0x7f; ++c) texts.push_back(std::string(1, static_cast<char>(c)) + "x");
  for (int c = 0x21; c < 0x7f; ++c) texts.push_back("x" + std::string(1, static_cast<char>(c)));
  texts.push_back("~/x");
  texts.push_back("#not a comment");
  texts.push_back("{a,b} [ab]* ?.txt !1 $((1+1)) a=b");
  texts.push_back("tab\there");
  texts.push_back("don't \"quote\" me; `echo hi` | cat > /tmp/x & $HOME");
  for (const auto& text : texts) {
    auto escaped = escape_input_text(text);
    ASSERT_TRUE(escaped.ok()) << text;
    EXPECT_EQ(shell_words(*escaped), std::vector<std::string>{spaces_as_percent_s(text)}) << text;
  }
}

TEST(EscapeInputTextInDeviceShell, ALineBreakBecomesItsOwnWord) {
  auto escaped = escape_input_text("x\ny");
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ(shell_words(*escaped), (std::vector<std::string>{"x", "%s", "y"}));
}

TEST(QuoteDeviceShellArgInDeviceShell, ArrivesAsOneWord) {
  for (const std::string text : {"it's.txt", "My File.txt", "$HOME `x` \"q\" \\ *", "", "a\nb"}) {
    EXPECT_EQ(shell_words(quote_device_shell_arg(text)), std::vector<std::string>{text}) << text;
  }
}

}  // namespace
}  // namespace velmaro
