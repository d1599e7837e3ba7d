// The wireless commands as the page calls them, through the command table.

#include <gtest/gtest.h>

#include "support/command_harness.h"

namespace velmaro {
namespace {

using testing::CommandHarness;
using testing::error_json;

// Exact replies show at which stage a call is refused. Port 70000 does not fit 16 bits and fails
// while the arguments are decoded, whereas 1023 decodes and then fails the range check of the
// command.
TEST(WirelessCommands, ArgumentsAreReadByTheirKeys) {
  CommandHarness h;
  struct Case {
    const char* command;
    const char* payload;
    std::string reply;
  };
  // A single blank address is an error, but the batch drops unusable entries and answers with an
  // empty list.
  const Case cases[] = {
      {"pair_device", R"({"ip":"192.168.1.30","pairingPort":37000,"code":"12345","connectPort":5555})",
       error_json("The pairing code must be exactly 6 digits")},
      {"pair_device", R"({"ip":"192.168.1.30","pairingPort":37000,"code":"123456","connectPort":null})",
       error_json("invalid args `connectPort` for command `pair_device`: invalid type: null, expected u16")},
      {"enable_tcpip", R"({"serial":"R58M123","port":1023})", error_json("TCP port must be between 1024 and 65535")},
      {"enable_tcpip", R"({"serial":"R58M123","port":70000})",
       error_json("invalid args `port` for command `enable_tcpip`: invalid value: integer `70000`, expected u16")},
      {"connect_wireless", R"({"address":" "})", error_json("Enter a valid IP:port address")},
      {"disconnect_wireless", R"({})",
       error_json("invalid args `address` for command `disconnect_wireless`: command disconnect_wireless missing "
                  "required key address")},
      {"connect_wireless_batch", R"({"addresses":["", "a b"]})", "[]"},
  };
  for (const auto& c : cases) {
    auto reply = h.call(c.command, c.payload);
    EXPECT_EQ(reply.json, c.reply) << c.command << " " << c.payload;
  }
}

// Decoding errors normally quote the value they refuse. A pairing code is a secret, so its six
// digits come back as six asterisks.
TEST(WirelessCommands, APairingCodeSentAsANumberIsNotQuotedBack) {
  CommandHarness h;
  auto reply = h.call("pair_device", R"({"ip":"192.168.1.30","pairingPort":37000,"code":493817,"connectPort":5555})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, error_json("invalid args `code` for command `pair_device`: invalid type: integer `******`, "
                                   "expected a string"));
}

// The code has the right length and type here, so the call gets past the argument checks and fails
// on the adb version.
TEST(WirelessCommands, PairingWithDebiansAdbSaysItIsTooOld) {
  CommandHarness h;
  auto reply = h.call("pair_device", R"({"ip":"192.168.1.30","pairingPort":37000,"code":"493817","connectPort":5555})");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.json.find("too old for pairing"), std::string::npos) << reply.json;
  EXPECT_EQ(reply.json.find("493817"), std::string::npos) << reply.json;
  // Events reach the page as well as the reply does, so the code must not appear in their payloads
  // either.
  for (const auto& event : h.shell->events()) EXPECT_EQ(event.payload.find("493817"), std::string::npos);
}

}  // namespace
}  // namespace velmaro
