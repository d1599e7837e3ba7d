/*
 * Checks the text steps of a device listing on literal strings, with no adb process: splitting the
 * output of adb devices -l into lines, reading connection, model and product from a line, taking
 * an address from a serial, cleaning a hardware serial and writing devices as JSON. The parser
 * gives serial, state and properties, and separate helpers interpret them afterwards, so a table
 * row holds both the parsed fields and the values derived from them.
 */
#include "adb/device_lines.h"

#include <gtest/gtest.h>

#include "adb/device_probe.h"

namespace velmaro::adb {
namespace {

// One line of adb output and what must be read from it. For the model, nullopt means that the
// property is missing, and an empty string that it came without a value, as in "model:".
struct LineCase {
  const char* what;
  const char* text;
  std::string serial;
  std::string state;
  ConnectionKind kind;
  std::optional<std::string> model;
  std::optional<std::string> product;
  // Counts distinct keys, not words: "product:a product:b model:" gives 2, since the second
  // product replaces the first.
  std::size_t property_count;
};

class DeviceLineTable : public testing::TestWithParam<LineCase> {};

TEST_P(DeviceLineTable, ParsesOneLine) {
  const auto& c = GetParam();
  auto lines = parse_adb_devices(c.text);
  ASSERT_EQ(lines.size(), 1u) << c.what;
  EXPECT_EQ(lines[0].serial, c.serial) << c.what;
  EXPECT_EQ(lines[0].state, c.state) << c.what;
  // An emulator name wins over a usb property, and a network address or mDNS name means Wi-Fi,
  // even when unauthorized. For other serials a usb property, or the state device or unauthorized,
  // gives Usb; offline or no permissions without usb stays Unknown.
  EXPECT_EQ(connection_kind(lines[0]), c.kind) << c.what;
  // Underscores become spaces in the model but not in the product: SM_G973F gives "SM G973F",
  // while beyond1_lte stays as it is.
  EXPECT_EQ(line_model(lines[0]), c.model) << c.what;
  // A line without a product falls back to its device property, as device:walleye does; with both,
  // the product wins.
  EXPECT_EQ(line_product(lines[0]), c.product) << c.what;
  EXPECT_EQ(lines[0].properties.size(), c.property_count) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DeviceLineTable,
    testing::Values(
        LineCase{"usb with every property",
                 "R58M123ABC device usb:1-1 product:beyond1_lte model:SM_G973F device:beyond1 transport_id:3\n",
                 "R58M123ABC", "device", ConnectionKind::Usb, "SM G973F", "beyond1_lte", 5},
        LineCase{"emulator wins over usb", "emulator-5554 device usb:1-1 product:sdk\n", "emulator-5554", "device",
                 ConnectionKind::Emulator, std::nullopt, "sdk", 2},
        LineCase{"wifi serial", "192.168.1.20:5555 device product:x model:Pixel_7\n", "192.168.1.20:5555", "device",
                 ConnectionKind::Wifi, "Pixel 7", "x", 2},
        LineCase{"no permissions with free text", "0123ABC no permissions (user in plugdev group); see [udev docs]\n",
                 "0123ABC", "no permissions", ConnectionKind::Unknown, std::nullopt, std::nullopt, 0},
        LineCase{"no permissions with usb", "0123ABC no permissions (udev) usb:1-2\n", "0123ABC", "no permissions",
                 ConnectionKind::Usb, std::nullopt, std::nullopt, 1},
        LineCase{"offline without properties", "0123ABC offline\n", "0123ABC", "offline", ConnectionKind::Unknown,
                 std::nullopt, std::nullopt, 0},
        LineCase{"unauthorized is usb", "0123ABC unauthorized\n", "0123ABC", "unauthorized", ConnectionKind::Usb,
                 std::nullopt, std::nullopt, 0},
        LineCase{"mdns tls name is wireless", "adb-R58M-abc._adb-tls-connect._tcp device\n",
                 "adb-R58M-abc._adb-tls-connect._tcp", "device", ConnectionKind::Wifi, std::nullopt, std::nullopt, 0},
        LineCase{"mdns name is wireless", "adb-R58M-abc._adb._tcp unauthorized\n", "adb-R58M-abc._adb._tcp",
                 "unauthorized", ConnectionKind::Wifi, std::nullopt, std::nullopt, 0},
        LineCase{"second product wins, empty value kept", "S device product:a product:b model:\n", "S", "device",
                 ConnectionKind::Usb, "", "b", 2},
        LineCase{"device property as product", "S device device:walleye\n", "S", "device", ConnectionKind::Usb,
                 std::nullopt, "walleye", 1},
        LineCase{"carriage return line end", "S\tdevice usb:1\r\n", "S", "device", ConnectionKind::Usb, std::nullopt,
                 std::nullopt, 1}));

TEST(ParseAdbDevices, SkipsHeadingsDaemonNotesAndSerialOnlyLines) {
  // The version notice would otherwise read as serial "adb" with state "server", and "lonely" has
  // no state at all.
  auto lines = parse_adb_devices(
      "* daemon not running; starting now at tcp:5037\n"
      "* daemon started successfully\n"
      "adb server version (41) doesn't match this client (39); killing...\n"
      "List of devices attached\n"
      "lonely\n"
      "\n"
      "A device\n"
      "B offline\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].serial, "A");
  EXPECT_EQ(lines[1].serial, "B");
  EXPECT_TRUE(parse_adb_devices("List of devices attached\n\n").empty());
}

TEST(AddressFromSerial, Table) {
  struct Case {
    const char* serial;
    std::optional<std::string> ip;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"192.168.1.20:5555", "192.168.1.20", 5555},
      {"host:abc", "host", std::nullopt},
      {"host:65536", "host", std::nullopt},
      {"host:+42", "host", 42},
      {"host:", "host", std::nullopt},
      {"[fe80::1]:5555", "[fe80::1]", 5555},
      {":5555", "", 5555},
  };
  for (const auto& c : cases) {
    // The split is at the last colon, so "[fe80::1]:5555" keeps its bracketed host whole. A port
    // that is missing, not a number or above 65535 becomes nullopt and leaves the host as it is;
    // "+42" is read as 42.
    auto address = address_from_serial(c.serial);
    ASSERT_TRUE(address) << c.serial;
    EXPECT_EQ(address->ip, c.ip) << c.serial;
    EXPECT_EQ(address->port, c.port) << c.serial;
  }
  EXPECT_FALSE(address_from_serial("R58M123ABC"));
}

TEST(NormalizeHardwareSerial, Table) {
  // Matched after trimming and without regard to case, but only as the whole text: "nones" below
  // is kept, and a real serial keeps its letter case.
  for (const char* blank : {"", "   ", "none", "NONE", "  Unknown  ", "\tunknown\n"}) {
    EXPECT_EQ(normalize_hardware_serial(std::string(blank)), std::nullopt) << '"' << blank << '"';
  }
  EXPECT_EQ(normalize_hardware_serial(std::nullopt), std::nullopt);
  EXPECT_EQ(normalize_hardware_serial(std::string("  R58m123 \n")), "R58m123");
  EXPECT_EQ(normalize_hardware_serial(std::string("nones")), "nones");
}

TEST(DeviceJson, EveryKeyInOrderAbsentAsNull) {
  Device bare;
  bare.serial = "S";
  bare.state = "offline";
  bare.last_seen = 1700000000123;
  // Compared as text, so a changed key order fails, and so does a key left out instead of written
  // as null. The connection was not set above, so "unknown" is its default.
  EXPECT_EQ(device_json(bare),
            R"({"serial":"S","hardwareSerial":null,"state":"offline","connection":"unknown","model":null,)"
            R"("androidVersion":null,"sdk":null,"ip":null,"port":null,"size":null,"alias":null,"product":null,)"
            R"("lastSeen":1700000000123})");

  Device full = bare;
  // The quote inside the value must come out escaped in the JSON.
  full.hardware_serial = "HW\"1";
  full.state = "device";
  full.connection = ConnectionKind::Wifi;
  full.model = "Pixel 7";
  full.android_version = "14";
  full.sdk = 34;
  full.ip = "10.0.0.2";
  full.port = 5555;
  full.size = ScreenSize{1080, 2400};
  full.alias = "Desk";
  full.product = "panther";
  EXPECT_EQ(device_list_json({full}),
            R"([{"serial":"S","hardwareSerial":"HW\"1","state":"device","connection":"wifi","model":"Pixel 7",)"
            R"("androidVersion":"14","sdk":34,"ip":"10.0.0.2","port":5555,"size":{"width":1080,"height":2400},)"
            R"("alias":"Desk","product":"panther","lastSeen":1700000000123}])");
  EXPECT_EQ(device_list_json({}), "[]");
}

}  // namespace
}  // namespace velmaro::adb
