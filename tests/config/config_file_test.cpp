/*
 * Exercises the file layer on a real temporary folder: atomic replace with backup, reading,
 * quarantine, recovery at load and the generation-ordered writer. The tests plant files by hand,
 * run the calls, then compare what is left on disk with the exact expected text. Load tests hand
 * in a `FakeReader` parser, whose stored value shows which of the candidate texts was accepted. A
 * fixed stamp makes quarantine names predictable there, while the writer takes no stamp from its
 * caller.
 */
#include "config/config_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/time_stamps.h"

#include "support/paths.h"

namespace velmaro::config_file {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::read_file;
using velmaro::testing::TempDir;
using velmaro::testing::write_file;

// The mask drops the file type bits, so a regular file's 0100600 compares as 0600. A failed `stat`
// is recorded as a test failure and yields 0, because `st` starts zeroed.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The temporary and backup suffixes go after the full name, while the quarantine stamp goes before
// the extension, so that file still ends in `.json`. All three stay in the config file's own
// folder, hence normally on one filesystem, which a rename requires.
TEST(ConfigFileTest, SideFileNames) {
  EXPECT_EQ(temporary_path("/x/Velmaro/config.json"), fs::path("/x/Velmaro/config.json.tmp"));
  EXPECT_EQ(backup_path("/x/Velmaro/config.json"), fs::path("/x/Velmaro/config.json.bak"));
  EXPECT_EQ(quarantine_path("/x/Velmaro/config.json", "20260102-030405"),
            fs::path("/x/Velmaro/config.corrupt-20260102-030405.json"));
}

TEST(ConfigFileTest, ReplaceKeepsPreviousTextInBackupAndPrivateModes) {
  TempDir dir;
  fs::path folder = dir / "a" / "Velmaro";
  // Both `a` and `Velmaro` are missing here, so one call has to create nested folders.
  ASSERT_TRUE(create_private_dirs(folder).ok());
  EXPECT_EQ(mode_of(folder), 0700u);

  fs::path path = folder / "config.json";
  ASSERT_TRUE(replace_file_atomically(path, "first").ok());
  EXPECT_FALSE(fs::exists(backup_path(path)));  // nothing to back up on the first write
  ASSERT_TRUE(replace_file_atomically(path, "second").ok());

  // Two saves shift the texts by one: "first" moves to the backup when "second" takes its place.
  // The temporary name must be free again afterwards.
  EXPECT_EQ(read_file(path), "second");
  EXPECT_EQ(read_file(backup_path(path)), "first");
  EXPECT_FALSE(fs::exists(temporary_path(path)));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(backup_path(path)), 0600u);
}

// A folder blocks the temporary name whatever the user's rights, whereas permission bits would not
// stop a test run as root. The old text must survive, so the failure has to come before the config
// file itself is touched.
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

// Missing and failed must stay distinct because loading acts differently on them: a missing file
// may be recovered from its copies, an unreadable one is left in place and reported.
TEST(ConfigFileTest, ReadTellsMissingFromFailed) {
  TempDir dir;
  EXPECT_EQ(read_whole_file(dir / "none.json").status, FileRead::Status::Missing);
  fs::create_directory(dir / "folder.json");
  FileRead folder = read_whole_file(dir / "folder.json");
  EXPECT_EQ(folder.status, FileRead::Status::Failed);
  EXPECT_EQ(folder.error, std::errc::is_a_directory);
  // The explicit length 3 keeps the NUL byte; built from the literal alone, the string would end
  // after "a". The read must return all three bytes.
  write_file(dir / "file.json", std::string("a\0b", 3));
  FileRead file = read_whole_file(dir / "file.json");
  EXPECT_EQ(file.status, FileRead::Status::Read);
  EXPECT_EQ(file.bytes, std::string("a\0b", 3));
}

TEST(ConfigFileTest, QuarantineNeverReplacesAnEarlierQuarantinedFile) {
  TempDir dir;
  fs::path path = dir / "config.json";
  const std::string stamp = "20260102-030405";
  // Reusing one stamp forces a name clash on the second and third move. The first gets the plain
  // name, the next ones the suffixes `-1` and `-2`, and earlier contents stay as they were.
  for (const char* text : {"one", "two", "three"}) {
    write_file(path, text);
    ASSERT_TRUE(quarantine_file(path, stamp).ok());
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(read_file(dir / "config.corrupt-20260102-030405.json"), "one");
  EXPECT_EQ(read_file(dir / "config.corrupt-20260102-030405-1.json"), "two");
  EXPECT_EQ(read_file(dir / "config.corrupt-20260102-030405-2.json"), "three");
}

// A stand-in reader: takes a JSON object with a string "v", all or nothing.
struct FakeReader {
  // Stays empty until a text is accepted, so comparing it with the expected value tells which
  // candidate was used, or that none was.
  std::optional<std::string> value;
  ConfigTextParser parser() {
    // The returned callable holds `this`, so the reader must outlive each load that uses it.
    return [this](std::string_view text) -> std::optional<std::string> {
      // With exceptions switched off, bad JSON gives a discarded value. That is not an object, so
      // the first test below rejects it before any key is looked up.
      nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
      if (!json.is_object() || !json.contains("v") || !json["v"].is_string()) return "bad config";
      value = json["v"].get<std::string>();
      return std::nullopt;
    };
  }
};

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting lets callers rely on positions.
  std::sort(names.begin(), names.end());
  return names;
}

constexpr const char* kStamp = "20260102-030405";

// Takes every quarantine name of `stamp`, so moving a file aside fails.
void take_every_quarantine_name(const fs::path& dir, const std::string& stamp) {
  // Together with the loop this fills 100 names: the plain one and `-1` to `-99`. Tests using it
  // depend on the search for a free name giving up within that range.
  write_file(dir / ("config.corrupt-" + stamp + ".json"), "taken");
  for (int i = 1; i < 100; ++i) write_file(dir / ("config.corrupt-" + stamp + "-" + std::to_string(i) + ".json"), "taken");
}

// The rows fix the order of choice: an existing file wins over both copies, a missing one is
// recovered from the temporary copy first and then from the backup, and a corrupt one is
// quarantined without falling back to the backup. A copy that fails to parse or is not UTF-8 is
// passed over without a warning of its own.
TEST(ConfigFileLoadTest, RecoveryTable) {
  const std::string good_tmp = R"({"v":"tmp"})", good_bak = R"({"v":"bak"})", good = R"({"v":"file"})";
  struct Case {
    const char* name;
    // An empty optional means the file is not created at all, which differs from an empty file.
    std::optional<std::string> file, tmp, bak;
    std::optional<std::string> parsed;      // the value taken, if any
    std::string warning;                    // "" for none; {dir} stands for the folder
    bool set_aside = false;
    std::optional<std::string> quarantined;  // text found in config.corrupt-{stamp}.json
  } cases[] = {
      {"first start", {}, {}, {}, {}, "", false, {}},
      {"good file", good, good_tmp, good_bak, "file", "", false, {}},
      {"missing, temporary copy", {}, good_tmp, {}, "tmp", "Config was missing; it was recovered from {dir}/config.json.tmp.", false, {}},
      {"missing, backup", {}, {}, good_bak, "bak", "Config was missing; it was recovered from {dir}/config.json.bak.", false, {}},
      {"missing, temporary copy newer than backup", {}, good_tmp, good_bak, "tmp",
       "Config was missing; it was recovered from {dir}/config.json.tmp.", false, {}},
      {"missing, half-written temporary copy", {}, R"({"v":"t)", good_bak, "bak",
       "Config was missing; it was recovered from {dir}/config.json.bak.", false, {}},
      {"missing, copies not UTF-8", {}, "{\"v\":\"\xff\"}", "{\"v\":\"\xc3\"}", {}, "", false, {}},
      {"corrupt file, backup not used", R"({"v":)", {}, good_bak, {},
       "Config could not be parsed (bad config); it was moved to {dir}/config.corrupt-20260102-030405.json and "
       "defaults were restored.",
       false, R"({"v":)"},
      {"not UTF-8", "{\n \"v\": \"a\xe9" "b\"}", {}, {}, {},
       "Config could not be parsed (stream did not contain valid UTF-8 at line 2 column 9); it was moved to "
       "{dir}/config.corrupt-20260102-030405.json and defaults were restored.",
       false, "{\n \"v\": \"a\xe9" "b\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path path = dir / "config.json";
    if (c.file) write_file(path, *c.file);
    if (c.tmp) write_file(temporary_path(path), *c.tmp);
    if (c.bak) write_file(backup_path(path), *c.bak);

    FakeReader reader;
    ConfigFileLoad load = load_config_file(path, reader.parser(), kStamp);

    EXPECT_EQ(load.parsed, c.parsed.has_value());
    EXPECT_EQ(reader.value, c.parsed);
    std::vector<std::string> expected;
    if (!c.warning.empty()) {
      std::string w = c.warning;
      // 5 is the length of `{dir}`. Only the first occurrence is replaced, so a warning must
      // contain the placeholder exactly once.
      w.replace(w.find("{dir}"), 5, dir.path().string());
      expected.push_back(w);
    }
    EXPECT_EQ(load.warnings, expected);
    EXPECT_EQ(load.set_aside_before_save, c.set_aside);
    if (c.quarantined) {
      EXPECT_FALSE(fs::exists(path));
      EXPECT_EQ(read_file(dir / "config.corrupt-20260102-030405.json"), *c.quarantined);
    } else {
      // Recovery only reads: when the file was missing, it is still missing after the load, even
      // if a copy supplied the value.
      EXPECT_EQ(fs::exists(path), c.file.has_value());
      if (c.file) {
        EXPECT_EQ(read_file(path), *c.file);
      }
    }
  }
}

TEST(ConfigFileLoadTest, UnreadableFileStaysInPlace) {
  TempDir dir;
  fs::path path = dir / "config.json";
  fs::create_directory(path);  // reading a folder fails like a file without permission would
  FakeReader reader;
  ConfigFileLoad load = load_config_file(path, reader.parser(), kStamp);
  EXPECT_FALSE(load.parsed);
  EXPECT_EQ(load.warnings, std::vector<std::string>{"Could not read config: Is a directory (" + path.string() +
                                                    "); defaults are in use, and the next saved change moves the "
                                                    "file aside."});
  // The flag hands the move over to the next save, since the load itself leaves the unreadable
  // file alone.
  EXPECT_TRUE(load.set_aside_before_save);
  EXPECT_TRUE(fs::is_directory(path));
}

TEST(ConfigFileLoadTest, FailedQuarantineIsReportedAndTheFileKept) {
  TempDir dir;
  fs::path path = dir / "config.json";
  write_file(path, "{broken");
  take_every_quarantine_name(dir.path(), kStamp);
  FakeReader reader;
  ConfigFileLoad load = load_config_file(path, reader.parser(), kStamp);
  EXPECT_FALSE(load.parsed);
  ASSERT_EQ(load.warnings.size(), 1u);
  // The message names the plain quarantine path, although the numbered names were taken as well.
  EXPECT_EQ(load.warnings[0], "Config could not be parsed (bad config); it could not be moved to " +
                                  (dir / "config.corrupt-20260102-030405.json").string() +
                                  " (File exists), so it was left in place, unchanged, and defaults were restored.");
  EXPECT_TRUE(load.set_aside_before_save);
  EXPECT_EQ(read_file(path), "{broken");
}

TEST(ConfigFileWriterTest, OlderGenerationNeverReplacesNewer) {
  TempDir dir;
  ConfigFileWriter writer(dir / "Velmaro" / "config.json");
  ASSERT_TRUE(writer.write(2, "two").ok());
  EXPECT_EQ(mode_of(dir / "Velmaro"), 0700u);
  // Success here means "nothing left to do", so callers cannot tell from the result whether their
  // text was written.
  ASSERT_TRUE(writer.write(1, "one").ok());  // late: dropped, not an error
  EXPECT_EQ(read_file(writer.path()), "two");
  ASSERT_TRUE(writer.write(2, "two again").ok());  // the same generation saved again
  EXPECT_EQ(read_file(writer.path()), "two again");
  // The backup holds "two", so the dropped generation 1 did not pass through the backup either. An
  // equal generation counts as a normal save.
  EXPECT_EQ(read_file(backup_path(writer.path())), "two");
}

TEST(ConfigFileWriterTest, ConcurrentSavesEndWithTheNewestGeneration) {
  TempDir dir;
  ConfigFileWriter writer(dir / "config.json");
  std::atomic<std::uint64_t> generation{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        // The number is drawn before `write` is entered, so a thread may arrive with 7 after
        // another has saved 8. The late save is dropped yet returns ok. After 8 × 25 saves the
        // file must hold "200".
        std::uint64_t g = ++generation;
        ASSERT_TRUE(writer.write(g, std::to_string(g)).ok());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(read_file(writer.path()), std::to_string(generation.load()));
  EXPECT_FALSE(fs::exists(temporary_path(writer.path())));
}

TEST(ConfigFileWriterTest, FileNotUsedAtStartIsMovedAsideBeforeTheFirstSave) {
  TempDir dir;
  ConfigFileWriter writer(dir / "config.json");
  write_file(writer.path(), "unreadable");
  writer.set_aside_before_next_write();
  ASSERT_TRUE(writer.write(1, "new").ok());
  ASSERT_TRUE(writer.write(2, "newer").ok());  // only the first save moves a file aside
  EXPECT_EQ(read_file(writer.path()), "newer");
  std::vector<std::string> names = names_in(dir.path());
  ASSERT_EQ(names.size(), 3u);  // config.corrupt-*.json, config.json, config.json.bak
  // "config.corrupt-" sorts before "config.json" because `c` comes before `j`, so the quarantined
  // file is at index 0.
  EXPECT_TRUE(names[0].starts_with("config.corrupt-")) << names[0];
  EXPECT_EQ(read_file(dir / names[0]), "unreadable");
}

TEST(ConfigFileWriterTest, SaveFailsRatherThanReplaceAFileThatCannotBeMovedAside) {
  TempDir dir;
  ConfigFileWriter writer(dir / "config.json");
  write_file(writer.path(), "unreadable");
  const auto now = std::chrono::system_clock::now();
  // The writer picks its stamp at save time, so the names of three consecutive seconds are taken
  // in case the clock ticks between here and the save.
  for (int s = 0; s < 3; ++s) take_every_quarantine_name(dir.path(), timestamp_for_file(now + std::chrono::seconds(s)));
  writer.set_aside_before_next_write();
  auto saved = writer.write(1, "new");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().kind(), AppError::Kind::Io);
  EXPECT_TRUE(saved.error().text().starts_with("The unreadable config file could not be moved to ")) << saved.error().text();
  // The move aside must come before the replacement; when it fails, the save stops with the old
  // file untouched.
  EXPECT_EQ(read_file(writer.path()), "unreadable");
  EXPECT_FALSE(fs::exists(temporary_path(writer.path())));
}

}  // namespace
}  // namespace velmaro::config_file
