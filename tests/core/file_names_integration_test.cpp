#include "core/file_names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

TEST(FreeNumberedPath, TakesTheNameOrTheFirstFreeNumberBeforeTheExtension) {
  struct Case {
    std::string name;
    std::vector<std::string> taken;
    std::string expected;  // empty: every name is taken
  };
  const Case cases[] = {
      {"shot.png", {}, "shot.png"},
      {"shot.png", {"shot.png"}, "shot-1.png"},
      {"shot.png", {"shot.png", "shot-1.png", "shot-3.png"}, "shot-2.png"},
      {"a.b.mp4", {"a.b.mp4"}, "a.b-1.mp4"},  // the last dot starts the extension
      {"notes", {"notes"}, "notes-1"},
      {"shot.png", {"shot.png", "shot-1.png", "shot-2.png", "shot-3.png"}, ""},  // limit 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    for (const auto& name : c.taken) testing::write_file(dir.path() / name, "x");
    auto free = free_numbered_path(dir.path(), c.name, 3);
    if (c.expected.empty()) {
      EXPECT_FALSE(free);
    } else {
      ASSERT_TRUE(free);
      EXPECT_EQ(*free, dir.path() / c.expected);
    }
  }
}

TEST(FreeNumberedPath, ADanglingLinkOrAFolderTakesTheName) {
  testing::TempDir dir;
  fs::create_symlink(dir.path() / "gone", dir.path() / "shot.png");
  fs::create_directory(dir.path() / "shot-1.png");
  EXPECT_EQ(free_numbered_path(dir.path(), "shot.png"), dir.path() / "shot-2.png");
}

}  // namespace
}  // namespace velmaro
