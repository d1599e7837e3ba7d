/*
 * Checks that the single-instance guard still works when XDG_RUNTIME_DIR is unset and a link
 * occupies the folder name it would use under TMPDIR. Two acquires in the same process take the
 * roles of first and second start, and the second's arguments and working directory must come out
 * of the first's accept_launch. The fixture redirects the environment to a test folder and
 * restores it afterwards.
 */
#include "platform/single_instance.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;

class NoRuntimeDir : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* old = std::getenv(name);
      // An empty optional records that the variable was unset, which TearDown must tell apart from
      // one set to an empty string.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  testing::TempDir dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Once a link planted in the shared temporary folder left the program running
// without its guard. With a link where our folder would be, the guard still
// holds: the first start is the instance, the second hands its launch over.
TEST_F(NoRuntimeDir, APlantedLinkDoesNotCostTheGuard) {
  const std::string ours = "velmaro-" + std::to_string(::geteuid());
  fs::create_directory(dir / "elsewhere");
  fs::create_symlink(dir / "elsewhere", dir / ours);

  auto folder = SingleInstance::default_dir();
  ASSERT_TRUE(folder) << folder.error().display();
  // The name taken by the link is passed over for the next one, with "-1" added.
  EXPECT_EQ(*folder, dir / (ours + "-1"));
  auto first = SingleInstance::acquire(*folder, SecondLaunch{{"--first"}, "/"});
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->role(), SingleInstance::Role::Primary);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  // Accepts on another thread while this one makes the second start. The future is declared after
  // first, so on an early return it is destroyed earlier and waits for the task while first still
  // exists.
  auto accepted = std::async(std::launch::async, [&] {
    // The tries are limited, with 50 ms between them, so a launch that does not arrive ends in an
    // empty result and a failed assertion.
    for (int i = 0; i < 100; ++i) {
      if (auto launch = first->accept_launch(3000)) return launch;
      ::usleep(50'000);
    }
    return std::optional<SecondLaunch>();
  });
  // The folder is looked up afresh and must come out the same, or the two starts would not meet.
  auto second = SingleInstance::acquire(*SingleInstance::default_dir(), SecondLaunch{{"--second"}, "/work"});
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ(second->role(), SingleInstance::Role::Secondary);
  auto launch = accepted.get();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->args, std::vector<std::string>{"--second"});
  EXPECT_EQ(launch->cwd, "/work");
}

}  // namespace
}  // namespace velmaro::platform
