// File push and pull and APK installs against the fake adb: what adb and the
// device shell receive, the progress reports and the replies.

#include <gtest/gtest.h>

#include "device_ops/device_ops_fixture.h"
#include "device_ops/transfers.h"

namespace velmaro::device_ops {
namespace {

using testing::Argv;
using testing::DeviceOps;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// The scenario the tests in this file share. R58M123 has no special settings, so its pushes, pulls
// and installs succeed. OLD42 answers an install with INSTALL_FAILED_OLDER_SDK and cuts a pull
// after 3 bytes, so a test gets a failure by naming that serial. A test that needs more changes
// the returned JSON before it builds its DeviceOps.
nlohmann::json two_devices() {
  return {{"devices",
           {{{"serial", "R58M123"}},
            {{"serial", "OLD42"}, {"install_failure", "INSTALL_FAILED_OLDER_SDK"}, {"pull_cut_after_bytes", 3}}}}};
}

TEST(PushFile, PushesToTheDownloadFolderAndScansTheFileAsOneQuotedUri) {
  DeviceOps t(two_devices());
  // One name has a space and the other an apostrophe, the two characters that would split or end a
  // word in the device's shell.
  for (std::string name : {"My File.txt", "it's.txt"}) {
    const fs::path local = t.dir / name;
    write_file(local, "hello");
    auto result = t.run(push_file(*t.manager, "R58M123", local.string()));
    ASSERT_TRUE(result) << result.error().display();
    const std::string remote = "/sdcard/Download/" + name;
    EXPECT_EQ(result->message, "Pushed to " + remote);
    EXPECT_TRUE(result->success);
    EXPECT_NE(result->output.find("1 file pushed"), std::string::npos) << result->output;
    EXPECT_EQ(read_file(t.adb.device_root("R58M123") / "sdcard/Download" / name), "hello");
    // The scan runs after the push, so it is the last call with a serial. A quote inside single
    // quotes has to close them, add an escaped quote and open them again: it's.txt becomes
    // it'\''s.txt. The space needs nothing more than the surrounding quotes, and it is not
    // percent-encoded.
    EXPECT_EQ(t.adb_calls("-s").back(),
              (Argv{"-s", "R58M123", "shell",
                    "am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d " +
                        (name == "it's.txt" ? std::string("'file:///sdcard/Download/it'\\''s.txt'")
                                            : "'file://" + remote + "'")}));
    // The device's am got the whole URI as one word.
    EXPECT_EQ(t.device_tools("am").back(),
              (Argv{"am", "broadcast", "-a", "android.intent.action.MEDIA_SCANNER_SCAN_FILE", "-d", "file://" + remote}));
  }
  // Two pushes with a started and a done report each make four; the media scan sends none of its
  // own.
  auto reports = t.progress();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], (nlohmann::json{{"action", "upload"}, {"label", "Uploading My File.txt\u2026"},
                                        {"serial", "R58M123"}, {"phase", "started"}, {"detail", ""}}));
  EXPECT_EQ(reports[1]["phase"], "done");
  EXPECT_NE(reports[1]["detail"].get<std::string>().find("1 file pushed"), std::string::npos);
  const auto log = t.log_messages("info");
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Uploaded " + (t.dir / "My File.txt").string() + " to /sdcard/Download/My File.txt on R58M123"),
            log.end());
}

TEST(PushFile, RefusesAnythingButAFileBeforeAdbRuns) {
  DeviceOps t(two_devices());
  // The first path exists but is a folder. It gets the same message as the path that does not
  // exist.
  for (const fs::path& path : {t.dir.path(), t.dir / "missing.txt"}) {
    auto result = t.run(push_file(*t.manager, "R58M123", path.string()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Not found: File not found: " + path.string());
  }
  EXPECT_TRUE(t.adb_calls("-s").empty());
  // A refusal still comes as a pair: started is reported before the path is checked, so the page
  // sees the error end an action it knows of.
  EXPECT_EQ(t.phases(), (std::vector<std::string>{"started: ", "error: Not found: File not found: " + t.dir.path().string(),
                                                  "started: ", "error: Not found: File not found: " +
                                                                   (t.dir / "missing.txt").string()}));
}

TEST(PushFile, AFailedPushIsAdbsOwnMessageAndAFailedScanChangesNothing) {
  auto scenario = two_devices();
  // The rule catches device shell commands whose first word is am, so the push itself works and
  // only the scan after it exits with 255.
  scenario["devices"][0]["shell_rules"] = {{{"match", {{"prefix", {"am"}}}}, {"stderr", "Security exception\n"}, {"exit", 255}}};
  DeviceOps t(scenario);
  const fs::path local = t.dir / "a.txt";
  write_file(local, "x");

  auto scanned = t.run(push_file(*t.manager, "R58M123", local.string()));
  ASSERT_TRUE(scanned) << scanned.error().display();
  EXPECT_EQ(scanned->message, "Pushed to /sdcard/Download/a.txt");

  // GONE is not in the scenario, so here the push itself fails, and adb's text must reach the
  // caller.
  auto offline = t.run(push_file(*t.manager, "GONE", local.string()));
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error().kind(), AppError::Kind::CommandFailed);
  EXPECT_NE(offline.error().text().find("failed to get feature set: device 'GONE' not found"), std::string::npos)
      << offline.error().text();
  EXPECT_EQ(t.phases().back(), "error: " + offline.error().display());
  const auto errors = t.log_messages("error");
  // Two pushes ran, but only the second logs an error: the failed scan of the first leaves nothing
  // at that level.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Upload failed for GONE (/sdcard/Download/a.txt): ", 0), 0u) << errors[0];
}

TEST(UploadFromDialog, ACancelledDialogSendsNothing) {
  DeviceOps t(two_devices());
  // No path is queued in the shell, so the dialog counts as cancelled. That is a success holding
  // an empty optional, not an error.
  auto cancelled = t.run(upload_file_from_dialog(*t.manager, "R58M123", "toolbar-1"));
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->has_value());
  // Progress starts only once a file is chosen, so a cancel leaves no started report without an
  // end.
  EXPECT_TRUE(t.progress().empty());

  write_file(t.dir / "pic.jpg", "jpeg");
  t.shell->next_open_paths = {(t.dir / "pic.jpg").string()};
  bool pinned = false, repinned = false;
  // The callback returns a second function to be run later. Both flags must be set by the end, or
  // the caller's pin would be released and never restored.
  auto chosen = t.run(upload_file_from_dialog(*t.manager, "R58M123", "toolbar-1", [&] {
    pinned = true;
    return std::function<void()>([&] { repinned = true; });
  }));
  ASSERT_TRUE(chosen) << chosen.error().display();
  ASSERT_TRUE(chosen->has_value());
  EXPECT_EQ((*chosen)->message, "Pushed to /sdcard/Download/pic.jpg");
  EXPECT_TRUE(pinned && repinned);
  const auto dialogs = t.shell->dialogs();
  EXPECT_EQ(dialogs.back().title, "Upload file to device");
  EXPECT_EQ(dialogs.back().parent_label, "toolbar-1");
  EXPECT_TRUE(dialogs.back().lower_toolbars);
  EXPECT_TRUE(dialogs.back().filters.empty());
  EXPECT_EQ(t.progress()[0]["label"], "Uploading pic.jpg\u2026");
}

TEST(DownloadFile, ChecksTrimsAndMakesTheLocalFolders) {
  DeviceOps t(two_devices());
  // The relative paths land under the fake device's root, where the pulls below find them as
  // /sdcard/...
  t.run(t.manager->adb_shell("R58M123", "mkdir -p sdcard/DCIM/a; printf pic > sdcard/DCIM/a/1.jpg; printf hi > sdcard/x.txt"));

  auto blank = t.run(download_file(*t.manager, "R58M123", "  ", (t.dir / "x").string()));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().display(), "Enter a remote path to download, for example /sdcard/Download/file.zip");
  auto no_local = t.run(download_file(*t.manager, "R58M123", "/sdcard/x.txt", " \t"));
  ASSERT_FALSE(no_local);
  EXPECT_EQ(no_local.error().display(), "Choose a local destination for the download");

  // Neither phone nor dcim exists yet. The pulled folder goes inside the local one under its own
  // name, hence dcim/DCIM/a/1.jpg. The blanks around both paths are trimmed, but the remote path
  // keeps its trailing slash.
  const fs::path folder = t.dir / "phone" / "dcim";
  auto tree = t.run(download_file(*t.manager, "R58M123", " /sdcard/DCIM/ ", " " + folder.string() + " "));
  ASSERT_TRUE(tree) << tree.error().display();
  EXPECT_EQ(tree->message, "Downloaded /sdcard/DCIM/ to " + folder.string());
  EXPECT_EQ(read_file(folder / "DCIM" / "a" / "1.jpg"), "pic");

  // For a single file the last part is the file's new name, so only x and y are made as folders.
  const fs::path file = t.dir / "x" / "y" / "a.txt";
  auto one = t.run(download_file(*t.manager, "R58M123", "/sdcard/x.txt", file.string()));
  ASSERT_TRUE(one) << one.error().display();
  EXPECT_EQ(read_file(file), "hi");
  EXPECT_EQ(t.adb_calls("-s").back(), (Argv{"-s", "R58M123", "pull", "--", "/sdcard/x.txt", file.string()}));

  // A file where a folder must go is an I/O error, and adb never runs.
  write_file(t.dir / "blocker", "");
  const auto pulls = t.adb_calls("-s").size();
  auto blocked = t.run(download_file(*t.manager, "R58M123", "/sdcard/x.txt", (t.dir / "blocker" / "a.txt").string()));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(t.adb_calls("-s").size(), pulls);

  const auto phases = t.phases();
  // Five downloads so far, the two refused for a blank path and the blocked one included, each
  // with a started and a final report. The fourth is the single file, so its done is at index 7.
  ASSERT_EQ(phases.size(), 10u);
  EXPECT_EQ(t.progress()[0]["label"], "Download file");
  EXPECT_EQ(phases[7], "done: " + one->output);

  // A path that begins with "-" reaches adb as a path, never as an option.
  t.run(t.manager->adb_shell("R58M123", "printf dash > ./-a"));
  // Only the remote path begins with a dash here; the local one is a full path whose last part
  // does.
  auto dashed = t.run(download_file(*t.manager, "R58M123", "-a", (t.dir / "-b").string()));
  EXPECT_EQ(t.adb_calls("-s").back(), (Argv{"-s", "R58M123", "pull", "--", "-a", (t.dir / "-b").string()}));
  ASSERT_TRUE(dashed) << dashed.error().display();
  EXPECT_EQ(read_file(t.dir / "-b"), "dash");
}

// adb leaves what it wrote of a failed pull: that is removed, but a file that
// stood at the local path before is the user's own and stays.
TEST(DownloadFile, APullThatFailsPartWaySaysSoAndRemovesWhatItWrote) {
  DeviceOps t(two_devices());
  // Eight bytes, of which the pull delivers 3 before it breaks off, so there is a partial file to
  // remove.
  t.run(t.manager->adb_shell("OLD42", "printf abcdefgh > sdcard/big.bin"));
  const fs::path local = t.dir / "new" / "big.bin";
  auto cut = t.run(download_file(*t.manager, "OLD42", "/sdcard/big.bin", local.string()));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind(), AppError::Kind::CommandFailed);
  EXPECT_NE(cut.error().text().find("failed to read copy response"), std::string::npos);
  EXPECT_EQ(t.adb_calls("-s").back(), (Argv{"-s", "OLD42", "pull", "--", "/sdcard/big.bin", local.string()}));
  EXPECT_FALSE(fs::exists(local));
  EXPECT_EQ(t.log_messages("error").back(),
            "Download failed for OLD42 (/sdcard/big.bin): adb: error: failed to read copy response");

  // The next two local paths exist before the pull, one as a file and one as a folder. The
  // clean-up must leave both in place; for the file, its presence is checked, not its text.
  const fs::path own = t.dir / "own.bin";
  write_file(own, "the user's older file");
  ASSERT_FALSE(t.run(download_file(*t.manager, "OLD42", "/sdcard/big.bin", own.string())));
  EXPECT_TRUE(fs::exists(own));
  const fs::path folder = t.dir / "folder";
  fs::create_directory(folder);
  ASSERT_FALSE(t.run(download_file(*t.manager, "OLD42", "/sdcard/big.bin", folder.string())));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(InstallApk, ChecksTheFileThenItsExtension) {
  DeviceOps t(two_devices());
  // The capitals show that the extension is compared without regard to case.
  write_file(t.dir / "Game.APK", "apk");
  write_file(t.dir / "game.apks", "apk");
  // A name that is nothing but .apk counts as having no extension, as std::filesystem sees it.
  write_file(t.dir / ".apk", "apk");
  struct Case {
    fs::path path;
    std::string display;
  };
  // notes.txt is both missing and of the wrong type. Its message is the one for a missing file,
  // which fixes the order of the two checks.
  const Case cases[] = {
      {t.dir / "notes.txt", "Not found: APK not found: " + (t.dir / "notes.txt").string()},
      {t.dir / "game.apks", "Only .apk files can be installed"},
      {t.dir / ".apk", "Only .apk files can be installed"},
  };
  for (const auto& c : cases) {
    auto out = t.run(install_apk(*t.manager, "R58M123", c.path.string()));
    ASSERT_FALSE(out) << c.path;
    EXPECT_EQ(out.error().display(), c.display);
  }
  EXPECT_TRUE(t.adb_calls("-s").empty());

  auto ok = t.run(install_apk(*t.manager, "R58M123", (t.dir / "Game.APK").string()));
  ASSERT_TRUE(ok) << ok.error().display();
  // The reply keeps adb's output as it came, with the last newline, while the detail of the
  // progress report below is trimmed.
  EXPECT_EQ(ok->stdout_text, "Performing Streamed Install\nSuccess\n");
  EXPECT_EQ(t.adb_calls("-s").back(), (Argv{"-s", "R58M123", "install", "-r", (t.dir / "Game.APK").string()}));
  EXPECT_EQ(t.progress().back(), (nlohmann::json{{"action", "install-apk"}, {"label", "Installing Game.APK\u2026"},
                                                 {"serial", "R58M123"}, {"phase", "done"},
                                                 {"detail", "Performing Streamed Install\nSuccess"}}));

  auto refused = t.run(install_apk(*t.manager, "OLD42", (t.dir / "Game.APK").string()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), AppError::Kind::CommandFailed);
  EXPECT_NE(refused.error().text().find("Failure [INSTALL_FAILED_OLDER_SDK]"), std::string::npos);
  EXPECT_EQ(t.phases().back(), "error: " + refused.error().display());
  EXPECT_EQ(t.log_messages("error").back().rfind("APK install failed on OLD42: ", 0), 0u);
}

TEST(BatchInstallApk, OneResultPerDeviceInOrderAndAlwaysDone) {
  DeviceOps t(two_devices());
  const fs::path apk = t.dir / "app.apk";
  write_file(apk, "apk");
  // The failing device comes first to show that the rest still get their install. R58M123 is
  // listed twice and gets two results, as duplicates are not merged.
  auto results = t.run(batch_install_apk(*t.manager, {"OLD42", "R58M123", "R58M123"}, apk.string()));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[0].success);
  // A failed device has its reason in the message and leaves the output empty.
  EXPECT_EQ(results[0].output, "");
  EXPECT_NE(results[0].message.find("Command failed: "), std::string::npos);
  EXPECT_EQ(results[1], (BatchResult{"R58M123", true, "APK installed", "Performing Streamed Install\nSuccess"}));
  EXPECT_EQ(results[2].serial, "R58M123");
  // The whole batch is one action: one started and one done, even though a device failed. Its
  // reports have an empty serial because they belong to no single device.
  EXPECT_EQ(t.phases(), (std::vector<std::string>{"started: ", "done: "}));
  EXPECT_EQ(t.progress()[0]["label"], "Install APK on 3 device(s)");
  EXPECT_EQ(t.progress()[0]["serial"], "");

  auto none = t.run(batch_install_apk(*t.manager, {}, apk.string()));
  EXPECT_TRUE(none.empty());
  // Reports 0 and 1 belong to the first batch, so index 2 is the start of the empty one, which is
  // still reported.
  EXPECT_EQ(t.progress()[2]["label"], "Install APK on 0 device(s)");

  // A missing APK does not fail the call as a whole; the error is repeated in the result of each
  // device.
  auto missing = t.run(batch_install_apk(*t.manager, {"R58M123", "OLD42"}, (t.dir / "gone.apk").string()));
  for (const auto& r : missing) EXPECT_EQ(r.message, "Not found: APK not found: " + (t.dir / "gone.apk").string());
}

TEST(InstallFromDialog, OffersApksOnlyAndCancelIsNull) {
  DeviceOps t(two_devices());
  auto cancelled = t.run(install_apk_from_dialog(*t.manager, "R58M123", "toolbar-9"));
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->has_value());
  // As with the upload, a cancel ends before any progress is reported.
  EXPECT_TRUE(t.progress().empty());
  const auto dialog = t.shell->dialogs().back();
  EXPECT_EQ(dialog.title, "Install APK");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].name, "Android package");
  EXPECT_EQ(dialog.filters[0].extensions, (std::vector<std::string>{"apk"}));
}

}  // namespace
}  // namespace velmaro::device_ops
