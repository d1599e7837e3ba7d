/*
 * Sends the core's log commands through the application's command table and compares the success
 * flag and the JSON text together. The fixture points XDG_CONFIG_HOME at a temporary folder before
 * a test makes its calls, so the commands work on the logs folder created there. The io_context is
 * never run, so `call` suits only commands that answer during the dispatch itself.
 */
#include <cstdlib>
#include <filesystem>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "app/command_table.h"
#include "core/commands/dispatch.h"
#include "core/commands/replies.h"
#include "support/paths.h"
#include "support/recording_shell.h"

namespace velmaro {
namespace {

// The core's file commands against a configuration folder of their own.
class CoreCommandsTest : public ::testing::Test {
 protected:
  CoreCommandsTest() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    if (old) saved_ = old;
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    registry.set_app(shell);
    std::filesystem::create_directories(logs());
  }
  ~CoreCommandsTest() override {
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      // A variable that was not set before is removed, not left behind as an empty one.
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  std::filesystem::path logs() const { return dir.path() / "Velmaro" / "logs"; }

  // A synchronous command's answer: {ok, json}.
  std::pair<bool, std::string> call(std::string command, std::string payload) {
    std::optional<std::pair<bool, std::string>> got;
    DispatchContext context{&registry, io.get_executor(), &app::command_table()};
    invoke_dispatch(CommandRequest{"main", std::move(command), std::move(payload),
                                   ReplyChannel([&](bool ok, std::string json) { got.emplace(ok, std::move(json)); })},
                    context);
    EXPECT_TRUE(got.has_value());
    // Without an answer the test gets a failed pair to compare, so an empty optional is never
    // read.
    return got.value_or(std::pair<bool, std::string>{false, "<no answer>"});
  }

  testing::TempDir dir;
  std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
  ManagedState registry;
  boost::asio::io_context io;

 private:
  std::optional<std::string> saved_;
};

TEST_F(CoreCommandsTest, LogsDirIsInTheConfigurationFolder) {
  EXPECT_EQ(call("get_logs_dir", "{}"), std::make_pair(true, to_reply_json(logs().string())));
}

TEST_F(CoreCommandsTest, ReadLogTailTakesNullOptionalsAsMissing) {
  testing::write_file(logs() / "session-a.log", "one\ntwo\nthree\n");
  // The file ends in a newline but the answer does not: the lines are joined without a final
  // break, so asking for 2 of the three gives `two\nthree`.
  const auto whole = std::make_pair(true, to_reply_json(std::string("one\ntwo\nthree")));
  EXPECT_EQ(call("read_log_tail", "{}"), whole);
  EXPECT_EQ(call("read_log_tail", R"({"path":null,"lines":null})"), whole);

  const std::string path = (logs() / "session-a.log").string();
  EXPECT_EQ(call("read_log_tail", nlohmann::json{{"path", path}, {"lines", 2}}.dump()),
            std::make_pair(true, to_reply_json(std::string("two\nthree"))));
  EXPECT_EQ(call("read_log_tail", R"({"lines":"2"})"),
            std::make_pair(false, to_reply_json(std::string(
                                      "invalid args `lines` for command `read_log_tail`: invalid type: string \"2\", "
                                      "expected u64"))));
}

}  // namespace
}  // namespace velmaro
