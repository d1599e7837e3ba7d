#include "config/config_file.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/paths.h"

namespace velmaro::config_file {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::TempDir;

const std::string kPad(256 * 1024, 'x');  // long enough that a kill often lands inside a write

std::string text_of(std::uint64_t generation) {
  return nlohmann::json{{"v", "gen-" + std::to_string(generation)}, {"pad", kPad}}.dump(2);
}

// The file must hold one whole text that some save wrote.
std::optional<std::string> whole_text_error(std::string_view text) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object() || !json.contains("v") || !json.contains("pad")) return "not a saved text";
  if (json["pad"] != kPad) return "torn text";
  return std::nullopt;
}

[[noreturn]] void save_forever(const fs::path& path) {
  ConfigFileWriter writer(path);
  for (std::uint64_t g = 1;; ++g) {
    if (!writer.write(g, text_of(g)).ok()) ::_exit(3);
  }
}

TEST(ConfigFileKillTest, SaveKilledAtAnyMomentLeavesAWholeFile) {
  TempDir dir;
  const fs::path path = dir / "Velmaro" / "config.json";
  ConfigFileWriter first(path);
  ASSERT_TRUE(first.write(0, text_of(0)).ok());

  std::mt19937 random(20260102);
  int left_temporary = 0;
  for (int round = 0; round < 60; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(path);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;

    if (fs::exists(temporary_path(path))) ++left_temporary;
    ConfigFileLoad load = load_config_file(path, whole_text_error, "20260102-030405");
    ASSERT_TRUE(load.parsed) << "round " << round;
    ASSERT_TRUE(load.warnings.empty()) << "round " << round << ": " << load.warnings.front();
  }
  // How often a kill fell inside a save; shown, not asserted (it depends on timing).
  std::cout << "kills that left a temporary file: " << left_temporary << " of 60\n";
}

// A save that fails on a full disk removes its temporary file (the disk is
// not kept full) and never leaves a cut backup in place of the last good one.
// Run in a child with a mount namespace of its own and a 64 kB tmpfs.
int disk_full_child(const fs::path& dir) {
  auto fail = [](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
  };
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    return 77;  // no mount namespace here
  }
  const fs::path path = dir / "config.json";
  auto text = [](char c, std::size_t kb) { return std::string(kb * 1024, c); };
  auto free_bytes = [&] {
    struct statvfs vfs {};
    ::statvfs(dir.c_str(), &vfs);
    return vfs.f_bavail * vfs.f_frsize;
  };
  ConfigFileWriter writer(path);
  if (!writer.write(1, text('A', 8)) || !writer.write(2, text('B', 8))) return fail("first saves failed");
  // Backup A is 8 kB; the file becomes B of 24 kB.
  if (!writer.write(3, text('B', 24))) return fail("24 kB save failed");
  if (velmaro::testing::read_file(backup_path(path)) != text('B', 8)) return fail("backup is not the 8 kB text");

  // 1. The new text does not fit at all: nothing changes, the space is given back.
  const auto before = free_bytes();
  if (writer.write(4, text('C', 64))) return fail("a save larger than the disk succeeded");
  if (fs::exists(temporary_path(path))) return fail("the failed save left its temporary file");
  if (free_bytes() != before) return fail("the failed save kept the disk full");
  if (velmaro::testing::read_file(path) != text('B', 24)) return fail("the file changed");

  // 2. The new text fits, its backup copy does not: the old backup stays whole.
  if (!writer.write(5, text('D', 24))) return fail("a save that fits failed");
  if (velmaro::testing::read_file(path) != text('D', 24)) return fail("the save did not land");
  if (velmaro::testing::read_file(backup_path(path)) != text('B', 8)) return fail("the last good backup was cut");
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "config.json" && name != "config.json.bak") return fail(("left behind: " + name).c_str());
  }
  return 0;
}

TEST(ConfigFileDiskFullTest, AFailedSaveCleansUpAndKeepsTheLastGoodBackup) {
  TempDir dir;
  const fs::path mount_point = dir / "small";
  fs::create_directory(mount_point);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(disk_full_child(mount_point));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a mount namespace cannot be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What stands at the temporary file's place and is not a regular file of
// ours: named in the error (no save can succeed until it goes), and a FIFO
// does not hang the save, nor one at the file itself the start.
TEST(ConfigFileTest, ANonRegularFileInTheWayIsReportedNotWaitedFor) {
  TempDir dir;
  const fs::path path = dir / "config.json";
  ConfigFileWriter writer(path);
  ASSERT_TRUE(writer.write(1, "old").ok());
  struct Planted {
    const char* what;
    std::function<void(const fs::path&)> plant;
    std::string reason;
  } cases[] = {
      {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "No such device or address"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"link", [&](const fs::path& p) { fs::create_symlink(dir / "elsewhere", p); }, "Too many levels of symbolic links"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path tmp = temporary_path(path);
    c.plant(tmp);
    auto saving = std::async(std::launch::async, [&] { return writer.write(2, "new"); });
    if (saving.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ::close(::open(tmp.c_str(), O_RDONLY | O_NONBLOCK));
      FAIL() << "the save hung";
    }
    auto saved = saving.get();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().display(), "I/O error: " + tmp.string() + " is not a regular file of yours (" + c.reason +
                                           "); remove it so the configuration can be saved");
    EXPECT_EQ(velmaro::testing::read_file(path), "old");
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    fs::remove(tmp);
  }

  const fs::path fifo = dir / "fifo" / "config.json";
  fs::create_directory(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto reading = std::async(std::launch::async, [&] { return read_whole_file(fifo); });
  if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    FAIL() << "reading a FIFO hung";
  }
  EXPECT_EQ(reading.get().status, FileRead::Status::Failed);
}

}  // namespace
}  // namespace velmaro::config_file
