// The pure rules of the device operations: names, device command lines, the
// scaled size of a screenshot.

#include <gtest/gtest.h>

#include <ctime>

#include "device_ops/device_names.h"

namespace velmaro::device_ops {
namespace {

namespace fs = std::filesystem;

TEST(DisplayName, TakesTheLastComponentOfEitherSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\Users\me\My File.txt)", "My File.txt"},
      {"/home/me/app.apk", "app.apk"},
      {"/home/me/photos/", "photos"},      // trailing separators ignored
      {"dir\\sub\\\\", "sub"},
      {"a/.", "a"},
      {"", ""},                             // nothing to take: the whole text
      {"/", "/"},
      {"C:", "C:"},
      {"C:\\", "C:\\"},
      {"a/..", "a/.."},
  };
  for (auto [path, name] : cases) EXPECT_EQ(display_name_of_path_text(path), name) << path;
  // Bytes that are not UTF-8 are shown, not dropped.
  EXPECT_EQ(display_name_of_path(fs::path("/tmp/x\xff.txt")), "x\xEF\xBF\xBD.txt");
}

TEST(RemotePushName, KeepsAUsableNameAsItIs) {
  EXPECT_EQ(remote_push_name("/home/me/My File.txt"), "My File.txt");
  EXPECT_EQ(remote_push_name("/home/me/ lead"), " lead");  // neither trimmed nor escaped
  EXPECT_EQ(remote_push_name("/home/me/   "), "Velmaro-file");
  EXPECT_EQ(remote_push_name("/"), "Velmaro-file");
}

TEST(MediaScan, QuotesTheFileUriForTheDeviceShell) {
  EXPECT_EQ(media_scan_command("/sdcard/Download/My File.txt"),
            "am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d 'file:///sdcard/Download/My File.txt'");
  EXPECT_EQ(media_scan_command("/sdcard/Download/it's.txt"),
            "am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d 'file:///sdcard/Download/it'\\''s.txt'");
}

TEST(ApkExtension, OnlyApkInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"/x/Game.APK", true}, {"/x/game.Apk", true}, {"/x/game.apk", true},
      {"/x/game.apks", false}, {"/x/game.apk.bak", false}, {"/x/.apk", false},
      {"/x/game", false}, {"/x/game.apk ", false},
  };
  for (auto [path, ok] : cases) EXPECT_EQ(has_apk_extension(path), ok) << path;
}

TEST(WithFileExtension, KeepsReplacesOrAdds) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/pics/shot.JPG", "jpg", "/pics/shot.JPG"},
      {"/pics/shot.PNG", "png", "/pics/shot.PNG"},
      {"/pics/shot.png", "jpg", "/pics/shot.jpg"},
      {"/pics/shot", "webp", "/pics/shot.webp"},
      {"/pics/shot.tar.gz", "jpg", "/pics/shot.tar.jpg"},
      {"/pics/.hidden", "jpg", "/pics/.hidden.jpg"},
  };
  for (auto [path, ext, want] : cases) EXPECT_EQ(with_file_extension(path, ext), fs::path(want)) << path;
}

TEST(CaptureFileName, UsesTheSafeStemAndTheLocalStamp) {
  std::tm local{};
  local.tm_year = 2025 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 1;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const auto at = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(capture_file_name("192.168.1.5:5555", "jpg", at), "Velmaro-192.168.1.5_5555-20250301-140509.jpg");
  EXPECT_EQ(capture_file_name("...", "mp4", at), "Velmaro-device-20250301-140509.mp4");
}

TEST(ScaledScreenshotSize, RoundsHalfAwayFromZeroAndNeverBelowOne) {
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  const std::tuple<std::uint32_t, std::uint32_t, std::optional<std::uint32_t>, Size> cases[] = {
      {1080, 2400, 720, Size{{720, 1600}}},
      {1080, 2400, 1, Size{{1, 2}}},         // 2.22 -> 2
      {3000, 1, 1000, Size{{1000, 1}}},      // 0.33 -> 0 -> 1
      {4, 2, 3, Size{{3, 2}}},               // 1.5 -> 2
      {1080, 2400, std::nullopt, Size{}},
      {1080, 2400, 0, Size{}},
      {1080, 2400, 1080, Size{}},            // never enlarged, never the same size re-sampled
      {1080, 2400, 4000, Size{}},
  };
  for (auto [w, h, max, want] : cases) EXPECT_EQ(scaled_screenshot_size(w, h, max), want) << w << "x" << h;
}

TEST(ScreenRecordCommands, QuoteThePathAndNameOnlyThatRecording) {
  EXPECT_TRUE(is_screenrecord_format("mp4"));
  EXPECT_TRUE(is_screenrecord_format("3gpp"));
  EXPECT_FALSE(is_screenrecord_format("MP4"));  // lower-cased by the caller
  EXPECT_FALSE(is_screenrecord_format("mkv"));

  const std::string remote = recording_remote_path("Velmaro-a b'c-20250301-140509.mp4", "1a2b");
  EXPECT_EQ(remote, "/sdcard/Download/Velmaro-a_b_c-20250301-140509-1a2b.mp4");
  EXPECT_EQ(screenrecord_command("webm", "/sdcard/Download/x.webm"),
            "screenrecord --bit-rate 8000000 --time-limit 180 --output-format webm '/sdcard/Download/x.webm'");
  EXPECT_EQ(stop_screenrecord_command("/sdcard/Download/V-1.mp4"),
            "pkill -INT -f 'screenrecord.*[/]sdcard[/]Download[/]V[-]1[.]mp4'");
  EXPECT_EQ(remove_device_file_command("/sdcard/Download/V-1.mp4"), "rm -f '/sdcard/Download/V-1.mp4'");
}

}  // namespace
}  // namespace velmaro::device_ops
