/*
 * Checks how a recording configuration, a serial, a default folder and a start time become an
 * output folder and file path. A table covers given names, directories and paths, and two further
 * tests cover the default name and a disabled recording. Results are compared as paths, without
 * looking for the files on disk.
 */
#include "presets/recording_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "core/text_sanitizers.h"

namespace velmaro {
namespace {

const std::filesystem::path kRecordingDir = "/home/u/Videos/Velmaro";

// A fixed instant, so the resolver and the expected file name work from the same time.
SystemTime start_time() { return std::chrono::system_clock::from_time_t(1767323045); }

RecordingConfig enabled(RecordingFormat format = RecordingFormat::Mp4) {
  RecordingConfig recording;
  recording.enabled = true;
  recording.format = format;
  return recording;
}

struct Case {
  const char* what;
  RecordingConfig recording;
  std::filesystem::path folder;
  std::filesystem::path path;
};

// Works on its own copy, so the configuration shared by the table rows stays unchanged. It
// overwrites all three fields, and {} for one of them means absent.
RecordingConfig with(RecordingConfig recording, std::optional<std::string> directory,
                     std::optional<std::string> filename, std::optional<std::string> path) {
  recording.directory = std::move(directory);
  recording.filename = std::move(filename);
  recording.path = std::move(path);
  return recording;
}

TEST(RecordingOutputTest, CombinesPathFolderNameAndExtension) {
  const auto mkv = enabled(RecordingFormat::Mkv);
  // Taken from the sanitizer itself, so the row checks that the name goes through it without
  // fixing what three dots turn into.
  const std::string dots = safe_file_stem("...") + ".mkv";
  const Case cases[] = {
      {"name without extension gets it", with(mkv, {}, "clip", {}), kRecordingDir, kRecordingDir / "clip.mkv"},
      {"extension in other case is kept", with(mkv, {}, "clip.MKV", {}), kRecordingDir, kRecordingDir / "clip.MKV"},
      {"another extension is not replaced", with(mkv, {}, "clip.mp4", {}), kRecordingDir,
       kRecordingDir / "clip.mp4.mkv"},
      {"a name of dots is made safe first", with(mkv, {}, "...", {}), kRecordingDir, kRecordingDir / dots},
      {"unsafe characters in the name", with(mkv, {}, "a/b:c", {}), kRecordingDir, kRecordingDir / "a_b_c.mkv"},
      {"blank directory falls back", with(mkv, " \t", "clip", {}), kRecordingDir, kRecordingDir / "clip.mkv"},
      {"directory used as given", with(mkv, "/tmp/rec ", "clip", {}), "/tmp/rec ", "/tmp/rec /clip.mkv"},
      {"white-space path is ignored", with(mkv, "/tmp/rec", "clip", "  \u3000"), "/tmp/rec", "/tmp/rec/clip.mkv"},
      {"path untrimmed, no extension added", with(mkv, "/tmp/rec", "clip", " /tmp/out/x "), " /tmp/out",
       " /tmp/out/x "},
      {"path overrides everything", with(mkv, {}, {}, "/tmp/out/file.bin"), "/tmp/out", "/tmp/out/file.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto output = resolve_recording_output_path(c.recording, "serial", kRecordingDir, start_time());
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->folder, c.folder);
    EXPECT_EQ(output->path, c.path);
  }
}

TEST(RecordingOutputTest, DefaultNameHoldsSafeSerialAndLocalStartTime) {
  const auto output = resolve_recording_output_path(enabled(), "192.168.1.5:5555", kRecordingDir, start_time());
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->folder, kRecordingDir);
  // The colon of the serial becomes an underscore while its dots stay. The expected time comes
  // from the shared helper, so the check holds in whatever time zone the test runs.
  EXPECT_EQ(output->path, kRecordingDir / ("Velmaro-192.168.1.5_5555-" + timestamp_for_file(start_time()) + ".mp4"));
}

TEST(RecordingOutputTest, DisabledRecordsNothingWhateverThePath) {
  // Relies on a default configuration being disabled; directory, name and path are all set to show
  // that none of them turns recording on.
  RecordingConfig recording = with(RecordingConfig{}, "/tmp/rec", "clip", "/tmp/out.mp4");
  EXPECT_FALSE(resolve_recording_output_path(recording, "serial", kRecordingDir, start_time()).has_value());
}

}  // namespace
}  // namespace velmaro
