#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "core/async_runtime.h"
#include "core/commands/dispatch.h"
#include "core/commands/replies.h"
#include "core/desktop_services.h"
#include "support/recording_shell.h"

namespace velmaro {
namespace {

// The three maker links through the dispatcher: tasks whose opener call runs
// through the shell, answered null or with their plain failure text.
TEST(MakerLinksIntegrationTest, AnswerThroughTheDispatcher) {
  struct Case {
    const char* command;
    std::string_view link;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"open_kestrane_labs_email", kMakerSupportEmail, "support email"},
      {"open_kestrane_labs_website", kMakerWebsite, "website"},
      {"open_development_support", kMakerSupportPage, "support page"},
  };
  for (const auto& c : cases) {
    for (bool fails : {false, true}) {
      auto shell = std::make_shared<testing::RecordingShell>();
      if (fails) shell->open_url_error = "no handler for the link";
      ManagedState registry;
      registry.set_app(shell);
      // Shared with the task: it may still be inside set_value when the test moves on.
      auto answer = std::make_shared<std::promise<std::pair<bool, std::string>>>();
      DispatchContext context{&registry, async_runtime().executor(), &app::command_table()};
      ASSERT_TRUE(invoke_dispatch(CommandRequest{"main", c.command, "{}",
                                                 ReplyChannel([answer](bool ok, std::string json) {
                                                   answer->set_value({ok, std::move(json)});
                                                 })},
                                  context));
      auto future = answer->get_future();
      ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.command;
      const auto expected =
          fails ? std::make_pair(false, to_reply_json(std::string("Could not open the ") + c.name +
                                                      ": no handler for the link"))
                : std::make_pair(true, std::string("null"));
      EXPECT_EQ(future.get(), expected) << c.command;
      EXPECT_EQ(shell->calls(), std::vector<std::string>{"open_url " + std::string(c.link)});
    }
  }
}

}  // namespace
}  // namespace velmaro
