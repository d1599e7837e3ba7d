/*
 * Tests the search for a GPU render node in a folder and the painting choice that follows from it.
 * The choice shows in one environment variable: "1" when no node is found, unset when there is
 * one, and unchanged when it already had a value. Ordinary files in a temporary folder play the
 * device nodes.
 */
#include "platform/web_painting.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;

struct NodeCase {
  const char* what;
  std::vector<std::pair<std::string, mode_t>> files;  // name, mode
  bool usable;
};

class RenderNodes : public ::testing::TestWithParam<NodeCase> {};

TEST_P(RenderNodes, OnlyARenderNodeThisProcessMayOpenCounts) {
  testing::TempDir dir;
  const fs::path dri = dir.path() / "dri";
  fs::create_directories(dri);
  for (const auto& [name, mode] : GetParam().files) {
    // The temporary stream closes the file at the end of this statement. Setting the mode
    // afterwards with chmod makes it independent of the process's umask.
    std::ofstream(dri / name).put('x');
    ::chmod((dri / name).c_str(), mode);
  }
  EXPECT_EQ(gpu_render_node_usable(dri), GetParam().usable) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderNodes,
    ::testing::Values(NodeCase{"no render node, only a card", {{"card0", 0666}}, false},
                      NodeCase{"a render node", {{"card0", 0666}, {"renderD128", 0666}}, true},
                      NodeCase{"an empty folder", {}, false}));

// This plain TEST does not use the RenderNodes class. Its suite is named RenderNodes, while the
// rows above run under Cases/RenderNodes.
TEST(RenderNodes, AMissingFolderHasNone) { EXPECT_FALSE(gpu_render_node_usable("/nonexistent/dri")); }

// The choice is written to the environment the web processes inherit.
class WebPainting : public ::testing::Test {
 protected:
  // Each test starts with the variable unset; an empty saved means that it was unset before.
  void SetUp() override {
    if (const char* v = std::getenv(kName)) saved = v;
    ::unsetenv(kName);
  }
  void TearDown() override {
    if (saved) ::setenv(kName, saved->c_str(), 1); else ::unsetenv(kName);
  }
  static constexpr const char* kName = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  std::optional<std::string> saved;
  testing::TempDir dir;
};

TEST_F(WebPainting, WithoutARenderNodeSkiaPaintsOnTheCpu) {
  // The folder "none" is not created, so the search finds no node.
  choose_web_painting(dir.path() / "none");
  ASSERT_NE(std::getenv(kName), nullptr);
  EXPECT_STREQ(std::getenv(kName), "1");
}

TEST_F(WebPainting, WithARenderNodeTheGpuPaints) {
  fs::create_directories(dir.path() / "dri");
  std::ofstream(dir.path() / "dri" / "renderD128").put('x');
  choose_web_painting(dir.path() / "dri");
  // With a node the variable stays unset; it is not set to "0".
  EXPECT_EQ(std::getenv(kName), nullptr);
}

TEST_F(WebPainting, TheUsersOwnChoiceIsKept) {
  ::setenv(kName, "0", 1);
  // Without a render node the choice would be "1", so the remaining "0" shows that an existing
  // value wins.
  choose_web_painting(dir.path() / "none");
  EXPECT_STREQ(std::getenv(kName), "0");
}

}  // namespace
}  // namespace velmaro::platform
