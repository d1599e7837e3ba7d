/*
 * Checks the parts of wireless adb that turn text and found data into results, without running
 * adb. Tables of cases feed the readers of endpoints, connect output, IPv4 addresses and mDNS
 * listings. The discovery tests fill a DiscoveryFindings by hand, with listed devices, mDNS
 * services, scanned and saved endpoints, probe cache and config, and read the merged device list.
 * That list is sorted as text and the tests read it by index, so one more endpoint in a test can
 * shift the positions it expects.
 */
#include "adb/wireless.h"

#include <gtest/gtest.h>

#include "adb/auto_wifi.h"
#include "adb/discovery.h"
#include "core/json/codec.h"

namespace velmaro::adb {
namespace {

struct EndpointCase {
  const char* text;
  std::optional<std::string> endpoint;  // none: refused
};

class NormalizeEndpoint : public testing::TestWithParam<EndpointCase> {};

TEST_P(NormalizeEndpoint, GivesTheEndpointOrTheMessage) {
  const auto& c = GetParam();
  auto got = normalize_endpoint(c.text);
  if (c.endpoint) {
    ASSERT_TRUE(got) << c.text << ": " << got.error().display();
    EXPECT_EQ(*got, *c.endpoint);
  } else {
    ASSERT_FALSE(got) << c.text << " gave " << *got;
    EXPECT_EQ(got.error().display(), "Enter a valid IP:port address");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizeEndpoint,
    testing::Values(EndpointCase{"adb://192.168.1.5", "192.168.1.5:5555"},
                    EndpointCase{"  192.168.1.5:40000\t", "192.168.1.5:40000"},
                    EndpointCase{"192.168.1.5", "192.168.1.5:5555"},
                    EndpointCase{"\u00a0phone.lan\u3000", "phone.lan:5555"},  // Unicode blanks are trimmed too
                    EndpointCase{"[fe80::1]:5555", "[fe80::1]:5555"},
                    EndpointCase{"192.168.1.5 :5555", std::nullopt},
                    EndpointCase{"192.168.1.5\u2003:5555", std::nullopt},
                    EndpointCase{"", std::nullopt}, EndpointCase{"   ", std::nullopt},
                    EndpointCase{"adb://", std::nullopt},
                    // the rest after the scheme is not trimmed again
                    EndpointCase{"adb:// 192.168.1.5", std::nullopt}));

TEST(ParseEndpoint, SplitsAtTheLastColonAndReadsAPort) {
  auto ok = parse_endpoint("192.168.1.5:5555");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->host, "192.168.1.5");
  EXPECT_EQ(ok->port, 5555);
  // The split must be at the last colon because the IPv6 host has colons of its own; the host
  // keeps its brackets. A plus sign and port 0 are taken, so a caller that needs a usable port has
  // to check the range itself.
  auto v6 = parse_endpoint("[fe80::1]:+0");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "[fe80::1]");
  EXPECT_EQ(v6->port, 0);
  // 65536 is one more than 16 bits can hold, and "+" is a sign without a digit. A missing host or
  // port is refused too.
  for (const char* bad : {"192.168.1.5", ":5555", "host:", "host:65536", "host:-1", "host:55a", "host:+"}) {
    EXPECT_FALSE(parse_endpoint(bad)) << bad;
  }
}

TEST(IsAllAsciiDigits, AcceptsOnlyTheTenDigits) {
  // Empty text counts as all digits, since no character breaks the rule. A caller that needs a
  // number must check for emptiness first.
  EXPECT_TRUE(is_all_ascii_digits(""));
  EXPECT_TRUE(is_all_ascii_digits("012345"));
  EXPECT_FALSE(is_all_ascii_digits("12345a"));
  EXPECT_FALSE(is_all_ascii_digits("\u0661\u0662"));  // Arabic-Indic digits are not ASCII
  EXPECT_FALSE(is_all_ascii_digits("+12345"));
}

struct VerdictCase {
  const char* what;
  bool success;
  const char* out;
  const char* err;
  bool accepted;
};

TEST(ConnectVerdict, ReadsTheTextBecauseAdbExitsZeroOnFailure) {
  // The exit status and both output streams count. The refused case exits with 0 but says "failed"
  // on stdout, so it is rejected; "Failed" with a capital on stderr is rejected as well; and a
  // failed exit is rejected even with no text at all.
  const VerdictCase cases[] = {
      {"connected", true, "connected to 192.168.1.5:5555\n", "", true},
      {"already connected", true, "already connected to 192.168.1.5:5555\n", "", true},
      {"refused with exit 0", true, "failed to connect to '192.168.1.5:5555': Connection refused\n", "", false},
      {"failed on stderr", true, "", "Failed to authenticate to 192.168.1.5:5555\n", false},
      {"resolve failure", true, "failed to resolve host: 'phone': Name or service not known\n", "", false},
      {"failed exit", false, "", "", false},
      // Only "failed" counts here; the TCP/IP switch also reads "cannot".
      {"cannot is not looked for", true, "cannot resolve host 'phone'\n", "", true},
  };
  for (const auto& c : cases) {
    CommandOutput out{"adb connect x", c.success, c.success ? 0 : 1, c.out, c.err};
    EXPECT_EQ(connect_accepted(out), c.accepted) << c.what;
  }
}

TEST(ParseIpv4, TakesFourDecimalOctets) {
  // Leading zeros and a leading plus are accepted, so this is looser than the usual dotted form.
  for (const char* good : {"192.168.1.7", "010.1.1.1", "0255.0.0.0", "+1.2.3.4", "0.0.0.0"}) {
    EXPECT_TRUE(parse_ipv4(good)) << good;
  }
  // An octet ends at 255, and nothing is trimmed: a blank or a newline at either end makes the
  // text invalid, so callers that read command output have to trim it first.
  for (const char* bad : {"192.168.1", "192.168.1.256", "192.168..7", "1.2.3.4.5", "1.2.3.-4", " 1.2.3.4", "1.2.3.+",
                          "1.2.3.4 ", "", "a.b.c.d", "1.2.3.4\n"}) {
    EXPECT_FALSE(parse_ipv4(bad)) << bad;
  }
}

}  // namespace

// gtest finds this printer by argument-dependent lookup, which does not search unnamed namespaces.
// That is why the unnamed namespace is closed before it and opened again after it.
void PrintTo(const MdnsService& s, std::ostream* os) { *os << s.endpoint << "/" << s.serial.value_or("(none)"); }

namespace {

struct MdnsCase {
  const char* what;
  const char* text;
  std::vector<MdnsService> services;
};

TEST(ParseMdnsServices, ReadsEndpointsAndSerials) {
  // For the TLS service type, "adb-R3CN90ABCDE-Xy12Zq" loses "adb-" and the part from the last
  // dash, which leaves R3CN90ABCDE. For the plain type just "adb-" goes, so "emu-lator" stays
  // whole. Where one endpoint comes three times, the first line has no serial, the second fills in
  // SER9 and the third can no longer change it.
  const MdnsCase cases[] = {
      {"tls instance name loses its random suffix",
       "adb-R3CN90ABCDE-Xy12Zq._adb-tls-connect._tcp 192.168.1.30:37099\n",
       {{"192.168.1.30:37099", "R3CN90ABCDE"}}},
      {"adb's own tab-separated form", "List of discovered mdns services\nadb-R3CN90ABCDE-Xy12Zq\t_adb-tls-connect._tcp.\t192.168.1.30:37099\r\n",
       {{"192.168.1.30:37099", "R3CN90ABCDE"}}},
      {"a serial key wins over the name",
       "adb-R3CN90ABCDE-Xy12Zq._adb-tls-connect._tcp 192.168.1.30:37099 serial=ZX1G22\n",
       {{"192.168.1.30:37099", "ZX1G22"}}},
      {"key in any case, value quoted", "adb-X._adb._tcp 10.0.0.2:5555 txt;RO.SERIALNO = \"pixel-7a\"\n",
       {{"10.0.0.2:5555", "pixel-7a"}}},
      {"plain adb service keeps its dash", "adb-emu-lator._adb._tcp 10.0.0.3:5555\n", {{"10.0.0.3:5555", "emu-lator"}}},
      {"address out of range is skipped", "adb-R3CN._adb-tls-connect._tcp 300.1.1.1:37099\n", {}},
      {"line without a service type is skipped", "something 192.168.1.30:37099\n", {}},
      {"one endpoint once; a later serial fills a missing one",
       "x._adb._tcp 10.0.0.4:5555\nadb-SER9._adb._tcp 10.0.0.4:5555\nadb-OTHER._adb._tcp 10.0.0.4:5555\n",
       {{"10.0.0.4:5555", "SER9"}}},
      {"a serial of unknown is none", "adb-unknown._adb._tcp 10.0.0.5:5555\n", {{"10.0.0.5:5555", std::nullopt}}},
      {"adb 29 has no mdns", "adb: unknown command mdns\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mdns_services(c.text), c.services) << c.what;
}

TEST(ConnectResultJson, WritesFourKeysInOrderWithNullDevice) {
  ConnectResult result{false, "192.168.1.5:5555", "Could not connect to 192.168.1.5:5555", std::nullopt};
  EXPECT_EQ(json::to_compact(result),
            R"({"success":false,"address":"192.168.1.5:5555","message":"Could not connect to 192.168.1.5:5555","device":null})");
  Device device;
  device.serial = "192.168.1.5:5555";
  device.state = "device";
  device.connection = ConnectionKind::Wifi;
  result.device = device;
  // Compares the start of the device object alone, so keys after "connection" can change without
  // touching this test.
  EXPECT_NE(json::to_compact(result).find(R"("device":{"serial":"192.168.1.5:5555","hardwareSerial":null,"state":"device","connection":"wifi")"),
            std::string::npos);
}

// ---------------------------------------------------------------- discovery's pure end

Device listed_device(std::string serial, std::optional<std::string> ip = std::nullopt) {
  Device d;
  d.serial = std::move(serial);
  d.state = "device";
  d.ip = std::move(ip);
  return d;
}

SavedWirelessDevice saved_device(std::string address, std::optional<std::string> alias = std::nullopt,
                                 std::optional<std::string> serial = std::nullopt) {
  SavedWirelessDevice s;
  // Must stay before the next line, which moves the address away.
  s.id = "id-" + address;
  s.address = std::move(address);
  s.alias = std::move(alias);
  s.hardware_serial = std::move(serial);
  return s;
}

// Joins serial and state, so that one comparison covers which devices are present, their order and
// their states.
std::vector<std::string> serials_of(const std::vector<Device>& devices) {
  std::vector<std::string> out;
  for (const auto& d : devices) out.push_back(d.serial + "=" + d.state);
  return out;
}

TEST(DiscoveryResult, SortsByTextAndFirstSourceDecidesTheState) {
  DiscoveryFindings f;
  // As text, ".100" sorts before ".20" because "1" is less than "2". The .20 endpoint is both
  // scanned and saved with false; the scan comes first and makes it "available". The .40 endpoint
  // is known from the saved list alone, so its false leaves it "saved", while true makes .41
  // "available".
  f.mdns = {{"192.168.1.100:5555", std::nullopt}};
  f.scanned = {"192.168.1.20:5555", "192.168.1.100:5555"};
  f.saved = {{"192.168.1.20:5555", false}, {"192.168.1.40:5555", false}, {"192.168.1.41:5555", true}};
  f.now_millis = 1234;
  auto devices = discovery_result(f);
  EXPECT_EQ(serials_of(devices), (std::vector<std::string>{"192.168.1.100:5555=available", "192.168.1.20:5555=available",
                                                           "192.168.1.40:5555=saved", "192.168.1.41:5555=available"}));
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0].connection, ConnectionKind::Wifi);
  EXPECT_EQ(devices[0].ip, "192.168.1.100");
  EXPECT_EQ(devices[0].port, 5555);
  EXPECT_EQ(devices[0].last_seen, 1234);
}

TEST(DiscoveryResult, ListedEndpointsAndHostsHideWhatWasFound) {
  DiscoveryFindings f;
  // A phone on Wi-Fi at .30:5555 that also announces its TLS port; a USB phone whose probe found .50.
  f.listed = {listed_device("192.168.1.30:5555", "192.168.1.30"), listed_device("R58M123", "192.168.1.50")};
  // The listed .30 hides its scanned endpoint and also the announcement on port 37099, since the
  // host is the same. The USB phone's address hides .50 on both ports. What remains is .60 and the
  // saved name, which matches no listed host.
  f.mdns = {{"192.168.1.30:37099", "R58"}, {"192.168.1.60:5555", std::nullopt}};
  f.scanned = {"192.168.1.30:5555", "192.168.1.50:5555"};
  f.saved = {{"192.168.1.50:40000", true}, {"phone.lan:5555", false}};
  EXPECT_EQ(serials_of(discovery_result(f)),
            (std::vector<std::string>{"192.168.1.60:5555=available", "phone.lan:5555=saved"}));
}

TEST(DiscoveryResult, SerialComesFromTheEndpointElseItsHostUnlessTheHostIsAmbiguous) {
  DiscoveryFindings f;
  f.mdns = {{"192.168.1.30:37099", "MDNS30"}};
  f.scanned = {"192.168.1.30:5555", "192.168.1.31:5555", "192.168.1.32:5555", "192.168.1.33:5555"};
  // .31: the probe cache knows a USB device whose Wi-Fi address it is.
  f.probe_cache["USB31"] = DeviceProbe{.hardware_serial = "HW31", .wifi_ip = "192.168.1.31"};
  // .32: two different devices were seen there.
  f.probe_cache["192.168.1.32:5555"] = DeviceProbe{.hardware_serial = "A32"};
  // The first entry puts a second serial, B32, on the host .32. The second has no port and stands
  // for .33:5555, but its serial "unknown" must not be handed on.
  f.config.saved_devices = {saved_device("192.168.1.32:6000", std::nullopt, "B32"),
                            saved_device("192.168.1.33", std::nullopt, "unknown")};
  auto devices = discovery_result(f);
  ASSERT_EQ(devices.size(), 5u);
  // Port 37099 sorts before 5555 on the same host, again because the order is that of text.
  EXPECT_EQ(devices[0].hardware_serial, "MDNS30");  // its own mDNS serial
  EXPECT_EQ(devices[1].hardware_serial, "MDNS30");  // .30:5555 through the host
  EXPECT_EQ(devices[2].hardware_serial, "HW31");
  EXPECT_EQ(devices[3].hardware_serial, "A32") << "the endpoint's own cache entry is its candidate";
  EXPECT_EQ(devices[4].hardware_serial, std::nullopt) << "\"unknown\" is no serial";

  // This endpoint has no entry of its own, so its host is asked, and .32 offers A32 and B32:
  // neither is chosen. It sorts after .32:5555 and moves .33 from index 4 to 5.
  f.scanned.push_back("192.168.1.32:7000");
  devices = discovery_result(f);
  ASSERT_EQ(devices.size(), 6u);
  EXPECT_EQ(devices[4].serial, "192.168.1.32:7000");
  EXPECT_EQ(devices[4].hardware_serial, std::nullopt) << "A32 and B32 share the host";
}

TEST(DiscoveryResult, AliasAndModel) {
  DiscoveryFindings f;
  f.scanned = {"192.168.1.40:5555", "192.168.1.41:5555", "192.168.1.42:5555"};
  // The alias map wins over the saved entry for the same endpoint, so "Desk" is shown and not
  // "Saved desk".
  f.config.aliases["192.168.1.40:5555"] = "Desk";
  // Saved addresses are compared in their normalized form: with no port or with a scheme they
  // still match the scanned :5555 endpoints. The first match decides, so the .41 entry without an
  // alias keeps "Later" from being used.
  f.config.saved_devices = {saved_device("192.168.1.40", "Saved desk"), saved_device("adb://192.168.1.41"),
                            saved_device("192.168.1.41:5555", "Later"), saved_device("192.168.1.42", "Kitchen")};
  f.probe_cache["192.168.1.40:5555"] = DeviceProbe{.model = "Pixel 7"};
  // Stored under a USB serial, but its wifi_ip is the host of the third endpoint, which takes its
  // model from here.
  f.probe_cache["USB"] = DeviceProbe{.model = "SM-G991B", .wifi_ip = "192.168.1.42"};
  auto devices = discovery_result(f);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].alias, "Desk");
  EXPECT_EQ(devices[1].alias, std::nullopt) << "the first saved entry for the endpoint has no alias";
  EXPECT_EQ(devices[2].alias, "Kitchen");
  EXPECT_EQ(devices[0].model, "Pixel 7");
  EXPECT_EQ(devices[1].model, std::nullopt);
  EXPECT_EQ(devices[2].model, "SM-G991B");
}

}  // namespace
}  // namespace velmaro::adb
