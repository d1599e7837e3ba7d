// Screenshots from the fake adb's screencap: the capture, the saved file and
// its name, bad device output, failed writes, and the preview window's cache
// and commands.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sched.h>

#include "config/config_store.h"
#include "device_ops/device_ops_fixture.h"
#include "device_ops/screenshots.h"
#include "support/png_fixtures.h"

namespace velmaro::device_ops {
namespace {

using testing::Argv;
using testing::DeviceOps;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// Reads the width and height fields of a saved PNG. It lives in the unnamed namespace, so it does
// not clash with the helper of the same name in the codec tests.
std::uint32_t be32(const std::string& b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// With the error_code overload a missing folder gives an empty list instead of an exception, so
// "no file was left" also holds where the folder was never made. Sorting is needed because
// directory order is unspecified.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// scenario() is evaluated as the argument of the base constructor, before any member exists. That
// is why it is static and why its images live in a static folder instead of in `dir`.
struct Screens : DeviceOps {
  explicit Screens(CaptureConfig capture = {}) : DeviceOps(scenario()) {
    (void)store->mutate([&](AppConfig& c) {
      c.paths.screenshot_dir = shots().string();
      c.capture = capture;
    });
  }

  static inline testing::TempDir pngs;
  static nlohmann::json scenario() {
    write_file(pngs / "small.png", testing::make_rgba_png(40, 20));
    write_file(pngs / "liar.png", testing::png_header_only(200000, 200000));
    // Builds a rule that answers screencap with fixed output, error text and exit code.
    auto says = [](const char* out, int code, const char* err = "") {
      return nlohmann::json::array(
          {{{"match", {{"prefix", {"screencap"}}}}, {"stdout", out}, {"stderr", err}, {"exit", code}}});
    };
    // Each bad serial fails in its own way: TEXT and EMPTY exit with 0, so only their bytes give
    // them away, FAILS reports an exit code, and LIAR sends a real PNG header with an impossible
    // size.
    return {{"devices",
             {{{"serial", "192.168.1.5:5555"}, {"screencap_file", (pngs / "small.png").string()}},
              {{"serial", "TEXT"}, {"shell_rules", says("WARNING: linker: unused DT entry\n", 0)}},
              {{"serial", "EMPTY"}, {"shell_rules", says("", 0)}},
              {{"serial", "FAILS"}, {"shell_rules", says("", 1, "screencap: permission denied\n")}},
              {{"serial", "LIAR"}, {"screencap_file", (pngs / "liar.png").string()}},
              {{"serial", "FLOOD"}, {"screencap_flood", -1}}}}};
  }
  fs::path shots() const { return dir / "shots"; }
  void ask_save_location(bool on) {
    (void)store->mutate([on](AppConfig& c) { c.ask_save_location = on; });
  }
};

TEST(TakeScreenshot, SavesTheReencodedCaptureUnderAFreshNameEachTime) {
  CaptureConfig png;
  png.format = CaptureFormat::Png;
  // The device image is 40 × 20, so a limit of 20 halves it to 20 × 10, the numbers checked below.
  png.max_width = 20;
  Screens t(png);
  const std::string serial = "192.168.1.5:5555";
  // The two captures run back to back, so their names must differ even when the clock shows the
  // same second.
  auto first = t.run(take_screenshot(*t.manager, serial, "main"));
  auto second = t.run(take_screenshot(*t.manager, serial, "main"));
  ASSERT_TRUE(first && second) << (first ? second.error().display() : first.error().display());
  ASSERT_TRUE(first->has_value() && second->has_value());
  EXPECT_EQ((*first)->serial, serial);
  EXPECT_EQ((*first)->kind, "screenshot");
  const fs::path a((*first)->path), b((*second)->path);
  EXPECT_EQ(a.parent_path(), t.shots());
  // Only the colon is replaced in the file name; the dots of the address stay.
  EXPECT_EQ(a.filename().string().rfind("Velmaro-192.168.1.5_5555-", 0), 0u) << a;
  EXPECT_EQ(a.extension(), ".png");
  EXPECT_NE(a, b);  // the same second does not replace the first file
  const std::string bytes = read_file(a);
  EXPECT_EQ(be32(bytes, 16), 20u);
  EXPECT_EQ(be32(bytes, 20), 10u);
  // Exactly the two results: a temporary file left over from writing would make it three.
  EXPECT_EQ(files_in(t.shots()).size(), 2u);  // no temporary left
  // exec-out passes the raw bytes through without a terminal, which could alter line endings
  // inside a PNG.
  EXPECT_EQ(t.adb_calls("-s")[0], (Argv{"-s", serial, "exec-out", "screencap", "-p"}));
  EXPECT_EQ(t.log_messages("info").back(), "Saved " + b.string());
}

TEST(TakeScreenshot, BadDeviceOutputIsRefusedAndLeavesNoFile) {
  Screens t;
  // An empty `display` marks the command failure, which is checked by its kind and part of its
  // text instead of the whole message.
  struct Case {
    const char* serial;
    std::string display;
  };
  const Case cases[] = {
      {"TEXT", "Screenshot data was not a valid PNG. Update adb and retry."},
      {"EMPTY", "Screenshot data was not a valid PNG. Update adb and retry."},
      {"LIAR", "Could not decode screenshot: the image claims 200000 × 200000 pixels, more than any device screen has"},
      // Endless output is cut at the largest PNG the caps allow.
      {"FLOOD", "Screenshot data was larger than 258 MiB, more than any device screenshot can be; nothing was kept."},
      {"FAILS", ""},
  };
  for (const auto& c : cases) {
    auto out = t.run(take_screenshot(*t.manager, c.serial, "main"));
    ASSERT_FALSE(out) << c.serial;
    if (c.display.empty()) {
      EXPECT_EQ(out.error().kind(), AppError::Kind::CommandFailed);
      EXPECT_NE(out.error().text().find("exec-out screencap -p: screencap: permission denied"), std::string::npos)
          << out.error().text();
    } else {
      EXPECT_EQ(out.error().display(), c.display) << c.serial;
    }
  }
  // Checked once after the loop, so it covers every case, including the endless output that was
  // cut.
  EXPECT_TRUE(files_in(t.shots()).empty());
}

TEST(TakeScreenshot, AnUnwritableFolderIsAnIoErrorWithNothingLeft) {
  Screens t;
  // A regular file stands where a parent folder is needed, so creating "shots" fails even for
  // root, whom missing write permission would not stop.
  write_file(t.dir / "file", "");
  (void)t.store->mutate([&](AppConfig& c) { c.paths.screenshot_dir = (t.dir / "file" / "shots").string(); });
  auto out = t.run(take_screenshot(*t.manager, "192.168.1.5:5555", "main"));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), AppError::Kind::Io);
}

// A mount namespace of the test program's own, made before any thread exists
// (every later thread shares it), so that a test can mount a tiny disk. Root
// only; the test that needs it is skipped elsewhere.
const bool kPrivateMounts = [] {
  // Making every mount private after the unshare keeps later mounts from spreading back to the
  // system's own mount table. If either call fails the value is false and the disk test is
  // skipped.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// A tiny file system, so the disk really runs full.
TEST(TakeScreenshot, AFullDiskIsAnIoErrorWithNoPartialFile) {
  CaptureConfig png;
  png.format = CaptureFormat::Png;
  Screens t(png);
  const fs::path small = t.dir / "small-disk";
  fs::create_directories(small);
  // The order of the condition matters: without a private namespace the mount is not even tried.
  if (!kPrivateMounts || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "no private mount namespace here";
  }
  (void)t.store->mutate([&](AppConfig& c) { c.paths.screenshot_dir = small.string(); });
  // Noise does not compress: far beyond 16 KiB in any format.
  std::uint32_t seed = 12345;
  write_file(t.dir / "noise.png", testing::make_png(200, 200, testing::PngColour::Rgba, [&](auto, auto, int) {
               // A fixed seed gives the same noise in each run. The top byte is taken because the
               // low bits of such a generator repeat quickly. The raw image is 200 × 200 × 4 =
               // 160000 bytes against a disk of 16384.
               seed = seed * 1103515245u + 12345u;
               return std::uint8_t(seed >> 24);
             }));
  // Takes the usual scenario and adds one device that serves the noise, then replaces what the
  // running fake adb answers with.
  auto scenario = t.scenario();
  scenario["devices"].push_back({{"serial", "R58M123"}, {"screencap_file", (t.dir / "noise.png").string()}});
  t.adb.set_scenario(scenario);
  auto out = t.run(take_screenshot(*t.manager, "R58M123", "main"));
  // The folder is listed before the unmount, which would hide its contents, and the assertions
  // come after it, because a failing ASSERT returns at once and would leave the disk mounted.
  const auto left = files_in(small);
  ::umount(small.c_str());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), AppError::Kind::Io);
  EXPECT_NE(out.error().text().find("No space left"), std::string::npos) << out.error().text();
  EXPECT_TRUE(left.empty());
}

TEST(TakeScreenshot, AsksFirstWhenToldAndCompletesTheExtension) {
  CaptureConfig webp;
  webp.format = CaptureFormat::Webp;
  Screens t(webp);
  t.ask_save_location(true);

  auto cancelled = t.run(take_screenshot(*t.manager, "192.168.1.5:5555", "toolbar-3"));
  ASSERT_TRUE(cancelled) << cancelled.error().display();
  EXPECT_FALSE(cancelled->has_value());
  // The target folder is created before the dialog opens, so the suggested path lies in a folder
  // that exists even if the user cancels.
  EXPECT_TRUE(fs::is_directory(t.shots()));
  EXPECT_TRUE(t.adb_calls("-s").empty());  // no capture for a cancelled dialog
  const auto dialog = t.shell->dialogs().back();
  EXPECT_EQ(dialog.title, "Save screenshot");
  EXPECT_EQ(dialog.parent_label, "toolbar-3");
  EXPECT_TRUE(dialog.lower_toolbars);
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].name, "WebP image");
  EXPECT_EQ(fs::path(*dialog.default_path).parent_path(), t.shots());
  EXPECT_EQ(fs::path(*dialog.default_path).extension(), ".webp");

  write_file(t.dir / "shot.webp", "old");
  // The chosen name has no extension. ".webp" is added and the result is the file written just
  // above, so this also tests replacing an existing file.
  t.shell->next_save_path = (t.dir / "shot").string();
  auto saved = t.run(take_screenshot(*t.manager, "192.168.1.5:5555", "toolbar-3"));
  ASSERT_TRUE(saved) << saved.error().display();
  ASSERT_TRUE(saved->has_value());
  EXPECT_EQ((*saved)->path, (t.dir / "shot.webp").string());
  EXPECT_EQ(read_file(t.dir / "shot.webp").substr(0, 4), "RIFF");  // the chosen file is replaced
}

TEST(Preview, CachesTheDevicesPngAndTellsOnlyItsWindow) {
  Screens t;
  PreviewCache cache;
  const std::string serial = "192.168.1.5:5555";
  auto none = screenshot_preview_image(cache, serial);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "No captured screenshot available for 192.168.1.5:5555");

  ASSERT_TRUE(t.run(open_screenshot_preview_window(t.shell, serial)));
  const auto opened = t.shell->opened_windows();
  ASSERT_EQ(opened.size(), 1u);
  // In the window label the dots become dashes while the colon stays. The address below uses
  // percent encoding instead, where the colon is %3A.
  EXPECT_EQ(opened[0].label, "screenshot-preview-192-168-1-5:5555");
  EXPECT_EQ(opened[0].url, "index.html#screenshot=192.168.1.5%3A5555");
  EXPECT_EQ(opened[0].title, "Screenshot \u2014 192.168.1.5:5555");
  EXPECT_EQ(opened[0].width, 760);
  EXPECT_EQ(opened[0].min_height, 320);
  ASSERT_TRUE(t.run(open_screenshot_preview_window(t.shell, serial)));
  EXPECT_EQ(t.shell->opened_windows().size(), 1u);  // shown and focused, not opened twice

  ASSERT_TRUE(t.run(capture_screenshot_for_preview(*t.manager, cache, serial)));
  auto events = t.shell->events_named("screenshot-captured");
  ASSERT_EQ(events.size(), 1u);
  // The event carries the label of the preview window, so it reaches that window alone.
  EXPECT_EQ(events[0].label, "screenshot-preview-192-168-1-5:5555");
  // The payload is JSON text, hence the quotes around the serial.
  EXPECT_EQ(events[0].payload, "\"192.168.1.5:5555\"");
  auto image = screenshot_preview_image(cache, serial);
  ASSERT_TRUE(image);
  // Eight Base64 characters stand for six bytes, here the first six of the PNG signature.
  EXPECT_EQ(image->substr(0, 8), "iVBORw0K");  // the device's own PNG in Base64
  EXPECT_FALSE(screenshot_preview_image(cache, " 192.168.1.5:5555"));  // exact serials

  // A failed capture keeps what was cached; bytes that only begin like a PNG
  // are checked whole and never cached.
  ASSERT_FALSE(t.run(capture_screenshot_for_preview(*t.manager, cache, "TEXT")));
  EXPECT_FALSE(screenshot_preview_image(cache, "TEXT"));
  // LIAR's bytes begin with a valid signature, so checking the signature alone would have let them
  // into the cache.
  auto liar = t.run(capture_screenshot_for_preview(*t.manager, cache, "LIAR"));
  ASSERT_FALSE(liar);
  EXPECT_EQ(liar.error().display(),
            "Could not decode screenshot: the image claims 200000 × 200000 pixels, more than any device screen has");
  EXPECT_FALSE(screenshot_preview_image(cache, "LIAR"));

  ASSERT_TRUE(screenshot_preview_copy(*t.manager, cache, serial));
  auto copied = t.shell->clipboard_image();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->width, 40u);
  // The clipboard receives decoded RGBA at full size: 40 × 20 × 4 = 3200 bytes.
  EXPECT_EQ(copied->pixels.size(), 40u * 20u * 4u);
  // Makes the fake clipboard refuse the image, to show that its reason reaches the user's message.
  t.shell->clipboard_image_error = "no owner";
  auto refused = screenshot_preview_copy(*t.manager, cache, serial);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Could not copy image: no owner");
}

TEST(Preview, SavesTheCacheReencodedAndKeepsTheFullPng) {
  CaptureConfig jpeg;
  // The format is left at its default, which the ".jpg" name and the FF D8 start below show to be
  // JPEG.
  jpeg.max_width = 10;
  Screens t(jpeg);
  PreviewCache cache;
  const std::string serial = "192.168.1.5:5555";
  auto nothing = t.run(screenshot_preview_save(*t.manager, cache, serial, "w"));
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(t.shell->dialogs().empty());  // no dialog without a capture

  ASSERT_TRUE(t.run(capture_screenshot_for_preview(*t.manager, cache, serial)));
  // The dialog has no path to return yet, so this save ends as cancelled, with an empty optional
  // and no error.
  auto cancelled = t.run(screenshot_preview_save(*t.manager, cache, serial, "w"));
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->has_value());
  EXPECT_TRUE(fs::is_directory(t.shots()));
  // The preview's dialog leaves the side toolbars pinned.
  EXPECT_FALSE(t.shell->dialogs().back().lower_toolbars);

  t.shell->next_save_path = (t.dir / "kept.png").string();
  auto saved = t.run(screenshot_preview_save(*t.manager, cache, serial, "w"));
  ASSERT_TRUE(saved) << saved.error().display();
  // The typed ".png" does not fit the configured format and is replaced, so the name agrees with
  // the bytes written.
  EXPECT_EQ(**saved, (t.dir / "kept.jpg").string());
  EXPECT_EQ(read_file(t.dir / "kept.jpg").substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(t.log_messages("info").back(), "Preview saved " + (t.dir / "kept.jpg").string());
  ASSERT_TRUE(screenshot_preview_copy(*t.manager, cache, serial));
  // The saved file was limited to 10 pixels in width, yet the copy is still 40 wide: saving works
  // from the cached PNG without changing it.
  EXPECT_EQ(t.shell->clipboard_image()->width, 40u);
}

}  // namespace
}  // namespace velmaro::device_ops
