/*
 * Checks how timestamped lines are appended to log files, using real files in a fresh temporary
 * folder. The free functions open a file or append one line and report failure, while AppendLog
 * finds its path through a callback or a bare file name and drops what it cannot write. Links,
 * folders and FIFOs at the log path must be refused without blocking and without changing what is
 * there. The last test shares one log between threads.
 */
#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "support/paths.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;

// Splits at each newline and leaves the newlines out, so "a\nb\n" gives "a" and "b" with no empty
// entry at the end. The text must end in a newline, as log lines do.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = text.find('\n', pos);
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

TEST(LogFile, LineForm) {
  const std::string line = log_line("two\nlines", std::chrono::system_clock::now());
  // RE2 reads \n in the raw string as a newline, so the form requires the break inside the message
  // to be kept and one more to follow it.
  const RE2 form(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] two\nlines\n)");
  EXPECT_TRUE(RE2::FullMatch(line, form)) << line;
  EXPECT_TRUE(log_line("", std::chrono::system_clock::now()).ends_with("] \n"));
}

TEST(LogFile, CreatesPrivateFileAndAppendsAcrossRuns) {
  testing::TempDir dir;
  const fs::path path = dir / "velmaro-adb.log";
  ASSERT_TRUE(append_log_line(path, "first"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, which must let the owner alone
  // read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  {
    // Each AppendLog ends with its block, which stands for a separate run on the same file.
    AppendLog log([&] { return path; });
    log.write("second");
  }
  {
    AppendLog log([&] { return path; });
    log.write("third");
  }
  const auto lines = lines_of(testing::read_file(path));
  // One line from append_log_line and one from each log: had a later open truncated the file,
  // fewer would be left.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("] first"));
  EXPECT_TRUE(lines[2].ends_with("] third"));
}

TEST(LogFile, RefusesASymbolicLinkAndAFolder) {
  testing::TempDir dir;
  testing::write_file(dir / "target", "keep\n");
  fs::create_symlink(dir / "target", dir / "velmaro-relay.log");
  EXPECT_FALSE(open_private_append(dir / "velmaro-relay.log").ok());
  EXPECT_FALSE(append_log_line(dir / "velmaro-relay.log", "leak"));
  AppendLog log([&] { return dir / "velmaro-relay.log"; });
  log.write("leak");
  // AppendLog::write gives no result to check, so the unchanged target is the proof that no line
  // went through the link.
  EXPECT_EQ(testing::read_file(dir / "target"), "keep\n");

  fs::create_directory(dir / "velmaro-bridge.log");
  EXPECT_FALSE(open_private_append(dir / "velmaro-bridge.log").ok());
}

// Once: a FIFO planted at a log path blocked the open until a reader came,
// and so the whole program, for good.
TEST(LogFile, AFifoAtTheLogPathIsRefusedWithoutWaiting) {
  testing::TempDir dir;
  const fs::path path = dir / "velmaro-adb.log";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The writing runs on its own thread so that an open that blocks shows up as a timeout here.
  auto writing = std::async(std::launch::async, [&] {
    AppendLog log([&] { return path; });
    log.write("lost");
    return append_log_line(path, "lost");
  });
  // A future from std::async waits for its task when destroyed, so leaving the test with the open
  // still blocked would hang it as well. Opening the read end first releases the writer.
  if (writing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ::close(::open(path.c_str(), O_RDONLY | O_NONBLOCK));  // let the hung open go
    FAIL() << "writing a log line to a FIFO hung";
  }
  EXPECT_FALSE(writing.get());

  // With a reader at the other end the open succeeds, and the file is still refused.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto opened = open_private_append(path);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().display(), "I/O error: " + path.string() + ": not a regular file");
  char byte;
  // A read of 0 means end of file. If a writer still had the FIFO open, this non-blocking read
  // would give -1, so the refused descriptor must be closed too.
  EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing was written into it
  ::close(reader);
}

TEST(LogFile, AnOpenedLogBlocksAgainSoNoLineIsCut) {
  testing::TempDir dir;
  auto fd = open_private_append(dir / "velmaro-relay.log");
  ASSERT_TRUE(fd.ok());
  EXPECT_EQ(::fcntl(*fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(*fd);
}

TEST(LogFile, DropsLinesUntilTheFileCanBeOpenedThenKeepsIt) {
  testing::TempDir dir;
  const fs::path folder = dir / "later";
  AppendLog log([&] { return folder / "velmaro-bridge.log"; });
  log.write("lost");
  fs::create_directory(folder);
  log.write("kept");
  log.write("kept too");
  const auto lines = lines_of(testing::read_file(folder / "velmaro-bridge.log"));
  // The first line is not kept for later: once the folder exists, just the two following writes
  // arrive.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("] kept"));
}

TEST(LogFile, DefaultsToTheUserTemporaryFolder) {
  testing::TempDir dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  {
    AppendLog log("velmaro-adb.log");
    log.write("hello");
  }
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  EXPECT_TRUE(testing::read_file(dir / "velmaro-adb.log").ends_with("] hello\n"));
}

TEST(LogFile, ConcurrentLinesComeOutWhole) {
  testing::TempDir dir;
  const fs::path path = dir / "velmaro-relay.log";
  AppendLog log([&] { return path; });
  const std::string payload(3000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&log, &payload, t] {
      for (int i = 0; i < 50; ++i) log.write(std::to_string(t) + payload);
    });
  }
  for (auto& th : threads) th.join();
  const auto lines = lines_of(testing::read_file(path));
  // 8 threads with 50 lines each make 400.
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines) {
    const auto close = line.find("] ");
    // The opening bracket, 10 characters of date, a space and 12 of time fill indexes 0 to 23,
    // which puts the closing bracket at 24.
    ASSERT_EQ(close, 24u) << line.substr(0, 40);
    // Skips the bracket, the space and the one-digit thread number, so the payload is compared
    // from index 27.
    ASSERT_EQ(line.substr(close + 3), payload) << line.substr(0, 40);
  }
}

}  // namespace
}  // namespace velmaro::platform
