#include "platform/xdg_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back after.
class ScopedEnv {
 public:
  void set(const char* name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(XdgDirs, ConfigFolder) {
  testing::TempDir dir;
  ScopedEnv env;
  env.set("HOME", dir.path().string());
  env.set("XDG_CONFIG_HOME", (dir / "cfg").string());
  EXPECT_EQ(config_dir(), dir / "cfg" / "Velmaro");
  EXPECT_EQ(logs_dir(), dir / "cfg" / "Velmaro" / "logs");

  env.set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(config_dir(), dir / ".config" / "Velmaro");
  env.set("XDG_CONFIG_HOME", "relative/cfg");
  EXPECT_EQ(config_dir(), dir / ".config" / "Velmaro") << "a relative XDG value is ignored";
}

TEST(XdgDirs, UserDirsFileThenHome) {
  testing::TempDir dir;
  ScopedEnv env;
  env.set("HOME", dir.path().string());
  env.set("XDG_CONFIG_HOME", (dir / "cfg").string());

  EXPECT_EQ(pictures_dir(), dir.path()) << "no user-dirs.dirs: the home folder";
  EXPECT_EQ(videos_dir(), dir.path());

  fs::create_directories(dir / "cfg");
  testing::write_file(dir / "cfg" / "user-dirs.dirs",
                      "# written by xdg-user-dirs-update\n"
                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                      "XDG_VIDEOS_DIR=\"/media/films\"\n"
                      "XDG_MUSIC_DIR=\"$HOME/\"\n");
  EXPECT_EQ(pictures_dir(), dir / "Bilder");
  EXPECT_EQ(videos_dir(), fs::path("/media/films"));

  testing::write_file(dir / "cfg" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME\"\nXDG_VIDEOS_DIR=\"relative\"\n");
  EXPECT_EQ(pictures_dir(), dir.path());
  EXPECT_EQ(videos_dir(), dir.path()) << "a relative value is ignored";
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(XdgDirs, TemporaryFolder) {
  testing::TempDir dir;
  ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", dir.path().string());
  EXPECT_EQ(user_temp_dir().value(), dir.path());

  // Without it (or when it is no folder), a folder of our own in the temporary folder.
  env.set("XDG_RUNTIME_DIR", (dir / "gone").string());
  env.set("TMPDIR", (dir / "tmp").string());
  fs::create_directories(dir / "tmp");
  const std::string ours = "velmaro-" + std::to_string(::geteuid());
  EXPECT_EQ(user_temp_dir().value(), dir / "tmp" / ours);
  EXPECT_EQ(mode_of(dir / "tmp" / ours), 0700u);
  ::chmod((dir / "tmp" / ours).c_str(), 0755);
  EXPECT_EQ(user_temp_dir().value(), dir / "tmp" / ours);
  EXPECT_EQ(mode_of(dir / "tmp" / ours), 0700u) << "a folder of ours left open to others is closed";
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(user_temp_dir().value(), dir / "tmp" / ours);
}

// Once the logs went straight into the shared temporary folder, where anyone
// could plant a FIFO or a link at their names. Names taken by someone else
// are passed over, so the lock, the socket and the logs still get a folder.
TEST(XdgDirs, TemporaryFolderPassesOverNamesOthersPlanted) {
  testing::TempDir dir;
  ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  env.set("TMPDIR", dir.path().string());
  const std::string ours = "velmaro-" + std::to_string(::geteuid());
  fs::create_directory(dir / "theirs");
  fs::create_symlink(dir / "theirs", dir / ours);                 // a link to another's folder
  testing::write_file(dir / (ours + "-1"), "x");                  // a file
  fs::create_directory(dir / (ours + "-2"));                      // a folder of another user
  ASSERT_EQ(::chown((dir / (ours + "-2")).c_str(), 65534, 65534), 0);
  auto found = user_temp_dir();
  ASSERT_TRUE(found) << found.error().display();
  EXPECT_EQ(*found, dir / (ours + "-3"));
  EXPECT_EQ(mode_of(*found), 0700u);
  EXPECT_TRUE(fs::is_empty(dir / "theirs"));
}

}  // namespace
}  // namespace velmaro::platform
