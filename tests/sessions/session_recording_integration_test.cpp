/*
 * Checks where a recording is written and how the preset is changed to match. A feed recording
 * from the session behaviour takes precedence over the preset's own recording, and with neither
 * the preset passes through untouched. The launch time is fixed, so the expected file names can be
 * written out in full.
 */
#include "sessions/session_recording.h"

#include <ctime>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// 1 March 2025, 14:05:09 local time.
SystemTime launch_time() {
  std::tm tm{};
  // std::tm counts years from 1900 and months from zero, so 2 is March.
  tm.tm_year = 2025 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 1;
  tm.tm_hour = 14;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  // A negative value lets mktime work out whether summer time applies. As the names use local
  // time, the expected 140509 then holds in any time zone.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// The different folders for the config, the feed and the preset make the resulting path show which
// setting won. Tests change the members first and then call choose(), which passes on their
// current values.
class SessionRecordingPath : public ::testing::Test {
 protected:
  SessionRecordingPath() {
    config_.paths.recording_dir = (dir_.path() / "Videos/Velmaro").string();
    // The slash would split the file name into a folder and a file, so it has to come out as an
    // underscore.
    config_.aliases["R5CT20"] = "Living room/TV";
    behavior_.record_path = (dir_.path() / "feed").string();
  }

  Result<SessionRecording> choose(std::string_view serial) {
    return session_recording_path(preset_, config_, serial, behavior_, launch_time());
  }

  TempDir dir_;
  AppConfig config_;
  SessionBehavior behavior_;
  Preset preset_ = default_preset();
};

TEST_F(SessionRecordingPath, FeedRecordingNamesTheFileAfterTheAliasAndNumbersTakenNames) {
  behavior_.record_feed = true;
  // A complete preset recording with another folder, name and format, so that the checks below can
  // tell that the feed settings replaced it.
  preset_.recording = RecordingConfig{true, RecordingFormat::Mkv, (dir_.path() / "own").string(), "clip", std::nullopt};
  const fs::path first = dir_.path() / "feed/Living room_TV_20250301_140509.mp4";

  auto chosen = choose("R5CT20");
  ASSERT_TRUE(chosen) << chosen.error().display();
  EXPECT_EQ(chosen->path, first);
  EXPECT_TRUE(fs::is_directory(dir_.path() / "feed"));
  EXPECT_FALSE(fs::exists(dir_.path() / "own"));  // the preset's folder plays no part
  EXPECT_TRUE(chosen->preset.recording.enabled);
  EXPECT_EQ(chosen->preset.recording.format, RecordingFormat::Mp4);
  EXPECT_EQ(chosen->preset.recording.path, first.string());

  testing::write_file(first, "");
  testing::write_file(dir_.path() / "feed/Living room_TV_20250301_140509-1.mp4", "");
  // The link points nowhere, so fs::exists would call the name free. It must count as taken like
  // the plain name and "-1" before it, which leaves "-3" as the first free one.
  fs::create_symlink(dir_.path() / "nowhere", dir_.path() / "feed/Living room_TV_20250301_140509-2.mp4");
  auto next = choose("R5CT20");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->path, dir_.path() / "feed/Living room_TV_20250301_140509-3.mp4");
}

TEST_F(SessionRecordingPath, FeedRecordingWithoutAliasOrFolder) {
  behavior_.record_feed = true;
  // A blank folder counts as not set, and the recording folder from the config is used instead.
  // The colon in the serial becomes an underscore while its dots stay.
  behavior_.record_path = "  ";
  auto chosen = choose("192.168.1.20:5555");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path, dir_.path() / "Videos/Velmaro/192.168.1.20_5555_20250301_140509.mp4");
}

TEST_F(SessionRecordingPath, PresetRecordingNames) {
  struct Case {
    std::optional<std::string> filename;
    RecordingFormat format;
    std::string expected_name;
  };
  // An extension that fits the format is kept whatever its case, otherwise the right one is added,
  // even after another: "clip.mp4" as Mkv gives "clip.mp4.mkv". A name with nothing usable in it
  // becomes "device", and a blank one is built from serial and time.
  const Case cases[] = {
      {"Clip.MP4", RecordingFormat::Mp4, "Clip.MP4"},
      {"clip", RecordingFormat::Mkv, "clip.mkv"},
      {"clip.mp4", RecordingFormat::Mkv, "clip.mp4.mkv"},
      {"...", RecordingFormat::Mp4, "device.mp4"},
      {" ", RecordingFormat::Wav, "Velmaro-R5CT20-20250301-140509.wav"},  // the serial, never the alias
  };
  for (const auto& c : cases) {
    preset_.recording = RecordingConfig{true, c.format, std::nullopt, c.filename, std::nullopt};
    auto chosen = choose("R5CT20");
    ASSERT_TRUE(chosen) << c.expected_name;
    EXPECT_EQ(chosen->path, dir_.path() / "Videos/Velmaro" / c.expected_name);
    EXPECT_EQ(chosen->preset.recording.format, c.format);
  }
  EXPECT_TRUE(fs::is_directory(dir_.path() / "Videos/Velmaro"));
}

TEST_F(SessionRecordingPath, PresetPathIsUsedAsGivenAndItsFolderMade) {
  const std::string path = (dir_.path() / "captures/match").string();
  // With a full path given, the folder "own" and the name "x" are ignored, and no ".mkv" is added
  // to "match".
  preset_.recording = RecordingConfig{true, RecordingFormat::Mkv, (dir_.path() / "own").string(), "x", path};
  for (int launch = 0; launch < 2; ++launch) {
    auto chosen = choose("R5CT20");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->path, fs::path(path));
    EXPECT_EQ(chosen->preset.recording.path, path);
    testing::write_file(path, "");  // a taken name is handed out again
  }
  EXPECT_TRUE(fs::is_directory(dir_.path() / "captures"));
}

TEST_F(SessionRecordingPath, NoRecordingLeavesEverythingAsItWas) {
  auto chosen = choose("R5CT20");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path, std::nullopt);
  EXPECT_EQ(chosen->preset, preset_);
  // No folder may appear on disk when nothing is going to be recorded.
  EXPECT_FALSE(fs::exists(dir_.path() / "Videos"));
}

TEST_F(SessionRecordingPath, AFolderThatCannotBeMadeIsAnIoError) {
  testing::write_file(dir_.path() / "feed", "a file where the folder should be");
  behavior_.record_feed = true;
  auto chosen = choose("R5CT20");
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error().kind(), AppError::Kind::Io);
  // The text after the prefix comes from the failed operation, so just the prefix is compared.
  EXPECT_TRUE(chosen.error().display().starts_with("I/O error: ")) << chosen.error().display();
}

}  // namespace
}  // namespace velmaro
