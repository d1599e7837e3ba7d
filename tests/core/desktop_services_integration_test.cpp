#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "core/desktop_services.h"
#include "support/paths.h"
#include "support/recording_shell.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using testing::RecordingShell;
using testing::TempDir;
using testing::write_file;

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text;
}

std::string tail(const std::string& text, std::optional<std::uint64_t> lines) {
  TempDir dir;
  write_file(dir / "session-x.log", text);
  auto got = read_log_tail(dir.path(), std::nullopt, lines);
  EXPECT_TRUE(got) << got.error().display();
  return got ? *got : "<error>";
}

TEST(ReadLogTailTest, LineCountsAndLineEnds) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> lines;
    std::string expected;
  };
  const std::string many = numbered_lines(6000);
  const std::vector<Case> cases = {
      {"a\r\nb\n", std::nullopt, "a\nb"},                    // CR before LF goes with it
      {"", std::nullopt, ""},                                // empty file
      {"only", std::nullopt, "only"},                        // last line without LF counts
      {"one\ntwo\n\n", std::nullopt, "one\ntwo\n"},          // an empty line is a line
      {"x\ry\n", std::nullopt, "x\ry"},                      // a lone CR stays
      {"1\n2\n3\n", 0, "3"},                                 // 0 becomes 1
      {"1\n2\n3\n", 2, "2\n3"},
      {"1\n2\n", 10, "1\n2"},                                // fewer lines than asked
  };
  for (const auto& c : cases) EXPECT_EQ(tail(c.text, c.lines), c.expected) << c.text;

  auto count_lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n') + 1; };
  const std::string by_default = tail(many, std::nullopt);
  EXPECT_EQ(count_lines(by_default), 250);
  EXPECT_EQ(by_default.substr(0, 5), "5751\n");
  EXPECT_EQ(count_lines(tail(many, 10000)), 5000);
  EXPECT_EQ(count_lines(tail(many, 5000)), 5000);
}

TEST(ReadLogTailTest, PicksTheNewestLogFileByItsExtension) {
  TempDir dir;
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct File {
    const char* name;
    bool candidate;
  };
  // Each file is newer than the one before it, so the newest candidate wins.
  const std::vector<File> files = {
      {"a.log", true}, {"b.LOG", true}, {"c.txt.log", true},
      {"d.log.txt", false}, {"log", false}, {".log", false}, {"e.logs", false},
  };
  int step = 0;
  for (const auto& f : files) {
    write_file(dir / f.name, std::string(f.name) + "\n");
    fs::last_write_time(dir / f.name, old_time + std::chrono::minutes(++step));
  }
  EXPECT_EQ(*read_log_tail(dir.path(), std::nullopt, std::nullopt), "c.txt.log");
  // A blank path means none.
  EXPECT_EQ(*read_log_tail(dir.path(), std::string(" \t"), std::nullopt), "c.txt.log");
  // A given path is read wherever it lies, whatever its name.
  EXPECT_EQ(*read_log_tail(dir.path(), (dir / "d.log.txt").string(), std::nullopt), "d.log.txt");
}

TEST(ReadLogTailTest, EqualTimesKeepTheFileListedFirst) {
  TempDir dir;
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const char* name : {"one.log", "two.log", "three.log"}) {
    write_file(dir / name, name);
    fs::last_write_time(dir / name, when);
  }
  std::string first;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    first = entry.path().filename().string();
    break;
  }
  EXPECT_EQ(*read_log_tail(dir.path(), std::nullopt, std::nullopt), first);
}

TEST(ReadLogTailTest, Failures) {
  TempDir dir;
  write_file(dir / "notes.txt", "x");
  auto none = read_log_tail(dir.path(), std::nullopt, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "Not found: No session log files found yet");

  auto no_folder = read_log_tail(dir / "missing", std::nullopt, std::nullopt);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().kind(), AppError::Kind::Io);

  write_file(dir / "bad.log", std::string("ok\n\xff\xfe\n"));
  auto bad = read_log_tail(dir.path(), std::nullopt, std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), AppError::Kind::Io);

  auto missing = read_log_tail(dir.path(), (dir / "gone.log").string(), std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), AppError::Kind::Io);
}

// Once: a FIFO hung the caller (the UI thread) for good, /dev/zero was read
// without bound, a folder answered success with no text.
TEST(ReadLogTailTest, ReadsOnlyRegularFiles) {
  TempDir dir;
  const fs::path fifo = dir / "planted.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir / "folder.log");
  for (const fs::path& path : {fifo, dir / "folder.log", fs::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    auto reading = std::async(std::launch::async, [&] { return read_log_tail(dir.path(), path.string(), 10); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let a hung open go, so the test can end and report.
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      ADD_FAILURE() << "read_log_tail did not answer";
      continue;
    }
    auto got = reading.get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), "I/O error: " + path.string() + ": not a regular file");
  }
}

TEST(ReadLogTailTest, ReadsALargeFileFromItsEnd) {
  TempDir dir;
  // Long lines across many read chunks, and a first line far longer than a chunk.
  std::string text(200'000, 'x');
  for (int i = 1; i <= 3000; ++i) text += "\n" + std::string(100, 'a' + i % 26) + std::to_string(i);
  write_file(dir / "big.log", text);
  auto got = read_log_tail(dir.path(), std::nullopt, 2000);
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(std::count(got->begin(), got->end(), '\n'), 1999);
  EXPECT_TRUE(got->starts_with(std::string(100, 'a' + 1001 % 26) + "1001\n"));
  EXPECT_TRUE(got->ends_with("3000"));
  auto all = read_log_tail(dir.path(), std::nullopt, 5000);
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->starts_with(std::string(200'000, 'x') + "\n"));
}

TEST(RevealPathTest, ChecksThePathThenAsksTheShell) {
  TempDir dir;
  write_file(dir / " spaced.txt", "x");
  RecordingShell shell;

  auto blank = reveal_path(shell, "  \t ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().display(), "Path is empty");

  const std::string missing = (dir / "nothing here").string();
  auto gone = reveal_path(shell, missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().display(), "Not found: Path does not exist: " + missing);
  EXPECT_TRUE(shell.calls().empty());

  // The path is used exactly, blanks included.
  const std::string spaced = (dir / " spaced.txt").string();
  ASSERT_TRUE(reveal_path(shell, spaced));
  ASSERT_TRUE(reveal_path(shell, dir.path().string()));
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"reveal_path " + spaced, "reveal_path " + dir.path().string()}));
}

TEST(PcClipboardTest, TextOrTheEmptyClipboardError) {
  RecordingShell shell;
  auto empty = get_pc_clipboard(shell);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(),
            "Clipboard error: PC clipboard is empty or unavailable: The clipboard contents were not available in the "
            "requested format or the clipboard is empty.");

  ASSERT_TRUE(set_pc_clipboard(shell, "héllo\n"));
  EXPECT_EQ(*get_pc_clipboard(shell), "héllo\n");
}

TEST(MakerLinksTest, OpenTheirLinksAndNameThemInFailures) {
  struct Case {
    Result<void> (*open)(DesktopShell&);
    std::string_view link;
    std::string name;
  };
  const std::vector<Case> cases = {
      {open_kestrane_labs_email, kMakerSupportEmail, "support email"},
      {open_kestrane_labs_website, kMakerWebsite, "website"},
      {open_development_support, kMakerSupportPage, "support page"},
  };
  for (const auto& c : cases) {
    RecordingShell shell;
    ASSERT_TRUE(c.open(shell));
    EXPECT_EQ(shell.calls(), std::vector<std::string>{"open_url " + std::string(c.link)});

    shell.open_url_error = "no handler";
    auto failed = c.open(shell);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "Could not open the " + c.name + ": no handler");
  }
  EXPECT_EQ(kMakerSupportEmail.substr(0, 7), "mailto:");
  EXPECT_EQ(kMakerWebsite.substr(0, 8), "https://");
  EXPECT_NE(kMakerSupportPage.find("/payment/"), std::string_view::npos);
}

TEST(FirstExistingPathTest, BasesOuterNamesInner) {
  TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b" / "tool");  // a folder counts as an entry
  write_file(dir / "b" / "adb", "");
  write_file(dir / "a" / "scrcpy", "");

  EXPECT_EQ(first_existing_path({dir / "a", dir / "b"}, {"adb", "scrcpy"}), dir / "a" / "scrcpy");
  EXPECT_EQ(first_existing_path({dir / "b", dir / "a"}, {"scrcpy", "adb"}), dir / "b" / "adb");
  EXPECT_EQ(first_existing_path({dir / "b"}, {"tool"}), dir / "b" / "tool");
  EXPECT_EQ(first_existing_path({}, {"adb"}), std::nullopt);
  EXPECT_EQ(first_existing_path({dir / "a"}, {}), std::nullopt);
  EXPECT_EQ(first_existing_path({dir / "c"}, {"adb"}), std::nullopt);
}

}  // namespace
}  // namespace velmaro
