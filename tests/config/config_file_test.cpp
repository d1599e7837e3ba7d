#include "config/config_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace velmaro::config_file {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::read_file;
using velmaro::testing::TempDir;
using velmaro::testing::write_file;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(ConfigFileTest, SideFileNames) {
  EXPECT_EQ(temporary_path("/x/Velmaro/config.json"), fs::path("/x/Velmaro/config.json.tmp"));
  EXPECT_EQ(backup_path("/x/Velmaro/config.json"), fs::path("/x/Velmaro/config.json.bak"));
  EXPECT_EQ(quarantine_path("/x/Velmaro/config.json", "20260102-030405"),
            fs::path("/x/Velmaro/config.corrupt-20260102-030405.json"));
}

TEST(ConfigFileTest, ReplaceKeepsPreviousTextInBackupAndPrivateModes) {
  TempDir dir;
  fs::path folder = dir / "a" / "Velmaro";
  ASSERT_TRUE(create_private_dirs(folder).ok());
  EXPECT_EQ(mode_of(folder), 0700u);

  fs::path path = folder / "config.json";
  ASSERT_TRUE(replace_file_atomically(path, "first").ok());
  EXPECT_FALSE(fs::exists(backup_path(path)));  // nothing to back up on the first write
  ASSERT_TRUE(replace_file_atomically(path, "second").ok());

  EXPECT_EQ(read_file(path), "second");
  EXPECT_EQ(read_file(backup_path(path)), "first");
  EXPECT_FALSE(fs::exists(temporary_path(path)));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(backup_path(path)), 0600u);
}

TEST(ConfigFileTest, ReplaceFailsWhenTheTemporaryFileCannotBeWritten) {
  TempDir dir;
  fs::path path = dir / "config.json";
  write_file(path, "old");
  fs::create_directory(temporary_path(path));  // a folder where the temporary file goes
  auto result = replace_file_atomically(path, "new");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(read_file(path), "old");
}

TEST(ConfigFileTest, ReadTellsMissingFromFailed) {
  TempDir dir;
  EXPECT_EQ(read_whole_file(dir / "none.json").status, FileRead::Status::Missing);
  fs::create_directory(dir / "folder.json");
  FileRead folder = read_whole_file(dir / "folder.json");
  EXPECT_EQ(folder.status, FileRead::Status::Failed);
  EXPECT_EQ(folder.error, std::errc::is_a_directory);
  write_file(dir / "file.json", std::string("a\0b", 3));
  FileRead file = read_whole_file(dir / "file.json");
  EXPECT_EQ(file.status, FileRead::Status::Read);
  EXPECT_EQ(file.bytes, std::string("a\0b", 3));
}

TEST(ConfigFileTest, QuarantineNeverReplacesAnEarlierQuarantinedFile) {
  TempDir dir;
  fs::path path = dir / "config.json";
  const std::string stamp = "20260102-030405";
  for (const char* text : {"one", "two", "three"}) {
    write_file(path, text);
    ASSERT_TRUE(quarantine_file(path, stamp).ok());
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(read_file(dir / "config.corrupt-20260102-030405.json"), "one");
  EXPECT_EQ(read_file(dir / "config.corrupt-20260102-030405-1.json"), "two");
  EXPECT_EQ(read_file(dir / "config.corrupt-20260102-030405-2.json"), "three");
}

}  // namespace
}  // namespace velmaro::config_file
