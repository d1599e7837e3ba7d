#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "core/file_dialogs.h"
#include "support/recording_shell.h"

namespace velmaro {
namespace {

using testing::RecordingShell;

TEST(DialogAnswerTest, FirstAnswerCountsAndADroppedSenderMeansNone) {
  struct Case {
    std::vector<std::optional<std::string>> sends;  // nothing sent: the sender is dropped
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{std::string("/tmp/a.apk")}, std::string("/tmp/a.apk")},
      {{std::nullopt}, std::nullopt},
      {{std::string("/first"), std::string("/second")}, std::string("/first")},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto ends = make_dialog_answer_channel(async_runtime().executor());
    std::thread ui([sender = std::move(ends.first), sends = c.sends] {
      for (const auto& s : sends) sender.send(s);
    });
    ui.join();  // the sender is gone with the thread's function
    EXPECT_EQ(async_runtime().block_on(await_dialog_answer(std::move(ends.second))), c.expected);
  }
}

// Answers the dialog on a thread of its own, later, as a user would.
class LaterShell : public RecordingShell {
 public:
  std::vector<std::string>* order = nullptr;
  std::vector<FileDialogOptions> seen;
  void pick_files(const FileDialogOptions& options, std::function<void(std::vector<std::string>)> done) override {
    seen.push_back(options);
    order->push_back("dialog");
    std::thread([this, done] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      order->push_back("answer");
      done(next_open_paths);
    }).detach();
  }
};

TEST(PickFileToOpenTest, LowersTheToolbarsWhileTheDialogIsOpen) {
  for (bool cancel : {false, true}) {
    std::vector<std::string> order;
    auto shell = std::make_shared<LaterShell>();
    shell->order = &order;
    if (!cancel) shell->next_open_paths = {"/home/u/app.apk", "/ignored"};
    DialogToolbarPins pins = [&order]() -> std::function<void()> {
      order.push_back("lower");
      return [&order] { order.push_back("raise"); };
    };
    auto path = async_runtime().block_on(
        pick_file_to_open(shell, "toolbar-s1", "Install APK", FileFilter{"APK", {"apk"}}, pins));
    EXPECT_EQ(path, cancel ? std::nullopt : std::optional<std::string>("/home/u/app.apk"));
    EXPECT_EQ(order, (std::vector<std::string>{"dialog", "lower", "answer", "raise"}));
    ASSERT_EQ(shell->seen.size(), 1u);
    const auto& options = shell->seen[0];
    EXPECT_EQ(options.title, "Install APK");
    EXPECT_EQ(options.parent_label, std::optional<std::string>("toolbar-s1"));
    EXPECT_FALSE(options.multiple);
    EXPECT_FALSE(options.directory);
    EXPECT_FALSE(options.default_path.has_value());
    ASSERT_EQ(options.filters.size(), 1u);
    EXPECT_EQ(options.filters[0].extensions, std::vector<std::string>{"apk"});
  }
}

}  // namespace
}  // namespace velmaro
