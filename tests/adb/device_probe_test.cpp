#include "adb/device_probe.h"

#include <gtest/gtest.h>

namespace velmaro::adb {
namespace {

TEST(ParseScreenSize, Table) {
  struct Case {
    const char* text;
    std::optional<ScreenSize> size;
  } cases[] = {
      {"Physical size: 1080x2400\n", ScreenSize{1080, 2400}},
      {"Physical size: 1080x2400\nOverride size: 720x1600\n", ScreenSize{720, 1600}},
      {"  override SIZE:  720 x 1600", ScreenSize{720, 1600}},
      {"Physical size: 99999999999x2400\nOverride size: 720x1600", ScreenSize{720, 1600}},
      {"Override size: 99999999999x1600\nPhysical size: 1080x2400", std::nullopt},
      {"size: 1080x2400", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_screen_size(c.text), c.size) << c.text;
}

TEST(ParseIpOutputIpv4, Table) {
  struct Case {
    const char* text;
    std::optional<std::string> ip;
  } cases[] = {
      {"192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.23\n", "192.168.1.23"},
      {"3: wlan0: <UP>\n    inet 10.0.0.7/24 brd 10.0.0.255 scope global wlan0\n", "10.0.0.7"},
      {"src 999.1.2.3 ", "999.1.2.3"},
      {"inet 10.0.0.7 brd", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ip_output_ipv4(c.text), c.ip) << c.text;
}

TEST(ProbeFromOutputs, FieldsAndWifiFallback) {
  std::optional<std::string> outputs[7] = {
      std::string("Pixel_7 \n"), std::string(" unknown\n"), std::string("14\n"), std::string("+34\n"),
      std::string("Physical size: 1080x2400\n"), std::nullopt,
      std::string("    inet 10.0.0.7/24 brd 10.0.0.255 scope global wlan0\n")};
  auto probe = probe_from_outputs(outputs, 42);
  EXPECT_EQ(probe.model, "Pixel_7");  // underscores stay for probed models
  EXPECT_EQ(probe.hardware_serial, std::nullopt);
  EXPECT_EQ(probe.android_version, "14");
  EXPECT_EQ(probe.sdk, 34u);
  EXPECT_EQ(probe.screen_size, (ScreenSize{1080, 2400}));
  EXPECT_EQ(probe.wifi_ip, "10.0.0.7");
  EXPECT_EQ(probe.probed_at, 42);

  outputs[3] = std::string("34a");
  outputs[5] = std::string("default via 10.0.0.1 dev wlan0 src 10.0.0.9\n");
  probe = probe_from_outputs(outputs, 43);
  EXPECT_EQ(probe.sdk, std::nullopt);
  EXPECT_EQ(probe.wifi_ip, "10.0.0.9");
}

TEST(MergeDeviceProbe, NewerWinsWhereItHasAValue) {
  DeviceProbe base{"A", "HW", "13", 33, ScreenSize{1, 2}, "10.0.0.1", 500};
  DeviceProbe newer;
  newer.model = "B";
  newer.probed_at = 400;
  auto merged = merge_device_probe(base, newer);
  EXPECT_EQ(merged.model, "B");
  EXPECT_EQ(merged.hardware_serial, "HW");
  EXPECT_EQ(merged.screen_size, (ScreenSize{1, 2}));
  EXPECT_EQ(merged.probed_at, 500);
}

TEST(ProbeIsStale, AgeAndMissingSize) {
  DeviceProbe complete;
  complete.screen_size = ScreenSize{1, 2};
  complete.probed_at = 1000;
  EXPECT_TRUE(probe_is_stale(std::nullopt, 0));
  EXPECT_FALSE(probe_is_stale(complete, 31000));
  EXPECT_TRUE(probe_is_stale(complete, 31001));
  DeviceProbe no_size = complete;
  no_size.screen_size.reset();
  EXPECT_TRUE(probe_is_stale(no_size, 1000));
}

TEST(BuildDevice, ModelAddressAndAliasRules) {
  DeviceProbe probe{"Probed_Model", "HW1", "14", 34, ScreenSize{1080, 2400}, "10.0.0.7", 5};
  DeviceNames names;
  names.aliases["usb1"] = "Alias wins";
  names.saved = {{"10.0.0.9:5555", std::nullopt}, {"10.0.0.9:5555", "later"}, {"usb1", "saved"}};

  auto line = parse_adb_devices("usb1 device usb:1-1\n").at(0);
  auto d = build_device(line, probe, names, 99);
  EXPECT_EQ(d.model, "Probed_Model");
  EXPECT_EQ(d.ip, "10.0.0.7");
  EXPECT_EQ(d.port, std::nullopt);
  EXPECT_EQ(d.alias, "Alias wins");
  EXPECT_EQ(d.last_seen, 99);

  line = parse_adb_devices("10.0.0.9:5555 device model:Line_Model\n").at(0);
  d = build_device(line, probe, names, 99);
  EXPECT_EQ(d.model, "Line Model");
  EXPECT_EQ(d.ip, "10.0.0.9");
  EXPECT_EQ(d.port, 5555);
  EXPECT_EQ(d.alias, std::nullopt);  // the first saved entry has no alias
  EXPECT_EQ(d.connection, ConnectionKind::Wifi);
}

}  // namespace
}  // namespace velmaro::adb
