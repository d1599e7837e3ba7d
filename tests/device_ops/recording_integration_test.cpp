// On-device recording against the fake adb's screenrecord and pkill: one
// recording per serial, a stop that interrupts only its own recording, and a
// device file that is removed only after a complete pull.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "config/config_store.h"
#include "device_ops/device_ops_fixture.h"
#include "device_ops/recording.h"

namespace velmaro::device_ops {
namespace {

using testing::Argv;
using testing::DeviceOps;
using testing::read_file;
namespace fs = std::filesystem;

// The tail that marks a completed recording. The tests compare the last kFinished.size() bytes of
// a video with it, and a file that is still being written does not contain it.
constexpr std::string_view kFinished = "fake-screenrecord-finished\n";

// Two serials of one device root: their recordings share one process list,
// so a stop that interrupted every screenrecord would show.
nlohmann::json shared_device() {
  // R58:5555 and R58M123 name the same root, and device_file relies on that by its "R58" prefix
  // check, so change both together. The rule makes a pull from NOPULL fail with exit 1 while its
  // recording itself still works.
  return {{"devices",
           {{{"serial", "R58:5555"}, {"root", "shared-root"}, {"screenrecord_limit_s", 30}},
            {{"serial", "R58M123"}, {"root", "shared-root"}, {"screenrecord_limit_s", 30}},
            {{"serial", "NOPULL"}, {"screenrecord_limit_s", 30}},
            {{"serial", "QUICK"}, {"screenrecord_limit_s", 60}},
            // Heeds its interrupt only a while after it, or not within any bound.
            {{"serial", "SLOW"}, {"screenrecord_limit_s", 60}, {"screenrecord_stop_delay_ms", 1500}},
            {{"serial", "STUBBORN"}, {"screenrecord_limit_s", 60}, {"screenrecord_stop_delay_ms", 600000}}}},
          {"rules", {{{"match", {{"prefix", {"pull"}}}}, {"serial", "NOPULL"},
                      {"stderr", "adb: error: failed to stat remote object\n"}, {"exit", 1}}}}};
}

// The base is built first, so store and dir are ready when the constructor body points
// recording_dir into the temporary folder. Starts and stops made through this fixture share one
// table, and that is how a second start of a serial comes to be refused.
struct Recorder : DeviceOps {
  Recorder() : DeviceOps(shared_device()) {
    (void)store->mutate([&](AppConfig& c) { c.paths.recording_dir = (dir / "videos").string(); });
  }
  adb::RecordingTable table;
  // Only the settle time is shortened here. finish_limit keeps its default until a test sets it.
  RecordingTimings quick{.settle = std::chrono::milliseconds(300)};

  // The two layers of the result mean different things: an error is a refused or failed start,
  // while a success holding an empty optional is a cancelled save dialog. Tests check the first
  // layer, then unwrap with `**`.
  Result<std::optional<ScreenRecording>> start(const std::string& serial, std::optional<std::string> format = {}) {
    return run(start_screen_recording(*manager, table, serial, std::nullopt, format, "main"));
  }
  // Timings are read from `quick` at each call, so a test may change finish_limit between two
  // stops.
  Result<SavedCapture> stop(const std::string& serial) { return run(stop_screen_recording(*manager, table, serial, quick)); }
  // Maps the path the device sees to the file on this machine. With R58M123,
  // "/sdcard/Download/x.mp4" becomes dir/shared-root/sdcard/Download/x.mp4.
  fs::path device_file(const ScreenRecording& r) const {
    const fs::path root = r.serial.rfind("R58", 0) == 0 ? dir / "shared-root" : adb.device_root(r.serial);
    // The leading slash has to go: joining a path with an absolute one discards the left side and
    // would point at this machine's own /sdcard.
    return root / r.remote_path.substr(1);
  }
  // Waits until the device's screenrecord has opened its file.
  void wait_recording(const ScreenRecording& r) const {
    const fs::path file = device_file(r);
    // Polls for at most 200 × 20 ms, about 4 s, and then returns without a failure of its own, so
    // a recorder that never opened its file shows up in the caller's later checks.
    for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Processes of this machine whose command line names `text` (the adb call,
  // the device shell and its screenrecord all carry the remote path).
  static std::vector<int> running_with(const std::string& text) {
    std::vector<int> out;
    for (auto& e : fs::directory_iterator("/proc")) {
      const std::string name = e.path().filename().string();
      // Only names made wholly of digits are process ids. Without this test std::stoi would throw
      // on entries such as "self".
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string cmdline = testing::read_proc_text(e.path() / "cmdline");
      if (cmdline.find(text) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
  }
  // The payloads keep the order in which they were emitted, so changes().back() is the latest
  // state announced.
  std::vector<nlohmann::json> changes() const {
    std::vector<nlohmann::json> out;
    for (const auto& e : shell->events_named("recording-changed")) out.push_back(nlohmann::json::parse(e.payload));
    return out;
  }
};

TEST(ScreenRecording, StartsOnePerSerialAndStopsOnlyItsOwn) {
  Recorder t;
  auto first = t.start("R58:5555");
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_TRUE(first->has_value());
  const ScreenRecording a = **first;
  EXPECT_EQ(a.format, "mp4");
  EXPECT_EQ(fs::path(a.local_path).parent_path(), t.dir / "videos");
  // rfind with position 0 can match only at the start, so this is a prefix test. The colon of the
  // serial has become an underscore in the file name.
  EXPECT_EQ(fs::path(a.local_path).filename().string().rfind("Velmaro-R58_5555-", 0), 0u);
  EXPECT_EQ(a.remote_path.rfind("/sdcard/Download/Velmaro-R58_5555-", 0), 0u);

  // The entry of the first start is still in the table, so the same serial is refused. The other
  // serial may record although both share a device root.
  auto again = t.start("R58:5555");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "A screen recording is already active");
  // The format is accepted in any case and stored in lower case: "MP4" comes back as "mp4".
  auto other = t.start("R58M123", "MP4");
  ASSERT_TRUE(other) << other.error().display();
  const ScreenRecording b = **other;
  EXPECT_EQ(b.format, "mp4");
  // Both files must exist before the checks below; otherwise a recorder that had not yet started
  // would be missing from the argv list.
  t.wait_recording(a);
  t.wait_recording(b);

  // As the device saw it: the path as one word.
  auto recs = t.device_tools("screenrecord");
  ASSERT_EQ(recs.size(), 2u);
  // The two recorders run as separate processes and may log their start in either order, so the
  // pair is sorted by remote path before comparing.
  if (recs[0].back() != a.remote_path) std::swap(recs[0], recs[1]);
  EXPECT_EQ(recs[0], (Argv{"screenrecord", "--bit-rate", "8000000", "--time-limit", "180", "--output-format", "mp4",
                           a.remote_path}));
  EXPECT_EQ(find_active_recording(t.table, "R58:5555"), a);
  auto changes = t.changes();
  // Three starts were tried but only two events are expected: the refused one announces nothing.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], (nlohmann::json{{"serial", "R58:5555"},
                                        {"recording", {{"serial", "R58:5555"}, {"remotePath", a.remote_path},
                                                       {"localPath", a.local_path}, {"startedAt", a.started_at},
                                                       {"format", "mp4"}}}}));

  auto saved = t.stop("R58:5555");
  ASSERT_TRUE(saved) << saved.error().display();
  EXPECT_EQ(*saved, (SavedCapture{a.local_path, "R58:5555", "recording"}));
  const std::string video = read_file(a.local_path);
  // Compares the end of the file only, since what the recorder wrote before the marker does not
  // matter here.
  EXPECT_EQ(video.substr(video.size() - kFinished.size()), kFinished);  // finalised by the interrupt
  EXPECT_FALSE(fs::exists(t.device_file(a)));
  // A null recording tells listeners that the serial is idle again.
  EXPECT_EQ(t.changes().back(), (nlohmann::json{{"serial", "R58:5555"}, {"recording", nullptr}}));
  EXPECT_FALSE(find_active_recording(t.table, "R58:5555"));

  // The other recording on the same device is still running (the device's
  // process list holds it) and its file is not finished.
  std::vector<std::string> running;
  // This is the process list both serials share. One entry must remain, and the next check ties it
  // to b by its remote path.
  for (auto& e : fs::directory_iterator(t.dir / "shared-root" / ".proc")) running.push_back(read_file(e.path()));
  ASSERT_EQ(running.size(), 1u);
  EXPECT_NE(running[0].find(b.remote_path), std::string::npos);
  EXPECT_EQ(read_file(t.device_file(b)).find(kFinished), std::string::npos);
  ASSERT_TRUE(t.stop("R58M123"));
}

// A stop sent right after its start: it reaches a recorder that exists, and
// the file is either whole and saved, or the device keeps its copy.
TEST(ScreenRecording, AStopRightAfterTheStartSavesTheWholeFile) {
  Recorder t;
  // There is deliberately no wait_recording between start and stop. The outcome depends on timing,
  // so the round is repeated eight times, each with its own recording.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    auto started = t.start("QUICK");
    ASSERT_TRUE(started) << started.error().display();
    const ScreenRecording r = **started;
    auto saved = t.stop("QUICK");
    ASSERT_TRUE(saved) << saved.error().display();
    const std::string video = read_file(r.local_path);
    // Must come before the substr below: for a file shorter than the marker the unsigned
    // subtraction would wrap round and substr would throw.
    ASSERT_GE(video.size(), kFinished.size());
    EXPECT_EQ(video.substr(video.size() - kFinished.size()), kFinished);
    EXPECT_FALSE(fs::exists(t.device_file(r)));
    // The stop must also have ended the adb call, the device shell and the recorder, all of which
    // would show the remote path in their command line.
    EXPECT_EQ(Recorder::running_with(r.remote_path), std::vector<int>{});
  }
}

TEST(ScreenRecording, ARecorderSlowToHeedTheInterruptIsWaitedForWithinABound) {
  Recorder t;
  // The recorder needs 1500 ms after its interrupt, which is longer than the 300 ms settle time
  // but well inside these 20 s. The stop therefore has to keep waiting instead of pulling after
  // the settle time.
  t.quick.finish_limit = std::chrono::seconds(20);
  auto slow = t.start("SLOW");
  ASSERT_TRUE(slow) << slow.error().display();
  t.wait_recording(**slow);
  auto saved = t.stop("SLOW");  // finishes 1.5 s after the interrupt, past the settle time
  ASSERT_TRUE(saved) << saved.error().display();
  const std::string video = read_file((*slow)->local_path);
  EXPECT_EQ(video.substr(video.size() - kFinished.size()), kFinished);
  EXPECT_FALSE(fs::exists(t.device_file(**slow)));

  // One that never heeds it is ended; what was pulled is not called saved.
  t.quick.finish_limit = std::chrono::seconds(2);
  // This one would take 600000 ms, ten minutes, against a limit of 2 s, so the stop runs into its
  // bound.
  auto stubborn = t.start("STUBBORN");
  ASSERT_TRUE(stubborn) << stubborn.error().display();
  const ScreenRecording r = **stubborn;
  t.wait_recording(r);
  auto cut = t.stop("STUBBORN");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().display().rfind("Recording may be incomplete", 0), 0u) << cut.error().display();
  // The message has to name the remote path, because the device's copy is the one the user may
  // still want.
  EXPECT_NE(cut.error().display().find(r.remote_path), std::string::npos) << cut.error().display();
  EXPECT_TRUE(fs::exists(t.device_file(r)));
  // An rm is expected here for the SLOW recording that was saved earlier, so the list cannot be
  // required to be empty. Only this recording's path must not appear.
  for (const auto& rm : t.device_tools("rm")) EXPECT_NE(rm.back(), r.remote_path);
  EXPECT_EQ(Recorder::running_with(r.remote_path), std::vector<int>{});
  // The entry is dropped even though the stop failed, which is what lets the start below succeed.
  EXPECT_EQ(t.changes().back(), (nlohmann::json{{"serial", "STUBBORN"}, {"recording", nullptr}}));
  // Nothing runs on: the serial may record again.
  auto again = t.start("STUBBORN");
  ASSERT_TRUE(again) << again.error().display();
  // The result of this last stop is ignored, since the recorder will not finish in 500 ms either.
  // What counts is that no process is left behind.
  t.quick.finish_limit = std::chrono::milliseconds(500);
  (void)t.stop("STUBBORN");
  EXPECT_EQ(Recorder::running_with((*again)->remote_path), std::vector<int>{});
}

TEST(ScreenRecording, RefusesOtherFormatsBeforeTheDeviceIsAsked) {
  Recorder t;
  auto mkv = t.start("R58:5555", "mkv");
  ASSERT_FALSE(mkv);
  EXPECT_EQ(mkv.error().display(),
            "adb screenrecord supports mp4, webm, and 3gpp. Use scrcpy preset recording for MKV.");
  // The format is checked first, so no command addressed to a device was sent and the table gained
  // no entry.
  EXPECT_TRUE(t.adb_calls("-s").empty());
  EXPECT_FALSE(t.table.find("R58:5555"));
  // After the refused start there is nothing to stop. That is an error too, and like the refusal
  // it emits no event.
  auto none = t.stop("R58:5555");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "No active screen recording for this device");
  EXPECT_TRUE(t.changes().empty());
  EXPECT_EQ(get_default_recording_name("a:b", "MKV").substr(0, 12), "Velmaro-a_b-");
  // The extension repeats the format exactly as given, upper case included. Without a format it is
  // mp4.
  EXPECT_EQ(fs::path(get_default_recording_name("a:b", "MKV")).extension(), ".MKV");
  EXPECT_EQ(fs::path(get_default_recording_name("a:b", std::nullopt)).extension(), ".mp4");
}

TEST(ScreenRecording, AFailedPullKeepsTheDeviceFileAndStillForgetsTheEntry) {
  Recorder t;
  auto started = t.start("NOPULL", "webm");
  ASSERT_TRUE(started) << started.error().display();
  t.wait_recording(**started);
  auto failed = t.stop("NOPULL");
  ASSERT_FALSE(failed);
  // The text from adb is appended without its trailing newline.
  EXPECT_EQ(failed.error().display(), "Recording was not saved. adb pull said: adb: error: failed to stat remote object");
  EXPECT_TRUE(fs::exists(t.device_file(**started)));
  EXPECT_TRUE(t.device_tools("rm").empty());
  EXPECT_EQ(t.changes().back()["recording"], nullptr);
  // The failed stop has already consumed the entry, so a second stop finds nothing and cannot
  // retry the pull.
  EXPECT_EQ(t.stop("NOPULL").error().display(), "No active screen recording for this device");
}

TEST(ScreenRecording, AsksForTheFileWhenToldAndCancelLeavesNoTrace) {
  Recorder t;
  (void)t.store->mutate([](AppConfig& c) { c.ask_save_location = true; });
  // No next_save_path has been set, so the fake dialog acts as cancelled. That is a success with
  // an empty optional, not an error.
  auto cancelled = t.run(start_screen_recording(*t.manager, t.table, "R58:5555", std::nullopt, "webm", "toolbar-2"));
  ASSERT_TRUE(cancelled) << cancelled.error().display();
  EXPECT_FALSE(cancelled->has_value());
  EXPECT_TRUE(t.adb_calls("-s").empty());
  EXPECT_TRUE(t.changes().empty());
  const auto dialog = t.shell->dialogs().back();
  EXPECT_EQ(dialog.title, "Save recording");
  EXPECT_TRUE(dialog.lower_toolbars);
  // The first filter is the MPEG-4 one although webm was asked for; the requested format shows in
  // the default path's extension.
  EXPECT_EQ(dialog.filters[0].name, "MPEG-4 video");
  EXPECT_EQ(fs::path(*dialog.default_path).extension(), ".webm");

  t.shell->next_save_path = (t.dir / "mine" / "clip.mov").string();
  auto chosen = t.run(start_screen_recording(*t.manager, t.table, "R58:5555", std::nullopt, "mp4", "toolbar-2"));
  ASSERT_TRUE(chosen) << chosen.error().display();
  // A path chosen in the dialog is used as it stands: ".mov" is kept although the format is mp4.
  EXPECT_EQ((*chosen)->local_path, (t.dir / "mine" / "clip.mov").string());
  t.wait_recording(**chosen);
  ASSERT_TRUE(t.stop("R58:5555"));
  EXPECT_TRUE(fs::file_size(t.dir / "mine" / "clip.mov") > 0);

  // A given output path, even empty, means no dialog.
  const auto dialogs = t.shell->dialogs().size();
  // std::string() is a present but empty value, unlike the std::nullopt used above. Only the
  // missing value may open the dialog, although ask_save_location is still on.
  auto given = t.run(start_screen_recording(*t.manager, t.table, "R58:5555", std::string(), "mp4", "toolbar-2"));
  ASSERT_TRUE(given) << given.error().display();
  EXPECT_EQ(t.shell->dialogs().size(), dialogs);
  t.wait_recording(**given);
  ASSERT_TRUE(t.stop("R58:5555"));
}

// A pull cut part-way leaves no partial recording on the PC, and the device
// keeps its copy.
TEST(ScreenRecording, APullCutPartWayRemovesThePartItWrote) {
  // Uses DeviceOps directly because Recorder always brings its own scenario. This device breaks
  // off a pull after 3 bytes.
  DeviceOps t(nlohmann::json{
      {"devices", {{{"serial", "CUT1"}, {"screenrecord_limit_s", 30}, {"pull_cut_after_bytes", 3}}}}});
  (void)t.store->mutate([&](AppConfig& c) { c.paths.recording_dir = (t.dir / "videos").string(); });
  adb::RecordingTable table;
  auto started = t.run(start_screen_recording(*t.manager, table, "CUT1", std::nullopt, std::nullopt, "main"));
  ASSERT_TRUE(started) << started.error().display();
  const ScreenRecording& recording = **started;
  // The leading slash is dropped for the same reason as in Recorder::device_file.
  const fs::path device_file = t.adb.device_root("CUT1") / recording.remote_path.substr(1);
  for (int i = 0; i < 200 && !fs::exists(device_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  RecordingTimings quick{std::chrono::milliseconds(300), std::chrono::seconds(120)};
  auto stopped = t.run(stop_screen_recording(*t.manager, table, "CUT1", quick));
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.error().display().find("failed to read copy response"), std::string::npos)
      << stopped.error().display();
  // Without the clean-up a 3-byte file would stay under the recording's name and look like a saved
  // video.
  EXPECT_FALSE(fs::exists(recording.local_path));
  EXPECT_TRUE(fs::exists(device_file));
}

}  // namespace
}  // namespace velmaro::device_ops
