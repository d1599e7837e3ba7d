/*
 * Checks how paths are cleaned for display and how two paths are compared by the folder they lie
 * in. The first test works on text alone; the others build real folders and symlinks in a
 * temporary directory, because the results depend on what the file system resolves.
 */
#include "core/paths.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

TEST(StripVerbatimPrefix, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The prefix goes only when a drive with a backslash or UNC in either letter case follows it; a
  // volume name and a bare C: keep it.
  const Case cases[] = {
      {R"(\\?\C:\Tools\adb.exe)", R"(C:\Tools\adb.exe)"},
      {R"(\\?\UNC\server\share\adb.exe)", R"(\\server\share\adb.exe)"},
      {R"(\\?\unc\server\share)", R"(\\server\share)"},
      {R"(\\?\Volume{1234}\x)", R"(\\?\Volume{1234}\x)"},
      {R"(\\?\C:)", R"(\\?\C:)"},
      {R"(C:\Tools\adb.exe)", R"(C:\Tools\adb.exe)"},
      {"/usr/bin/adb", "/usr/bin/adb"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_verbatim_prefix(c.in).native(), c.out) << c.in;
}

TEST(CanonicalDisplayPath, ResolvesOrFallsBack) {
  testing::TempDir dir;
  fs::create_directories(dir / "real");
  testing::write_file(dir / "real" / "adb", "");
  fs::create_directory_symlink(dir / "real", dir / "link");

  const fs::path real = fs::canonical(dir / "real" / "adb");
  EXPECT_EQ(canonical_display_path(dir / "link" / "." / "adb"), real);
  EXPECT_EQ(canonical_display_path(dir / "link" / ".." / "real" / "adb"), real);
  // The folder does not exist, so there is nothing to resolve and the path comes back as given.
  EXPECT_EQ(canonical_display_path(dir / "missing" / "adb"), dir / "missing" / "adb");
  EXPECT_EQ(canonical_display_path(R"(\\?\C:\nowhere\adb.exe)"), fs::path(R"(C:\nowhere\adb.exe)"));
}

TEST(SamePath, ComparesParentFolders) {
  testing::TempDir dir;
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "other");
  fs::create_directory_symlink(dir / "bin", dir / "alias");
  const std::string bin = (dir / "bin").string();

  EXPECT_TRUE(same_path(dir / "bin" / "adb", dir / "bin" / "scrcpy"));
  EXPECT_TRUE(same_path(bin + "//adb", bin + "/scrcpy"));
  EXPECT_TRUE(same_path(dir / "alias" / "adb", dir / "bin" / "scrcpy"));
  // Neither file exists here, yet the run of slashes must not make the parent folders differ.
  EXPECT_TRUE(same_path(dir / "missing" / "adb", (dir / "missing").string() + "///scrcpy"));
  EXPECT_FALSE(same_path(dir / "bin" / "adb", dir / "other" / "scrcpy"));
  EXPECT_FALSE(same_path("/", dir / "bin" / "adb"));
  EXPECT_FALSE(same_path("", dir / "bin" / "adb"));
}

}  // namespace
}  // namespace velmaro
