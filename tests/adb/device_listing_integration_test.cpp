/*
 * Runs whole device listings against the fake adb: reading adb devices -l, probing ready devices
 * with shell queries, sharing runs and probes between listings, and sending the list to the shell.
 * It also covers the watcher that lists at an interval and the adb shutdown at exit. Probes stay
 * in the manager's cache, so a test often lists several times on one bridge to see what an earlier
 * listing left. Overlap and limits are judged from the start times in the fake's journal, with
 * scripted delays long enough to stand out from jitter.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>

#include <re2/re2.h>

#include "adb/device_listing.h"
#include "adb/device_watcher.h"
#include "adb/task_sets.h"
#include "adb_bridge_fixture.h"
#include "core/time_stamps.h"

namespace velmaro::adb {
namespace {

using testing::AdbBridge;
using testing::Argv;
using namespace std::chrono_literals;

// lastSeen differs from run to run, so it is set to 0 before lists are compared as text.
std::string mask_last_seen(std::string json) {
  RE2::GlobalReplace(&json, R"("lastSeen":\d+)", R"("lastSeen":0)");
  return json;
}

// When each adb run of exactly `argv` started, in seconds, from the fake's journal.
std::vector<double> run_starts(const AdbBridge& bridge, const nlohmann::json& argv) {
  std::vector<double> starts;
  for (auto& line : bridge.adb.journal()) {
    // The whole argv must match, unlike in adb_calls(), which looks at the first word only.
    if (line["kind"] == "adb" && line["argv"] == argv) starts.push_back(line["t"]);
  }
  return starts;
}

// The sizes of `count` listings run at once, smallest first (0 for one that failed).
std::vector<std::size_t> concurrent_listing_sizes(AdbBridge& bridge, std::size_t count) {
  std::vector<boost::asio::awaitable<std::size_t>> runs;
  for (std::size_t i = 0; i < count; ++i) {
    // The manager is a parameter and not a capture: a parameter is kept in the coroutine's frame,
    // while the lambda object is gone before the coroutine runs.
    runs.push_back([](std::shared_ptr<DeviceManager> manager) -> boost::asio::awaitable<std::size_t> {
      auto listed = co_await list_adb_devices(manager);
      co_return listed ? listed->size() : 0;
    }(bridge.manager));
  }
  auto sizes = bridge.run(run_all_in_task_order(std::move(runs), std::size_t{0}));
  // Which listing ends with which size is not fixed, so sorting makes the result comparable with a
  // fixed list.
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

// One device for each kind of line: USB, network, emulator, unauthorized and offline. The network
// device has a wifi_ip that differs from the address in its serial, which shows which of the two
// the list takes.
const nlohmann::json kMixed = {
    {"devices_preamble", "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"},
    {"devices",
     {
         {{"serial", "R58M123"}, {"usb", "1-1"}, {"model", "SM_G991B"}, {"product", "o1sxeea"}, {"device", "o1s"},
          {"size", "1080x2400"}, {"wifi_ip", "192.168.1.20"}, {"hardware_serial", "R58M123HW"},
          {"getprop", {{"ro.build.version.release", "14"}, {"ro.build.version.sdk", "34"}}}},
         {{"serial", "192.168.1.30:5555"}, {"model", "Pixel_7"}, {"product", "panther"}, {"size", "1080x2400"},
          {"wifi_ip", "192.168.1.31"}},
         {{"serial", "emulator-5554"}, {"product", "sdk_gphone64"}, {"model", "sdk_gphone64_x86_64"},
          {"size", "1080x2340"}},
         {{"serial", "0AUTH"}, {"state", "unauthorized"}, {"usb", "1-2"}},
         {{"serial", "0OFF"}, {"state", "offline"}},
     }},
};

TEST(DeviceListing, MixedDevicesGiveTheGoldenList) {
  AppConfig config = default_app_config();
  // The alias is found by the adb serial, not by the hardware serial R58M123HW.
  config.aliases["R58M123"] = "Desk phone";
  config.auto_enable_wifi_on_usb = false;
  AdbBridge bridge(kMixed, config);
  auto listed = bridge.run(list_adb_devices(bridge.manager));
  ASSERT_TRUE(listed) << listed.error().display();
  EXPECT_EQ(
      mask_last_seen(device_list_json(*listed)),
      R"([{"serial":"0AUTH","hardwareSerial":null,"state":"unauthorized","connection":"usb","model":null,)"
      R"("androidVersion":null,"sdk":null,"ip":null,"port":null,"size":null,"alias":null,"product":null,"lastSeen":0},)"
      R"({"serial":"0OFF","hardwareSerial":null,"state":"offline","connection":"unknown","model":null,)"
      R"("androidVersion":null,"sdk":null,"ip":null,"port":null,"size":null,"alias":null,"product":null,"lastSeen":0},)"
      R"({"serial":"192.168.1.30:5555","hardwareSerial":null,"state":"device","connection":"wifi","model":"Pixel 7",)"
      R"("androidVersion":null,"sdk":null,"ip":"192.168.1.30","port":5555,"size":{"width":1080,"height":2400},)"
      R"("alias":null,"product":"panther","lastSeen":0},)"
      R"({"serial":"R58M123","hardwareSerial":"R58M123HW","state":"device","connection":"usb","model":"SM G991B",)"
      R"("androidVersion":"14","sdk":34,"ip":"192.168.1.20","port":null,"size":{"width":1080,"height":2400},)"
      R"("alias":"Desk phone","product":"o1sxeea","lastSeen":0},)"
      R"({"serial":"emulator-5554","hardwareSerial":null,"state":"device","connection":"emulator",)"
      R"("model":"sdk gphone64 x86 64","androidVersion":null,"sdk":null,"ip":null,"port":null,)"
      R"("size":{"width":1080,"height":2340},"alias":null,"product":"sdk_gphone64","lastSeen":0}])");
  EXPECT_NE(bridge.adb_log().find("list_devices: 5 endpoint(s) \u2014 [0AUTH=unauthorized, 0OFF=offline, "
                                  "192.168.1.30:5555=device, R58M123=device, emulator-5554=device]"),
            std::string::npos)
      << bridge.adb_log();
}

TEST(DeviceListing, ProbesNewReadyDevicesOnceWithinTheCacheAge) {
  AppConfig config = default_app_config();
  // Keeps automatic Wi-Fi attempts out of the run, so that the counted adb calls come from the
  // listing alone; several tests below do the same.
  config.auto_enable_wifi_on_usb = false;
  AdbBridge bridge(nlohmann::json{{"devices",
                     {{{"serial", "R58M123"}, {"usb", "1-1"}, {"size", "1080x2400"}},
                      {{"serial", "0AUTH"}, {"state", "unauthorized"}}}}},
                   config);
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  auto shells = [&](const std::string& serial) {
    std::size_t n = 0;
    for (auto& argv : bridge.adb.argvs()) {
      if (argv.size() >= 3 && argv[0] == "-s" && argv[1] == serial && argv[2] == "shell") ++n;
    }
    return n;
  };
  // A full probe is seven shell runs. The unauthorized device is listed but not probed.
  EXPECT_EQ(shells("R58M123"), 7u);
  EXPECT_EQ(shells("0AUTH"), 0u);
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  EXPECT_EQ(shells("R58M123"), 7u);  // cached, complete, young
  // Only the probe is cached; each of the two listings asks adb for the devices anew.
  EXPECT_EQ(bridge.adb_calls("devices").size(), 2u);
}

// The page's first listing beside the watcher's: a new device is probed once
// between them, and both lists carry what the probe found.
TEST(DeviceListing, ListingsAtOnceShareTheProbeOfANewDevice) {
  AppConfig config = default_app_config();
  config.auto_enable_wifi_on_usb = false;
  // Slow probes, so the second listing asks while the first is probing.
  AdbBridge bridge(nlohmann::json{{"devices", {{{"serial", "R58M123"}, {"usb", "1-1"}, {"model", "SM_G991B"},
                                                {"size", "1080x2400"}}}},
                                  {"rules", {{{"match", {{"prefix", {"-s"}}}}, {"delay_ms", 400}, {"pass", true}}}}},
                   config);
  using namespace boost::asio::experimental::awaitable_operators;
  // The && of awaitable_operators runs both listings at the same time and yields both results,
  // where two calls of run() would go one after the other.
  auto [first, second] = bridge.run([](std::shared_ptr<DeviceManager> manager) {
    return list_adb_devices(manager) && list_adb_devices(manager);
  }(bridge.manager));
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_TRUE(second) << second.error().display();
  std::size_t shells = 0;
  for (auto& argv : bridge.adb.argvs())
    if (argv.size() >= 3 && argv[0] == "-s" && argv[2] == "shell") ++shells;
  EXPECT_EQ(shells, 7u);
  EXPECT_EQ(bridge.adb_calls("devices").size(), 2u);
  EXPECT_EQ(mask_last_seen(device_list_json(*first)), mask_last_seen(device_list_json(*second)));
  // Equal lists could both lack the size, so this makes sure that the probe's result really is
  // there.
  EXPECT_NE(device_list_json(*second).find(R"("size":{"width":1080,"height":2400})"), std::string::npos)
      << device_list_json(*second);
}

TEST(DeviceListing, DeviceWithoutScreenSizeIsProbedEveryTime) {
  AppConfig config = default_app_config();
  config.auto_enable_wifi_on_usb = false;
  // An answer without a size leaves the probe incomplete, and an incomplete probe is not reused:
  // two listings make 2 x 7 = 14 runs.
  AdbBridge bridge(nlohmann::json{{"devices", {{{"serial", "R58M123"}, {"usb", "1-1"}, {"wm_size", "no size here\n"}}}}}, config);
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  EXPECT_EQ(bridge.adb_calls("-s").size(), 14u);
}

TEST(DeviceListing, EmptyListsAreSentOnce) {
  AdbBridge bridge(nlohmann::json::object());
  // A list is sent when it differs from the last one sent, and the first counts as different even
  // when it is empty: three listings, one event.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  auto sent = bridge.shell->events_named("devices-updated");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, "[]");
  EXPECT_NE(bridge.adb_log().find("list_devices: 0 endpoint(s) \u2014 []"), std::string::npos);
}

TEST(DeviceListing, ListsWithADeviceAreSentAtEveryListing) {
  // Its lastSeen changes from one listing to the next, so the list's JSON does.
  AppConfig config = default_app_config();
  config.auto_enable_wifi_on_usb = false;
  AdbBridge bridge(nlohmann::json{{"devices", {{{"serial", "R58M123"}, {"usb", "1-1"}, {"size", "1080x2400"}}}}},
                   config);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  auto sent = bridge.shell->events_named("devices-updated");
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& e : sent) EXPECT_EQ(mask_last_seen(e.payload), mask_last_seen(sent[0].payload));
}

TEST(DeviceListing, ServerConnectFailureIsRetriedOnceThenReported) {
  AdbBridge bridge(nlohmann::json{{"rules",
                     {{{"match", {{"exact", {"devices", "-l"}}}},
                       {"stderr", "cannot connect to daemon at tcp:5037: Connection refused\n"},
                       {"exit", 1}}}}});
  auto listed = bridge.run(list_adb_devices(bridge.manager));
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind(), AppError::Kind::CommandFailed);
  // One run and its retry; the caller gets the error only after the second has failed.
  EXPECT_EQ(bridge.adb_calls("devices").size(), 2u);
  const auto starts = run_starts(bridge, {"devices", "-l"});
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_GE(starts[1] - starts[0], 0.4) << "the retry waits 500 ms after the first run";
  auto log = bridge.adb_log();
  EXPECT_NE(log.find("list_devices: first `adb devices -l` failed (server connect error) \u2014 retrying once"),
            std::string::npos);
  EXPECT_NE(log.find("list_devices: `adb devices -l` failed (code Some(1)): cannot connect to daemon"),
            std::string::npos);
  // A failed listing sends no list, so the page is not told that the devices are gone.
  EXPECT_TRUE(bridge.shell->events_named("devices-updated").empty());
}

TEST(DeviceListing, OfflineDeviceKeepsWhatItsLastProbeFound) {
  AppConfig config = default_app_config();
  config.auto_enable_wifi_on_usb = false;
  nlohmann::json device = {{"serial", "R58M123"}, {"usb", "1-1"}, {"size", "1080x2400"}, {"model", "SM_G991B"},
                           {"getprop", {{"ro.build.version.sdk", "34"}}}};
  AdbBridge bridge(nlohmann::json{{"devices", {device}}}, config);
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  // The device is offline from here on. Its state comes from the new line, while sdk and size can
  // only come from the probe cached by the listing before.
  bridge.adb.set_scenario({{"devices", {{{"serial", "R58M123"}, {"state", "offline"}}}}});
  auto listed = bridge.run(list_adb_devices(bridge.manager));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).state, "offline");
  EXPECT_EQ(listed->at(0).sdk, 34u);
  EXPECT_EQ(listed->at(0).size, (ScreenSize{1080, 2400}));
}

TEST(DeviceListing, ProbesOfDevicesThatLeftAreDroppedOnceTooOldToUse) {
  AppConfig config = default_app_config();
  config.auto_enable_wifi_on_usb = false;
  AdbBridge bridge(nlohmann::json{{"devices", {{{"serial", "STAYS"}, {"usb", "1-1"}, {"size", "1x1"}}}}}, config);
  const std::int64_t now = now_epoch_millis();
  // Probes are put in with chosen times, so their age needs no waiting. Both have a screen size,
  // so only age tells them apart: one is 1 s old, the other 1 s past kProbeMaxAgeMillis.
  auto probe_at = [](std::int64_t at) {
    DeviceProbe probe;
    probe.screen_size = ScreenSize{1, 1};
    probe.probed_at = at;
    return probe;
  };
  bridge.manager->store_probe("LEFT_JUST_NOW", probe_at(now - 1000));
  bridge.manager->store_probe("LEFT_LONG_AGO", probe_at(now - kProbeMaxAgeMillis - 1000));
  // The listing itself drops the old probe. It also probes STAYS, which is how that serial gets
  // into the cache.
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  std::vector<std::string> kept;
  for (const auto& [serial, probe] : bridge.manager->probe_cache_copy()) kept.push_back(serial);
  // A device that flapped keeps its probe for its return; a listed one keeps it whatever its age.
  EXPECT_EQ(kept, (std::vector<std::string>{"LEFT_JUST_NOW", "STAYS"}));
}

// Listings that overlap (the watcher's, the page's, an automatic Wi-Fi
// attempt's) share one limit: two at once, each with its own new devices,
// probe no more devices together than one.
TEST(DeviceListing, ManyNewDevicesAreProbedAFewAtATimeHoweverManyListingsRun) {
  for (std::size_t listings : {1u, 2u}) {
    SCOPED_TRACE(fmt::format("{} listing(s) at once", listings));
    AppConfig config = default_app_config();
    config.auto_enable_wifi_on_usb = false;
    nlohmann::json devices = nlohmann::json::array();
    std::string first_list = "List of devices attached\n";
    for (int i = 0; i < 32; ++i) {
      devices.push_back({{"serial", fmt::format("HUB{:02d}", i)}, {"usb", fmt::format("1-{}", i)}, {"size", "1x1"}});
      // Only HUB16 to HUB31 go into the text that answers the first run; the fake's own answer to
      // a later run names all 32.
      if (i >= 16) first_list += fmt::format("HUB{:02d} device usb:1-{} transport_id:{}\n", i, i, i + 1);
    }
    first_list += "\n";
    // The first listing finds HUB16..31, a second one at the same time finds
    // all 32 (and waits for the probes of the first's). Every query takes a
    // second, so queries started less than a second apart were running together.
    AdbBridge bridge(
        nlohmann::json{{"devices", devices},
                       {"rules",
                        {{{"match", {{"exact", {"devices", "-l"}}}}, {"first", 1}, {"stdout", first_list}, {"exit", 0}},
                         {{"match", {{"prefix", {"shell"}}}}, {"delay_ms", 1000}, {"pass", true}}}}},
        config);
    const auto sizes = concurrent_listing_sizes(bridge, listings);
    // A single listing gets the 16 devices of the first text. Of two, one gets those 16 and the
    // other all 32, smallest first as the helper sorts them.
    const std::vector<std::size_t> expected = listings == 1 ? std::vector<std::size_t>{16} : std::vector<std::size_t>{16, 32};
    EXPECT_EQ(sizes, expected);
    for (const auto& [serial, probe] : bridge.manager->probe_cache_copy()) {
      EXPECT_EQ(probe.screen_size, (ScreenSize{1, 1})) << serial;
    }

    // Start times of the probes' shell runs: 16 devices x 7 = 112 for one listing, 32 x 7 = 224
    // for two.
    std::vector<double> starts;
    for (auto& line : bridge.adb.journal()) {
      if (line["kind"] == "adb" && line["argv"].size() > 2 && line["argv"][2] == "shell") starts.push_back(line["t"]);
    }
    // Each device is probed once, by whichever listing found it first.
    ASSERT_EQ(starts.size(), listings * 16u * 7u);
    std::sort(starts.begin(), starts.end());
    std::size_t most = 0;
    // A window over the sorted starts: i moves up until it lies less than 0.9 s before j, so j - i
    // + 1 runs started within that time. A run lasts at least 1 s, so all of those were under way
    // together; 0.9 leaves room for jitter.
    for (std::size_t i = 0, j = 0; j < starts.size(); ++j) {
      while (starts[j] - starts[i] >= 0.9) ++i;
      most = std::max(most, j - i + 1);
    }
    // With eight devices at a time the bound is 56. A limit kept by each listing for itself would
    // let two of them reach 112.
    EXPECT_LE(most, kDeviceProbeConcurrency * 7u) << "eight devices at a time, seven queries each";
  }
}

// A flood of listings keeps one `adb devices -l` at a time, and no listing is
// answered by a run begun before it asked: the listings asked while the first
// run is under way share the second, which sees the device the first did not.
TEST(DeviceListing, ListingsAskedWhileOneRunsShareTheNextRun) {
  AppConfig config = default_app_config();
  config.auto_enable_wifi_on_usb = false;
  const std::string first_list = "List of devices attached\nUSB1 device usb:1-1 transport_id:1\n\n";
  AdbBridge bridge(
      nlohmann::json{{"devices",
                      {{{"serial", "USB1"}, {"usb", "1-1"}, {"size", "1x1"}},
                       {{"serial", "USB2"}, {"usb", "1-2"}, {"size", "1x1"}}}},
                     {"rules",
                      {{{"match", {{"exact", {"devices", "-l"}}}}, {"first", 1}, {"delay_ms", 2000},
                        {"stdout", first_list}, {"exit", 0}},
                       {{"match", {{"exact", {"devices", "-l"}}}}, {"delay_ms", 300}, {"pass", true}}}}},
      config);
  // The server is up before the flood, so every listing asks at once.
  bridge.run(bridge.manager->ensure_adb_server(bridge.manager->resolve_adb_path().value()));
  constexpr std::size_t kListings = 40;
  const auto sizes = concurrent_listing_sizes(bridge, kListings);
  // Forty listings, two runs: the listing that began the first run gets its single device, and the
  // other 39 wait and get both devices from the second. The sizes are sorted, so the 1 stands in
  // front.
  std::vector<std::size_t> expected(kListings, 2);
  expected.front() = 1;
  EXPECT_EQ(sizes, expected);
  const std::vector<double> starts = run_starts(bridge, {"devices", "-l"});
  ASSERT_EQ(starts.size(), 2u);
  // The first run is delayed by 2 s; 1.9 allows for jitter in the start of the processes.
  EXPECT_GE(starts[1] - starts[0], 1.9) << "the second run began while the first ran";
}

TEST(DeviceListing, AutomaticWifiCandidatesAreReadyUsbDevicesNotYetHandled) {
  AdbBridge bridge(nlohmann::json{{"devices",
                     {{{"serial", "USB1"}, {"usb", "1-1"}, {"size", "1x1"}},
                      {{"serial", "0AUTH"}, {"state", "unauthorized"}, {"usb", "1-2"}},
                      {{"serial", "10.0.0.2:5555"}, {"size", "1x1"}}}}});
  std::vector<std::string> attempts;
  std::mutex mutex;
  bridge.manager->set_auto_wifi_attempt(
      [&](std::shared_ptr<DeviceManager> m, std::string serial, std::set<std::string> listed) -> boost::asio::awaitable<void> {
        std::lock_guard lock(mutex);
        attempts.push_back(serial);
        EXPECT_EQ(listed.count(serial), 1u);
        // The mark keeps the second listing from trying USB1 again. A listing without the serial
        // clears it, which is why the device is tried once more when it is back.
        m->mark_auto_wifi_handled(serial);
        co_return;
      });
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  EXPECT_EQ(attempts, (std::vector<std::string>{"USB1"}));

  // Unplugged for one listing, then back: attempted again.
  bridge.adb.set_scenario({{"devices", nlohmann::json::array()}});
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  bridge.adb.set_scenario({{"devices", {{{"serial", "USB1"}, {"usb", "1-1"}, {"size", "1x1"}}}}});
  ASSERT_TRUE(bridge.run(list_adb_devices(bridge.manager)));
  EXPECT_EQ(attempts, (std::vector<std::string>{"USB1", "USB1"}));
}

TEST(DeviceWatcher, LastingFailureIsWarnedOnceAndTwoWatchersAreNeverRunning) {
  AdbBridge bridge(nlohmann::json::object());
  // Without an adb the listings fail in the same way each time: 600 ms hold about 12 intervals,
  // yet one warning is logged, and the second start adds none.
  bridge.engine->set(EngineInfo{});
  start_device_watcher(bridge.manager, bridge.runtime.executor(), 50ms);
  start_device_watcher(bridge.manager, bridge.runtime.executor(), 50ms);
  std::this_thread::sleep_for(600ms);
  stop_device_watcher(*bridge.manager);
  auto warnings = bridge.log_messages("warn");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Not found: adb is not available. Check Settings / Engine.");
}

TEST(DeviceWatcher, AlternatingFailuresAreEachReported) {
  AdbBridge bridge(nlohmann::json::object());
  auto& m = *bridge.manager;
  // True means that the text is new, that is, differs from the last one noted. Only the last is
  // remembered, so A counts as new again after B, and nullopt clears it, so A is new once more at
  // the end.
  EXPECT_TRUE(m.note_watcher_warning("A"));
  EXPECT_FALSE(m.note_watcher_warning("A"));
  EXPECT_TRUE(m.note_watcher_warning("B"));
  EXPECT_TRUE(m.note_watcher_warning("A"));
  m.note_watcher_warning(std::nullopt);
  EXPECT_TRUE(m.note_watcher_warning("A"));
}

TEST(DeviceWatcher, SlowListingsAreNeverOverlapped) {
  AppConfig config = default_app_config();
  config.auto_enable_wifi_on_usb = false;
  // A listing takes 300 ms and the interval is 50 ms, so a watcher that did not wait for its
  // listing would start runs about 50 ms apart. The 0.28 below leaves 20 ms for jitter.
  AdbBridge bridge(nlohmann::json{{"rules", {{{"match", {{"exact", {"devices", "-l"}}}}, {"delay_ms", 300}, {"pass", true}}}}},
                   config);
  start_device_watcher(bridge.manager, bridge.runtime.executor(), 50ms);
  std::this_thread::sleep_for(1500ms);
  stop_device_watcher(*bridge.manager);
  // Lets a listing that was under way at the stop come to its end before the journal is read.
  std::this_thread::sleep_for(400ms);
  // Each listing starts only after the one before ended.
  const auto starts = run_starts(bridge, {"devices", "-l"});
  // With fewer than two starts the loop below would check nothing.
  ASSERT_GE(starts.size(), 2u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 0.28);
}

TEST(DeviceWatcher, StartedTwiceOneStopEndsAllListing) {
  // A second start replaces the first watcher; one that kept running would go
  // on listing after the stop.
  AppConfig config = default_app_config();
  config.auto_enable_wifi_on_usb = false;
  AdbBridge bridge(nlohmann::json::object(), config);
  start_device_watcher(bridge.manager, bridge.runtime.executor(), 50ms);
  start_device_watcher(bridge.manager, bridge.runtime.executor(), 50ms);
  std::this_thread::sleep_for(500ms);
  stop_device_watcher(*bridge.manager);
  // A listing under way at the stop may still reach adb, so it gets time to do so before the count
  // is taken.
  std::this_thread::sleep_for(300ms);
  const std::size_t listed = bridge.adb_calls("devices").size();
  ASSERT_GE(listed, 1u);
  // Twelve intervals of 50 ms, enough for a watcher left running to list again and change the
  // count.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(bridge.adb_calls("devices").size(), listed) << "a watcher still lists after the stop";
}

TEST(AdbShutdown, KillsTheServerOnlyWhenAsked) {
  AdbBridge off(nlohmann::json::object());
  // kill_adb_on_exit is off in the default configuration, so the shutdown makes no adb run at all,
  // and the callback that stops sessions may be null.
  off.run(shutdown_adb_on_exit(nullptr, off.manager));
  EXPECT_TRUE(off.adb.argvs().empty());

  AppConfig config = default_app_config();
  config.engine.kill_adb_on_exit = true;
  AdbBridge on(nlohmann::json::object(), config);
  bool sessions_stopped = false;
  // The callback can refer to a local variable here, as run() returns only when the shutdown is
  // over.
  on.run(shutdown_adb_on_exit(
      [&]() -> boost::asio::awaitable<std::size_t> {
        sessions_stopped = true;
        co_return 0;
      },
      on.manager));
  EXPECT_TRUE(sessions_stopped);
  EXPECT_EQ(on.adb_calls("kill-server").size(), 1u);
}

TEST(AdbShutdown, SessionsThatNeverStopDoNotHoldTheExit) {
  AppConfig config = default_app_config();
  config.engine.kill_adb_on_exit = true;
  AdbBridge bridge(nlohmann::json::object(), config);
  auto started = std::chrono::steady_clock::now();
  bridge.run(shutdown_adb_on_exit(
      [&]() -> boost::asio::awaitable<std::size_t> {
        // Plays sessions that hang: the timer runs for an hour, so the shutdown has to give up
        // waiting by itself.
        boost::asio::steady_timer forever(co_await boost::asio::this_coro::executor, 1h);
        co_await forever.async_wait(boost::asio::use_awaitable);
        co_return 1;
      },
      bridge.manager));
  // The wait for the sessions is bounded; 20 s is only a generous limit, far below the timer's
  // hour. The server is killed even though the sessions did not stop.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_EQ(bridge.adb_calls("kill-server").size(), 1u);
}

}  // namespace
}  // namespace velmaro::adb
