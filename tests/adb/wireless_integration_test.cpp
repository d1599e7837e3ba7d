// Pairing, connect, disconnect and batch connect against the fake adb.

#include <gtest/gtest.h>

#include <algorithm>

#include "adb/device_listing.h"
#include "adb/wireless.h"
#include "adb/wireless_batch.h"
#include "adb_bridge_fixture.h"
#include "wireless_fixture.h"
#include "config/config_store.h"

namespace velmaro::adb {
namespace {

using nlohmann::json;
using testing::AdbBridge;
using testing::Argv;

// The base order matters: the short waits are set before AdbBridge is built and put back only
// after it is destroyed, so no flow run through the bridge sees the normal timings. A test must
// not keep two of these alive at once, because the timings are global and the first destructor
// would reset them for both.
struct Bridge : testing::QuickWirelessWaits, AdbBridge {
  using AdbBridge::AdbBridge;

  // Takes a new snapshot from the store on each call, so a test sees what the flow has just
  // written and not the configuration it passed in.
  std::vector<SavedWirelessDevice> saved() const { return config_snapshot(*store).saved_devices; }
  std::size_t config_updates() const { return shell->events_named("config-updated").size(); }
  std::size_t device_queries() const {
    std::size_t n = 0;
    // The comparison adds 1 or 0. Only a call whose whole argument list is `devices` counts; one
    // with a further argument such as `-l` does not.
    for (const auto& argv : adb.argvs()) n += argv == Argv{"devices"};
    return n;
  }
  // Every text a user or a log could show.
  std::string everything_shown() const {
    std::string all = adb_log();
    for (const auto& e : shell->events()) all += e.payload;
    return all;
  }
};

// ---------------------------------------------------------------- connect_wireless

struct ConnectCase {
  const char* what;
  json scenario;
  const char* address;
  // Chooses which half of the row is checked. When it is set it holds the complete error text, and
  // success and message are not looked at.
  std::optional<std::string> error;  // none: a ConnectResult
  bool success = false;
  std::string message;
  // Checked for error rows too. It is independent of success: the offline row expects success to
  // be false and the endpoint to be saved all the same.
  bool saved = false;
};

TEST(ConnectWireless, VerdictsFromAdbsOwnTexts) {
  // The expected text has three parts: the endpoint with the default port 5555 filled in, adb's
  // own words, and the advice about `adb tcpip`. The row that uses it gives an empty scenario, so
  // the fake adb knows no such endpoint and refuses it.
  const std::string refused_text =
      "Could not connect to 192.168.1.7:5555: failed to connect to '192.168.1.7:5555': Connection refused. If the "
      "connection was refused (os error 10061), run `adb tcpip 5555` on the target device and verify its IP address.";
  const ConnectCase cases[] = {
      {"connected to", {{"endpoints", {{"192.168.1.5:5555", {{"connect", "ok"}, {"model", "Pixel_7"}}}}}},
       " adb://192.168.1.5 ", std::nullopt, true, "Connected to 192.168.1.5:5555", true},
      {"already connected to", {{"devices", {{{"serial", "192.168.1.6:5555"}}}}}, "192.168.1.6:5555", std::nullopt,
       true, "Connected to 192.168.1.6:5555", true},
      {"refused, exit 0", json::object(), "192.168.1.7", refused_text},
      {"cannot resolve host, exit 1",
       {{"rules",
         {{{"match", {{"prefix", {"connect"}}}},
           {"stderr", "cannot resolve host 'phone' and port 5555: Name or service not known\n"},
           {"exit", 1}}}}},
       "phone",
       "Could not connect to phone:5555: cannot resolve host 'phone' and port 5555: Name or service not known. If the "
       "connection was refused (os error 10061), run `adb tcpip 5555` on the target device and verify its IP "
       "address."},
      {"accepted but stays offline", {{"endpoints", {{"192.168.1.8:5555", {{"connect", "ok"}, {"state", "offline"}}}}}},
       "192.168.1.8:5555", std::nullopt, false,
       "adb accepted 192.168.1.8:5555, but the device is not online yet \u2014 the device never reached the ready "
       "state. Verify it is online and running `adb tcpip 5555`, then retry.",
       true},
      {"blank address", json::object(), "  ", "Enter a valid IP:port address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh bridge for each row keeps the counts of saved devices and of update events from
    // carrying over to the next one.
    Bridge bridge(c.scenario);
    auto result = bridge.run(connect_wireless(bridge.manager, c.address));
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().display(), *c.error);
    } else {
      ASSERT_TRUE(result) << result.error().display();
      EXPECT_EQ(result->success, c.success);
      EXPECT_EQ(result->message, c.message);
      if (c.success) {
        ASSERT_TRUE(result->device);
        EXPECT_EQ(result->device->serial, result->address);
      } else {
        EXPECT_FALSE(result->device);
      }
    }
    EXPECT_EQ(bridge.saved().size(), c.saved ? 1u : 0u);
    // One save must give exactly one event, and a failed connect must give none, so a second write
    // for the same connect would show up here.
    EXPECT_EQ(bridge.config_updates(), c.saved ? 1u : 0u) << "remembering announces the configuration";
  }
}

TEST(ConnectWireless, OfflineEndpointIsQueriedSixteenTimesAndStillRemembered) {
  Bridge bridge(json{{"endpoints", {{"192.168.1.8:5555", {{"connect", "ok"}, {"state", "offline"}}}}}});
  auto result = bridge.run(connect_wireless(bridge.manager, "192.168.1.8"));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->success);
  // One plain `devices` query belongs to each readiness attempt, so the count also shows that the
  // connect flow makes no such query outside the wait.
  EXPECT_EQ(bridge.device_queries(), 16u);
  EXPECT_NE(bridge.adb_log().find("wait_for_device: 192.168.1.8:5555 never reached the ready state after 16 attempts "
                                  "(offline/unauthorized/absent)"),
            std::string::npos);
  ASSERT_EQ(bridge.saved().size(), 1u);
  EXPECT_EQ(bridge.saved()[0].address, "192.168.1.8:5555");
}

TEST(ConnectWireless, RememberingKeepsTheEntrysIdAliasAndAutoConnect) {
  AppConfig config = default_app_config();
  SavedWirelessDevice earlier;
  earlier.id = "kept-id";
  earlier.address = "192.168.1.5:5555";
  earlier.alias = "Desk phone";
  earlier.hardware_serial = " none ";
  earlier.last_connected_at = "2020-01-01T00:00:00+00:00";
  // Set to false so that an entry rebuilt with auto-connect switched on would be noticed.
  earlier.auto_connect = false;
  config.saved_devices.push_back(earlier);
  Bridge bridge(json{{"endpoints", {{"192.168.1.5:5555", {{"connect", "ok"}, {"hardware_serial", "HW5"}}}}}},
                std::move(config));
  ASSERT_TRUE(bridge.run(connect_wireless(bridge.manager, "192.168.1.5")));
  auto saved = bridge.saved();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].id, "kept-id");
  EXPECT_EQ(saved[0].alias, "Desk phone");
  EXPECT_FALSE(saved[0].auto_connect);
  EXPECT_EQ(saved[0].hardware_serial, "HW5") << "\"none\" is no serial; the probe's is taken";
  ASSERT_TRUE(saved[0].last_connected_at);
  // The stored time lies far in the past, so a refreshed value must differ from it whatever the
  // clock of the test machine says.
  EXPECT_NE(*saved[0].last_connected_at, "2020-01-01T00:00:00+00:00");
  EXPECT_NE(saved[0].last_connected_at->find("+00:00"), std::string::npos);
}

// ---------------------------------------------------------------- pair_device

TEST(PairDevice, BadInputIsRefusedBeforeAnyAdbRun) {
  struct Case {
    const char* ip;
    std::uint16_t pairing_port;
    const char* code;
    std::uint16_t connect_port;
    const char* error;
  };
  // Each row spoils one field of an otherwise valid call. The code is not trimmed, so a leading
  // blank makes it invalid, while blanks around the IP address are accepted elsewhere in these
  // tests. The row of escapes holds six digits that are not ASCII: a check that accepts any
  // Unicode digit would wrongly let it pass.
  const Case cases[] = {
      {" ", 37000, "123456", 5555, "Enter a valid device IP address"},
      {"192.168.1.30 1", 37000, "123456", 5555, "Enter a valid device IP address"},
      {"192.168.1.30", 37000, "12345", 5555, "The pairing code must be exactly 6 digits"},
      {"192.168.1.30", 37000, "12a456", 5555, "The pairing code must be exactly 6 digits"},
      {"192.168.1.30", 37000, " 123456", 5555, "The pairing code must be exactly 6 digits"},
      {"192.168.1.30", 37000, "\u0661\u0662\u0663\u0664\u0665\u0666", 5555, "The pairing code must be exactly 6 digits"},
      {"192.168.1.30", 0, "123456", 5555, "Ports must be between 1 and 65535"},
      {"192.168.1.30", 37000, "123456", 0, "Ports must be between 1 and 65535"},
  };
  for (const auto& c : cases) {
    Bridge bridge(json::object());
    auto result = bridge.run(pair_device(bridge.manager, c.ip, c.pairing_port, c.code, c.connect_port));
    ASSERT_FALSE(result) << c.ip << " " << c.code;
    EXPECT_EQ(result.error().display(), c.error);
    // The list covers all adb commands, not just `pair`, so the input has to be checked before
    // even a device query or a version query is run.
    EXPECT_TRUE(bridge.adb.argvs().empty()) << c.error;
  }
}

TEST(PairDevice, Adb29SaysItIsTooOldAndNeverShowsTheCode) {
  const std::string code = "493817";
  Bridge bridge(json::object());  // no pairing support, as Debian's adb 29
  auto result = bridge.run(pair_device(bridge.manager, " 192.168.1.30 ", 37000, code, 5555));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().display().find("too old for pairing"), std::string::npos) << result.error().display();
  // adb does receive the code as an argument, and the address arrives without its surrounding
  // blanks. If no `pair` call was made, at(0) throws and the test fails.
  EXPECT_EQ(bridge.adb_calls("pair").at(0), (Argv{"pair", "192.168.1.30:37000", code}));
  EXPECT_TRUE(bridge.adb_calls("connect").empty());
  EXPECT_EQ(result.error().display().find(code), std::string::npos);
  // The search covers the log and the event payloads but not the recorded arguments, where the
  // code has to appear. On failure the whole text is printed, so the place where the code slipped
  // in can be seen.
  EXPECT_EQ(bridge.everything_shown().find(code), std::string::npos) << bridge.everything_shown();
  EXPECT_NE(bridge.adb_log().find("pair_device: pairing with 192.168.1.30:37000"), std::string::npos);
}

// The scenario expects 123456 and the test sends 111111, so adb itself rejects the pairing. The
// flow must stop there: a connect after a failed pairing would show up in the recorded calls.
TEST(PairDevice, WrongCodeIsAFailedPairingNotAPairedDevice) {
  const std::string code = "111111";
  Bridge bridge(json{{"pairing", {{"192.168.1.30:37000", {{"code", "123456"}}}}}});
  auto result = bridge.run(pair_device(bridge.manager, "192.168.1.30", 37000, code, 5555));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), AppError::Kind::CommandFailed);
  EXPECT_NE(result.error().display().find("Wrong password"), std::string::npos) << result.error().display();
  EXPECT_TRUE(bridge.adb_calls("connect").empty());
  EXPECT_EQ(bridge.everything_shown().find(code), std::string::npos) << bridge.everything_shown();
  EXPECT_EQ(result.error().display().find(code), std::string::npos);
}

// The connect port is 41234 and not the default 5555, so a flow that ignored the port it was given
// would reach an endpoint the scenario does not have and fail.
TEST(PairDevice, PairsConnectsAndRemembers) {
  const std::string code = "123456";
  Bridge bridge(json{{"pairing", {{"192.168.1.30:37000", {{"code", code}}}}},
                     {"endpoints", {{"192.168.1.30:41234", {{"connect", "ok"}}}}}});
  auto result = bridge.run(pair_device(bridge.manager, "192.168.1.30", 37000, code, 41234));
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->address, "192.168.1.30:41234");
  EXPECT_EQ(result->message, "Paired and connected to 192.168.1.30:41234");
  ASSERT_TRUE(result->device);
  ASSERT_EQ(bridge.saved().size(), 1u);
  EXPECT_EQ(bridge.saved()[0].address, "192.168.1.30:41234");
  // The code has to stay out of the log and events on the successful path as well, where the
  // pairing command is not part of any error.
  EXPECT_EQ(bridge.everything_shown().find(code), std::string::npos);
}

TEST(PairDevice, FailedConnectTriesTheEndpointThatMdnsAnnouncesForTheSameHost) {
  const json pairing = {{"192.168.1.30:37000", {{"code", "123456"}}}};
  const json endpoints = {{"192.168.1.30:41234", {{"connect", "ok"}}}};
  {
    Bridge bridge(json{{"pairing", pairing},
                       {"endpoints", endpoints},
                       {"mdns",
                        {{{"name", "adb-OTHER-aa"}, {"type", "_adb-tls-connect._tcp"}, {"endpoint", "192.168.1.31:40000"}},
                         {{"name", "adb-R3CN-bb"}, {"type", "_adb-tls-connect._tcp"}, {"endpoint", "192.168.1.30:41234"}}}}});
    auto result = bridge.run(pair_device(bridge.manager, "192.168.1.30", 37000, "123456", 5555));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->address, "192.168.1.30:41234");
    auto info = bridge.log_messages("info");
    EXPECT_NE(std::find(info.begin(), info.end(), "mDNS discovered connect endpoint 192.168.1.30:41234"), info.end());
    // Compares the whole sequence: the requested port is tried first, then the announced one, and
    // the other host's endpoint is not tried at all.
    EXPECT_EQ(bridge.adb_calls("connect"),
              (std::vector<Argv>{{"connect", "192.168.1.30:5555"}, {"connect", "192.168.1.30:41234"}}));
  }
  {
    // With an empty announcement list there is nothing to fall back on. The pairing itself worked,
    // so the error has to say so and name the endpoint that could not be reached, and nothing is
    // saved.
    Bridge bridge(json{{"pairing", pairing}, {"endpoints", endpoints}, {"mdns", json::array()}});
    auto result = bridge.run(pair_device(bridge.manager, "192.168.1.30", 37000, "123456", 5555));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(),
              "Paired with 192.168.1.30:37000, but connecting to 192.168.1.30:5555 failed: failed to connect to "
              "'192.168.1.30:5555': Connection refused");
    EXPECT_TRUE(bridge.saved().empty());
  }
}

// ---------------------------------------------------------------- disconnect_wireless

TEST(DisconnectWireless, MessageIsAdbsTextElseTheDefault) {
  {
    // The endpoint is listed as a device, so the fake adb has something to disconnect and answers
    // with its own text, which is passed on with its small first letter.
    Bridge bridge(json{{"devices", {{{"serial", "192.168.1.5:5555"}}}}});
    auto result = bridge.run(disconnect_wireless(bridge.manager, "192.168.1.5"));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->message, "disconnected 192.168.1.5:5555");
    EXPECT_FALSE(result->device);
  }
  {
    // The rule makes adb print only white space. That counts as no text, so the flow supplies its
    // own message, recognisable by the capital letter.
    Bridge bridge(json{{"rules", {{{"match", {{"prefix", {"disconnect"}}}}, {"stdout", " \n"}}}}});
    auto result = bridge.run(disconnect_wireless(bridge.manager, "192.168.1.5:6000"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->message, "Disconnected 192.168.1.5:6000");
  }
  {
    Bridge bridge(json::object());
    auto result = bridge.run(disconnect_wireless(bridge.manager, "192.168.1.9"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Command failed: " + testing::fake_adb().string() +
                                            " disconnect 192.168.1.9:5555: error: no such device '192.168.1.9:5555'");
  }
}

// ---------------------------------------------------------------- connect_wireless_batch

std::vector<double> connect_start_times(const Bridge& bridge) {
  std::vector<double> times;
  for (const auto& line : bridge.adb.journal()) {
    // The kind is tested first, because reading a missing key from a constant JSON object with
    // square brackets is not allowed. The && chain keeps the argument list from being touched on
    // lines of another kind.
    if (line.value("kind", "") == "adb" && !line["argv"].empty() && line["argv"][0] == "connect") {
      times.push_back(line["t"].get<double>());
    }
  }
  // Connects that run side by side may be written to the journal in any order. The sliding
  // comparison in the next test needs the start times in ascending order.
  std::sort(times.begin(), times.end());
  return times;
}

TEST(ConnectWirelessBatch, AtMostFourConnectsAtOnceAndResultsInEndpointOrder) {
  json endpoints = json::object();
  std::vector<std::string> addresses;
  // The hosts are shuffled so that neither the input order nor a lucky order of completion can
  // pass for sorted output.
  for (int host : {9, 3, 10, 1, 7, 2, 8, 4, 6, 5}) {
    const std::string endpoint = "192.168.1." + std::to_string(host) + ":5555";
    endpoints[endpoint] = {{"connect", "ok"}, {"delay_ms", 1000}};
    addresses.push_back(endpoint);
  }
  Bridge bridge(json{{"endpoints", endpoints}, {"devices", {{{"serial", "R58M123"}, {"usb", "1-1"}}}}});
  auto results = bridge.run(connect_wireless_batch(bridge.manager, addresses));
  ASSERT_TRUE(results) << results.error().display();

  std::vector<std::string> order;
  // A failed endpoint gets a suffix, so the single comparison below checks the order and the
  // success of all entries together.
  for (const auto& r : *results) order.push_back(r.address + (r.success ? "" : " failed"));
  EXPECT_EQ(order, (std::vector<std::string>{"192.168.1.10:5555", "192.168.1.1:5555", "192.168.1.2:5555",
                                             "192.168.1.3:5555", "192.168.1.4:5555", "192.168.1.5:5555",
                                             "192.168.1.6:5555", "192.168.1.7:5555", "192.168.1.8:5555",
                                             "192.168.1.9:5555", "R58M123"}));
  EXPECT_EQ(results->back().message, "Connected to R58M123") << "the pre-check's ready devices come last";

  // Each connect takes a second: five starts within 0.9 s would be five at once.
  auto starts = connect_start_times(bridge);
  ASSERT_EQ(starts.size(), 10u);
  // With at most four running, the fifth start has to wait until one of the previous four has
  // ended. Ten starts give six windows, i from 0 to 5. The limit of 0.9 s leaves a tenth of a
  // second for imprecise start times. The addition in the condition avoids subtracting from an
  // unsigned size.
  for (std::size_t i = 0; i + 4 < starts.size(); ++i) {
    EXPECT_GE(starts[i + 4] - starts[i], 0.9) << "connect " << i + 4 << " started while four were running";
  }
  // Ten and not eleven: the USB device appears in the results but is not stored as a wireless
  // device.
  EXPECT_EQ(bridge.saved().size(), 10u);
}

TEST(ConnectWirelessBatch, RepeatsAndInvalidAddressesAreLeftOut) {
  Bridge bridge(json{{"endpoints", {{"192.168.1.5:5555", {{"connect", "ok"}}}}}});
  auto results = bridge.run(
      connect_wireless_batch(bridge.manager, {"192.168.1.5", "adb://192.168.1.5:5555", "bad address", "", "192.168.1.6"}));
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0].address, "192.168.1.5:5555");
  EXPECT_TRUE((*results)[0].success);
  ASSERT_TRUE((*results)[0].device);
  EXPECT_EQ((*results)[1].address, "192.168.1.6:5555");
  EXPECT_FALSE((*results)[1].success);
  // A batch entry carries this short text, unlike the single connect, whose error adds adb's words
  // and the advice.
  EXPECT_EQ((*results)[1].message, "Could not connect to 192.168.1.6:5555");
  EXPECT_EQ(bridge.adb_calls("connect").size(), 2u);
  EXPECT_EQ(bridge.saved().size(), 1u) << "only the connected endpoint is remembered";
}

TEST(ConnectWirelessBatch, OnlyInvalidAddressesRunNoConnect) {
  Bridge bridge(json::object());
  auto results = bridge.run(connect_wireless_batch(bridge.manager, {"", "a b", "adb://"}));
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->empty());
  EXPECT_TRUE(bridge.adb_calls("connect").empty());
}

TEST(ConnectWirelessBatch, EndpointsAdbListsInAnyStateRunNoConnect) {
  {
    Bridge bridge(json{{"devices", {{{"serial", "192.168.1.5:5555"}, {"state", "offline"}}, {{"serial", "192.168.1.6:5555"}}}}});
    // One address is given without a port and still matches the listed serial, so the comparison
    // happens after the default port has been added.
    auto results = bridge.run(connect_wireless_batch(bridge.manager, {"192.168.1.5", "192.168.1.6:5555"}));
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->empty());
    EXPECT_TRUE(bridge.adb_calls("connect").empty());
    EXPECT_NE(bridge.adb_log().find("connect_batch: all endpoints already managed by adb \u2014 nothing to do"),
              std::string::npos);
  }
}

// adb exits with 0 in this case, so the verdict has to come from its text. The log line must hold
// both the verdict and that text, or the reason for the failure would be lost, since the batch
// result does not quote it.
TEST(ConnectWirelessBatch, LogsEachConnectWithItsVerdict) {
  Bridge bridge(json{{"endpoints", {{"192.168.1.5:5555", {{"connect", "unauthenticated"}}}}}});
  auto results = bridge.run(connect_wireless_batch(bridge.manager, {"192.168.1.5"}));
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 1u);
  EXPECT_FALSE((*results)[0].success) << "adb exited 0 but said it failed";
  EXPECT_NE(bridge.adb_log().find("connect_batch: `adb connect 192.168.1.5:5555` -> success=false failed to "
                                  "authenticate to 192.168.1.5:5555"),
            std::string::npos)
      << bridge.adb_log();
}

}  // namespace
}  // namespace velmaro::adb
