// The TCP/IP switch and automatic Wi-Fi against the fake adb.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "adb/auto_wifi.h"
#include "adb/device_listing.h"
#include "adb/wireless.h"
#include "adb_bridge_fixture.h"
#include "wireless_fixture.h"
#include "config/config_store.h"
#include "core/unicode.h"

namespace velmaro::adb {
namespace {

using nlohmann::json;
using testing::AdbBridge;
using testing::Argv;

// The base phone for the scenarios below. Its wifi_ip is the host of kEndpoint, so a switch to
// port 5555 leads to an endpoint that phone_scenario describes; tests that need a phone without
// Wi-Fi copy it and erase wifi_ip. tcpip_runs looks for this serial literally, so changing it here
// alone would turn the counts to zero.
const json kUsbPhone = {{"serial", "R58M123"}, {"usb", "1-1"}, {"model", "SM_G991B"}, {"wifi_ip", "192.168.1.20"}};
const char* const kEndpoint = "192.168.1.20:5555";

// The outcome is how the fake adb answers a connect to kEndpoint, for example "ok" or "refused".
// Port 5555 is the one endpoint described, so tests that switch to port 6000 bring their own
// endpoint or connect rule.
json phone_scenario(json phone, const std::string& outcome = "ok") {
  return {{"devices", json::array({std::move(phone)})}, {"endpoints", {{kEndpoint, {{"connect", outcome}}}}}};
}

// A listing is the trigger for automatic Wi-Fi, so these tests call list() and then read which adb
// commands were run. QuickWirelessWaits comes first among the bases: it is constructed before the
// bridge and destroyed after it.
struct AutoWifi : testing::QuickWirelessWaits, AdbBridge {
  explicit AutoWifi(const json& scenario, AppConfig config = default_app_config())
      : AdbBridge(scenario, std::move(config)) {
    // The attempt is a hook on the manager. It can be set here because the AdbBridge base, and
    // with it the manager, is complete before this body runs.
    manager->set_auto_wifi_attempt(auto_enable_wifi);
  }

  // A failed listing is recorded as a test failure and gives an empty list, so the calling test
  // goes on to its other checks. The streamed text is evaluated on failure alone, so error() is
  // not called on a good result.
  std::vector<Device> list() {
    auto listed = run(list_adb_devices(manager));
    EXPECT_TRUE(listed) << listed.error().display();
    return listed ? *listed : std::vector<Device>{};
  }
  // Counts adb runs whose whole argument list matches, so a switch of another serial or to another
  // port, such as 6000, is not counted.
  std::size_t tcpip_runs() const {
    std::size_t n = 0;
    for (const auto& argv : adb.argvs()) n += argv == Argv{"-s", "R58M123", "tcpip", "5555"};
    return n;
  }
  std::size_t connects() const { return adb_calls("connect").size(); }
  // Compares the complete message, not a part of it. A false result therefore says that this exact
  // text is absent, not that nothing similar was logged.
  bool has_message(const std::string& level, const std::string& text) const {
    auto all = log_messages(level);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
};

TEST(AutoWifi, SwitchesAUsbDeviceOncePerUsbConnection) {
  AutoWifi bridge(phone_scenario(kUsbPhone));
  auto devices = bridge.list();
  EXPECT_EQ(bridge.tcpip_runs(), 1u);
  EXPECT_EQ(bridge.connects(), 1u);
  EXPECT_TRUE(bridge.manager->auto_wifi_is_handled("R58M123"));
  EXPECT_TRUE(bridge.has_message("info", "Auto-enabled Wi-Fi ADB on R58M123 at 192.168.1.20:5555"));
  ASSERT_EQ(config_snapshot(*bridge.store).saved_devices.size(), 1u);
  EXPECT_FALSE(bridge.shell->events_named("config-updated").empty()) << "the remembered endpoint is announced";

  bridge.list();
  EXPECT_EQ(bridge.tcpip_runs(), 1u) << "still attached: not switched again";

  // Unplugged (and the Wi-Fi connection gone too), then plugged in again.
  bridge.adb.set_scenario(json{{"endpoints", {{kEndpoint, {{"connect", "ok"}}}}}});
  // The endpoint has to leave the listing as well. If it were still listed, the next attempt would
  // mark the phone as handled without a switch, as AnEndpointAlreadyListedOnlyMarksTheDevice
  // shows, and the second tcpip run would not come.
  ASSERT_TRUE(bridge.run(bridge.manager->run_adb({"disconnect", kEndpoint}, std::chrono::seconds(10), false)));
  // This listing without the phone is how the manager learns that it was unplugged and drops the
  // handled mark. Without it, the phone would seem to have stayed attached, and the run count, a
  // total over the whole test, would stay at 1 instead of reaching 2.
  bridge.list();
  EXPECT_FALSE(bridge.manager->auto_wifi_is_handled("R58M123"));
  bridge.adb.set_scenario(phone_scenario(kUsbPhone));
  bridge.list();
  EXPECT_EQ(bridge.tcpip_runs(), 2u);
}

TEST(AutoWifi, AFailedSwitchIsNotRepeatedWhileTheDeviceStaysAttached) {
  // With "refused" the tcpip command itself works and the connect after it fails, so the attempt
  // breaks off when the phone has already been told to switch.
  AutoWifi bridge(phone_scenario(kUsbPhone, "refused"));
  bridge.list();
  EXPECT_EQ(bridge.tcpip_runs(), 1u);
  EXPECT_TRUE(bridge.has_message(
      "warn", "Auto Wi-Fi for R58M123 failed: adb connect failed for 192.168.1.20:5555: failed to connect to "
              "'192.168.1.20:5555': Connection refused"));
  bridge.list();
  bridge.list();
  EXPECT_EQ(bridge.tcpip_runs(), 1u);
}

TEST(AutoWifi, AFailedTcpipCommandIsNotRepeatedEither) {
  json scenario = phone_scenario(kUsbPhone);
  // The outer braces hold one rule, from which nlohmann builds an array with a single object; an
  // inner pair that starts with a text becomes a key and its value. The rule makes the tcpip
  // command exit with 1, and the attempt must then end before connect.
  scenario["rules"] = {{{"match", {{"prefix", {"tcpip"}}}}, {"stderr", "error: closed\n"}, {"exit", 1}}};
  AutoWifi bridge(scenario);
  bridge.list();
  bridge.list();
  EXPECT_EQ(bridge.tcpip_runs(), 1u);
  EXPECT_EQ(bridge.connects(), 0u);
}

TEST(AutoWifi, ADeviceWithoutWifiIsAskedAgainAfterAWaitThatGrowsButNeverSwitched) {
  json phone = kUsbPhone;
  phone.erase("wifi_ip");
  AutoWifi bridge(phone_scenario(phone));
  // Starts from the timings in force and changes just the two waits. The first probe is at 0 ms
  // and the next is due after 1500 ms, so the listing after a 1700 ms sleep asks again. The wait
  // is then 3000 ms, so another 1700 ms is too short and the count stays at 2.
  WirelessTimings timings = wireless_timings();
  timings.address_retry_first = std::chrono::milliseconds(1500);
  timings.address_retry_longest = std::chrono::milliseconds(3000);
  set_wireless_timings(timings);
  // Only automatic Wi-Fi asks this source; the listing's probe asks the other two.
  auto address_probes = [&] {
    const auto argvs = bridge.adb.argvs();
    return std::count(argvs.begin(), argvs.end(), Argv{"-s", "R58M123", "shell", "getprop dhcp.wlan0.ipaddress"});
  };
  bridge.list();
  bridge.list();
  EXPECT_EQ(address_probes(), 1) << "asked again before its wait had passed";
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  bridge.list();
  EXPECT_EQ(address_probes(), 2) << "not asked again once its wait had passed";
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  bridge.list();
  EXPECT_EQ(address_probes(), 2) << "the second wait is twice the first";
  EXPECT_EQ(bridge.tcpip_runs(), 0u);
  // A missing address does not use up the attempt the way a failed switch does: the phone stays
  // unhandled, so a later listing can still switch it.
  EXPECT_FALSE(bridge.manager->auto_wifi_is_handled("R58M123"));
  EXPECT_TRUE(bridge.has_message("debug",
                                 "Auto Wi-Fi for R58M123: could not resolve device IP (Could not determine the device "
                                 "Wi-Fi IP. Ensure the device is connected to Wi-Fi, then retry.)"));

  // Unplugged and plugged in again: asked at once.
  bridge.adb.set_scenario(json{{"devices", json::array()}});
  // Seeing the phone gone also drops its running wait. About 1700 ms of the 3000 ms have passed by
  // now, so the third probe below can come this early only because the wait was forgotten.
  bridge.list();
  bridge.adb.set_scenario(phone_scenario(phone));
  bridge.list();
  EXPECT_EQ(address_probes(), 3);
}

TEST(AutoWifi, ADeviceThatGainsAnAddressIsSwitchedAtTheProbeThatSeesIt) {
  json phone = kUsbPhone;
  phone.erase("wifi_ip");
  AutoWifi bridge(phone_scenario(phone));
  bridge.list();  // no address: waits 30 s before asking again
  bridge.list();
  EXPECT_EQ(bridge.tcpip_runs(), 0u);

  // Wi-Fi comes up; the listing's next probe (made later than the failed
  // attempt) sees the address, and the device is switched without waiting.
  bridge.adb.set_scenario(phone_scenario(kUsbPhone));
  // Edits a copy of the probe that the listings above cached; value() throws if there is none, so
  // those listings must come first.
  auto probe = bridge.manager->cached_probe("R58M123").value();
  probe.wifi_ip = "192.168.1.20";
  probe.probed_at += 1;
  bridge.manager->store_probe("R58M123", probe);
  // Far less than 30 s has passed since the failed attempt, so a switch at this listing comes from
  // the new address and not from the end of the wait.
  bridge.list();
  EXPECT_EQ(bridge.tcpip_runs(), 1u);
  EXPECT_TRUE(bridge.manager->auto_wifi_is_handled("R58M123"));
}

TEST(DeviceProbes, ACompleteProbeIsNotRefreshedWhileTheMainWindowIsHidden) {
  AdbBridge bridge(phone_scenario(kUsbPhone));
  // The two stored probes differ in screen_size alone, so that field is what makes the first one
  // complete. Both carry the time 1000 and have the same age in the checks below.
  DeviceProbe complete;
  complete.screen_size = ScreenSize{1080, 2400};
  complete.probed_at = 1000;
  bridge.manager->store_probe("R58M123", complete);
  DeviceProbe incomplete;
  incomplete.probed_at = 1000;
  bridge.manager->store_probe("R58M999", incomplete);
  // One millisecond past the greatest age, so both stored probes are stale and the window's state
  // decides about the complete one.
  const std::int64_t later = 1000 + kProbeMaxAgeMillis + 1;
  EXPECT_TRUE(bridge.manager->needs_device_probe("R58M123", later));
  bridge.manager->set_main_window_shown(false);
  EXPECT_FALSE(bridge.manager->needs_device_probe("R58M123", later));
  EXPECT_TRUE(bridge.manager->needs_device_probe("R58M999", later)) << "an incomplete probe is still asked again";
  EXPECT_TRUE(bridge.manager->needs_device_probe("R58M000", later)) << "a new device is still probed";
  bridge.manager->set_main_window_shown(true);
  EXPECT_TRUE(bridge.manager->needs_device_probe("R58M123", later));
}

TEST(AutoWifi, AnEndpointAlreadyListedOnlyMarksTheDevice) {
  json scenario = phone_scenario(kUsbPhone);
  // Lists the endpoint as a device of its own, as after an earlier connect. The phone is then
  // marked as handled without a tcpip run.
  scenario["devices"].push_back({{"serial", kEndpoint}});
  AutoWifi bridge(scenario);
  bridge.list();
  EXPECT_EQ(bridge.tcpip_runs(), 0u);
  EXPECT_TRUE(bridge.manager->auto_wifi_is_handled("R58M123"));
  EXPECT_FALSE(bridge.has_message("info", "Auto-enabled Wi-Fi ADB on R58M123 at 192.168.1.20:5555"));
}

TEST(AutoWifi, OnlyReadyUsbDevicesAreCandidates) {
  struct Case {
    const char* what;
    json device;
    bool setting = true;
  };
  json unauthorized = kUsbPhone;
  unauthorized["state"] = "unauthorized";
  json mdns_named = kUsbPhone;
  // The device still has its usb entry, so the form of the serial alone must be enough to treat it
  // as wireless.
  mdns_named["serial"] = "adb-R58M123-AbCdEf._adb-tls-connect._tcp";
  const Case cases[] = {
      {"setting off", kUsbPhone, false},
      {"unauthorized", unauthorized},
      {"a connection named by mDNS is wireless", mdns_named},
  };
  for (const auto& c : cases) {
    AppConfig config = default_app_config();
    config.auto_enable_wifi_on_usb = c.setting;
    AutoWifi bridge(phone_scenario(c.device), std::move(config));
    bridge.list();
    // Searches each adb run for the bare word, since tcpip_runs counts one serial and would miss a
    // switch of the device named by mDNS.
    for (const auto& argv : bridge.adb.argvs()) {
      EXPECT_EQ(std::find(argv.begin(), argv.end(), "tcpip"), argv.end()) << c.what;
    }
    EXPECT_EQ(bridge.connects(), 0u) << c.what;
  }
}

// ---------------------------------------------------------------- enable_tcpip

TEST(EnableTcpip, PortsBelow1024AreRefusedBeforeAnyAdbRun) {
  // 1023 is the last port below the allowed range. The empty call list shows that the port is
  // checked before the phone is asked for its address.
  AutoWifi bridge(phone_scenario(kUsbPhone));
  auto result = bridge.run(switch_device_to_tcpip(bridge.manager, "R58M123", 1023));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "TCP port must be between 1024 and 65535");
  EXPECT_TRUE(bridge.adb.argvs().empty());
}

TEST(EnableTcpip, FindsTheAddressFromTheOtherProbes) {
  struct Case {
    const char* what;
    json extra;
    std::optional<std::string> address;
  };
  // In the first case the route names the gateway, .1, but has no src, so the gateway must not be
  // taken for the phone; the inet line then gives .20 with its /24 cut off. The last case has
  // three octets instead of four and is refused.
  const Case cases[] = {
      {"route without src, wlan0 inet", {{"ip_route", "default via 192.168.1.1 dev wlan0\n"},
                                         {"ip_addr_wlan0", "    inet 192.168.1.20/24 brd 192.168.1.255 scope global wlan0\n"}},
       "192.168.1.20"},
      // All three are asked at once; the first source in this order that yields an address wins.
      {"all three yield, the route wins",
       {{"ip_route", "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.30\n"},
        {"ip_addr_wlan0", "    inet 192.168.1.20/24 brd 192.168.1.255 scope global wlan0\n"},
        {"getprop", {{"dhcp.wlan0.ipaddress", "192.168.1.7"}}}},
       "192.168.1.30"},
      {"no route address, wlan0 before the dhcp property",
       {{"ip_route", "default via 192.168.1.1 dev wlan0\n"},
        {"ip_addr_wlan0", "    inet 192.168.1.20/24 brd 192.168.1.255 scope global wlan0\n"},
        {"getprop", {{"dhcp.wlan0.ipaddress", "192.168.1.7"}}}},
       "192.168.1.20"},
      {"only the dhcp property, with blanks",
       {{"ip_route", ""}, {"ip_addr_wlan0", ""}, {"getprop", {{"dhcp.wlan0.ipaddress", " 192.168.1.7 \n"}}}},
       "192.168.1.7"},
      {"a dhcp property that is no address", {{"ip_route", ""}, {"ip_addr_wlan0", ""}, {"getprop", {{"dhcp.wlan0.ipaddress", "192.168.1"}}}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Has no wifi_ip, so the addresses come from the texts of the case, which update() merges in.
    json phone = {{"serial", "R58M123"}, {"usb", "1-1"}};
    phone.update(c.extra);
    AutoWifi bridge(json{{"devices", json::array({phone})}});
    auto address = bridge.run(detect_wifi_ip(bridge.manager, "R58M123"));
    if (c.address) {
      ASSERT_TRUE(address) << c.what << ": " << address.error().display();
      EXPECT_EQ(*address, *c.address) << c.what;
    } else {
      ASSERT_FALSE(address) << c.what;
      EXPECT_EQ(address.error().display(),
                "Could not determine the device Wi-Fi IP. Ensure the device is connected to Wi-Fi, then retry.");
      // Uses port 5555 because tcpip_runs counts that port; with another one the zero below would
      // prove nothing.
      auto switched = bridge.run(switch_device_to_tcpip(bridge.manager, "R58M123", 5555));
      EXPECT_FALSE(switched);
      EXPECT_EQ(bridge.tcpip_runs(), 0u) << "a device without Wi-Fi stays in USB mode";
    }
  }
}

TEST(EnableTcpip, ConnectOutputsThatSayCannotOrFailedAreFailures) {
  for (const char* said : {"Cannot connect to 192.168.1.20:6000\n", "FAILED to connect\n"}) {
    json scenario = phone_scenario(kUsbPhone);
    // Answers connect with the given text for whichever endpoint is asked, so port 6000 needs no
    // entry in the scenario. The capitals in the second text show that letter case does not
    // matter.
    scenario["rules"] = {{{"match", {{"prefix", {"connect"}}}}, {"stdout", said}}};
    AutoWifi bridge(scenario);
    auto result = bridge.run(switch_device_to_tcpip(bridge.manager, "R58M123", 6000));
    ASSERT_FALSE(result) << said;
    EXPECT_EQ(result.error().display(),
              "adb connect failed for 192.168.1.20:6000: " + std::string(trim_white_space(said)));
    EXPECT_TRUE(config_snapshot(*bridge.store).saved_devices.empty());
  }
}

TEST(EnableTcpip, AnEndpointThatNeverBecomesReadyIsStillRemembered) {
  json scenario = phone_scenario(kUsbPhone);
  // Replaces the endpoints with one on port 6000 that accepts the connect but stays offline. The
  // switch then gives a result with success false, not an error, and the address is saved all the
  // same.
  scenario["endpoints"] = {{"192.168.1.20:6000", {{"connect", "ok"}, {"state", "offline"}}}};
  AutoWifi bridge(scenario);
  auto result = bridge.run(switch_device_to_tcpip(bridge.manager, "R58M123", 6000));
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_FALSE(result->success);
  EXPECT_FALSE(result->device);
  EXPECT_EQ(result->message,
            "TCP/IP is enabled, but 192.168.1.20:6000 did not appear yet. Try reconnecting in a moment.");
  // The last command addressed to a device is the switch itself, so nothing was asked of the
  // endpoint that stayed offline.
  EXPECT_EQ(bridge.adb_calls("-s").back(), (Argv{"-s", "R58M123", "tcpip", "6000"}));
  ASSERT_EQ(config_snapshot(*bridge.store).saved_devices.size(), 1u);
  EXPECT_EQ(config_snapshot(*bridge.store).saved_devices[0].address, "192.168.1.20:6000");
  EXPECT_TRUE(bridge.has_message("info", "Enabled TCP/IP on R58M123 at port 6000; connecting to 192.168.1.20"));
}

TEST(EnableTcpip, ReadyEndpointComesWithItsDevice) {
  AutoWifi bridge(phone_scenario(kUsbPhone));
  auto result = bridge.run(switch_device_to_tcpip(bridge.manager, "R58M123", 5555));
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->message, "Connected wirelessly to 192.168.1.20:5555");
  ASSERT_TRUE(result->device);
  EXPECT_EQ(result->device->serial, kEndpoint);
  EXPECT_EQ(result->device->connection, ConnectionKind::Wifi);
}

// Another device may answer at the Wi-Fi address (a second phone that took the
// address, a stale forward): the switch reads the device behind the new
// transport and neither reports nor saves a connection to the wrong one.
TEST(EnableTcpip, AnEndpointReachingAnotherDeviceIsAFailureAndIsNotSaved) {
  struct Case {
    const char* endpoint_serial;  // what the device at the endpoint tells
    bool same;
  };
  for (const Case& c : {Case{"OTHER9", false}, Case{"R58M123HW", true}, Case{"", true}}) {
    SCOPED_TRACE(c.endpoint_serial);
    json phone = kUsbPhone;
    // Differs from the adb serial on purpose. A check that compared the endpoint's answer with
    // "R58M123" would turn away the right phone, which answers "R58M123HW".
    phone["hardware_serial"] = "R58M123HW";
    json scenario = phone_scenario(phone);
    if (*c.endpoint_serial) scenario["endpoints"][kEndpoint]["hardware_serial"] = c.endpoint_serial;
    AutoWifi bridge(scenario);
    auto result = bridge.run(switch_device_to_tcpip(bridge.manager, "R58M123", 5555));
    if (c.same) {
      ASSERT_TRUE(result) << result.error().display();
      EXPECT_TRUE(result->success);
      EXPECT_EQ(config_snapshot(*bridge.store).saved_devices.size(), 1u);
      continue;
    }
    ASSERT_FALSE(result) << result->message;
    EXPECT_EQ(result.error().display(),
              "The connection to 192.168.1.20:5555 reached another device (serial OTHER9), not R58M123 (serial "
              "R58M123HW); it was not saved");
    EXPECT_TRUE(config_snapshot(*bridge.store).saved_devices.empty());
    // Its serial was read before the switch, while the device was still on USB.
    const auto calls = bridge.adb.argvs();
    // Gives the position of a call, or the position past the end if it was not made. A missing
    // serial read therefore cannot come out as less than the tcpip position and fails the check.
    auto at = [&](const Argv& argv) { return std::find(calls.begin(), calls.end(), argv) - calls.begin(); };
    EXPECT_LT(at({"-s", "R58M123", "shell", "getprop ro.serialno"}), at({"-s", "R58M123", "tcpip", "5555"}));
  }
}

}  // namespace
}  // namespace velmaro::adb
