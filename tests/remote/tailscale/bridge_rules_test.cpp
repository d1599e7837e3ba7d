/*
 * Checks the bridge's rules as plain functions, with no sockets or manager: reading a target,
 * judging a peer address, wording connect errors and writing the status as JSON. Most tests walk a
 * table of cases and print the input when one fails. Two of them cover the reading of a target:
 * parse_host_port only splits host and port, while bridge_target_from_text adds trimming, the
 * default port 5555 and the error texts.
 */
#include "remote/tailscale/bridge_rules.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace velmaro::remote::tailscale {
namespace {

namespace ip = boost::asio::ip;

TEST(BridgeRules, ParseHostPort) {
  // Port 0 passes here, as the parser only asks for a number up to 65535, and a leading plus is
  // accepted. Refusing 0 is left to the start's own check, tested below.
  struct Case {
    const char* text;
    std::optional<BridgeTarget> want;
  } cases[] = {
      {"10.0.0.5:5555", BridgeTarget{"10.0.0.5", 5555}},
      {"tablet:+40000", BridgeTarget{"tablet", 40000}},
      {"host:0", BridgeTarget{"host", 0}},
      {"a:b:65535", BridgeTarget{"a:b", 65535}},  // not an address: split at the last ":"
      {"[fd7a:115c:a1e0::7]:5037", BridgeTarget{"fd7a:115c:a1e0::7", 5037}},
      {"fd7a:115c:a1e0::7", std::nullopt},        // a bare IPv6 address has no port
      {"fd7a::7:5555", std::nullopt},
      {"::1:40347", std::nullopt},  // an IPv6 address and a port need brackets
      {"[fd7a::7]", std::nullopt},
      {"[]:5555", std::nullopt},
      {"[fd7a::7]:", std::nullopt},
      {"10.0.0.5", std::nullopt},
      {"10.0.0.5:", std::nullopt},
      {":5555", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:99999999999999999999", std::nullopt},
      {"host:55a", std::nullopt},
      {"host:-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_host_port(c.text), c.want) << c.text;
}

TEST(BridgeRules, TargetOfAStart) {
  // A suffix that is no number does not make a bad port: "tablet:abc" becomes the host as a whole,
  // with port 5555. A numeric one outside 1 to 65535, such as 70000 or 0, is refused.
  struct Case {
    const char* text;
    std::optional<BridgeTarget> want;  // none: refused
    std::string_view error;
  } cases[] = {
      {"  100.64.0.7 \t", BridgeTarget{"100.64.0.7", 5555}, ""},
      {"100.64.0.7:5037", BridgeTarget{"100.64.0.7", 5037}, ""},
      {"tablet:abc", BridgeTarget{"tablet:abc", 5555}, ""},
      {"tablet:", BridgeTarget{"tablet:", 5555}, ""},
      {"fd7a:115c:a1e0::7", BridgeTarget{"fd7a:115c:a1e0::7", 5555}, ""},
      {"[fd7a:115c:a1e0::7]", BridgeTarget{"fd7a:115c:a1e0::7", 5555}, ""},
      {"[fd7a::7]:6000", BridgeTarget{"fd7a::7", 6000}, ""},
      {"", std::nullopt, kTargetRequiredText},
      {" \n ", std::nullopt, kTargetRequiredText},
      {"10.0.0.5:70000", std::nullopt, kTargetPortText},
      {"10.0.0.5:0", std::nullopt, kTargetPortText},
      {"::1", BridgeTarget{"::1", 5555}, ""},
      {"[::1]:8080", BridgeTarget{"::1", 8080}, ""},
      // Without brackets a port after an IPv6 address is ambiguous or unreadable.
      {"::1:8080", std::nullopt, "brackets"},
      {"::1:40347", std::nullopt, "brackets"},
      {"fd7a:115c:a1e0::7:5555", std::nullopt, "brackets"},
  };
  for (const auto& c : cases) {
    auto target = bridge_target_from_text(c.text);
    // "brackets" is a marker, not the expected text: the real message contains more than the fixed
    // part, so only that part is searched for.
    if (c.error == "brackets") {
      ASSERT_FALSE(target) << c.text;
      EXPECT_NE(target.error().display().find("must be written in brackets, as ["), std::string::npos)
          << target.error().display();
      continue;
    }
    if (c.want) {
      ASSERT_TRUE(target) << c.text << ": " << target.error().display();
      EXPECT_EQ(*target, *c.want) << c.text;
    } else {
      ASSERT_FALSE(target) << c.text;
      EXPECT_EQ(target.error().display(), c.error) << c.text;
    }
  }
}

TEST(BridgeRules, PeerRuleKnowsTheTailnetRanges) {
  struct Case {
    const char* address;
    bool tailnet;
  } cases[] = {
      {"100.64.0.0", true},       {"100.64.0.7", true},        {"100.127.255.255", true},
      {"100.63.255.255", false},  {"100.128.0.0", false},      {"127.0.0.1", false},
      {"10.0.0.5", false},        {"0.0.0.0", false},          {"fd7a:115c:a1e0::", true},
      {"fd7a:115c:a1e0:ffff::1", true}, {"fd7a:115c:a1e1::1", false}, {"fd7a:115c:a0e0::1", false},
      {"::1", false},             {"::ffff:100.64.0.7", true}, {"::ffff:127.0.0.1", false},
      {"::100.64.0.7", false},  // IPv4-compatible, not mapped
  };
  for (const auto& c : cases) EXPECT_EQ(is_tailnet_address(ip::make_address(c.address)), c.tailnet) << c.address;
}

TEST(BridgeRules, ConnectErrorTexts) {
  const BridgeTarget target{"100.64.0.7", 5555};
  EXPECT_EQ(describe_bridge_connect_error(target, boost::asio::error::connection_refused),
            "Connection to 100.64.0.7:5555 was refused — the device is reachable but nothing is listening on port "
            "5555. Run `adb tcpip 5555` on it (or click the \"tcpip 5555\" button) and verify its IP address, then "
            "retry.");
  const std::string timed_out =
      "Connection to 100.64.0.7:5555 timed out — the device did not respond. Verify its Tailscale IP is correct and "
      "that it is online on the tailnet.";
  EXPECT_EQ(describe_bridge_connect_error(target, boost::asio::error::timed_out), timed_out);
  // would_block gets the same text as a timeout.
  EXPECT_EQ(describe_bridge_connect_error(target, boost::asio::error::would_block), timed_out);
  // Kept as an error_code so that the expected text can use its message(), which comes from the
  // system.
  const boost::system::error_code unreachable = boost::asio::error::network_unreachable;
  EXPECT_EQ(describe_bridge_connect_error(target, unreachable),
            "Could not reach 100.64.0.7:5555: " + unreachable.message());
  // An IPv6 host is put in brackets, otherwise its last group and the port would run together.
  EXPECT_EQ(describe_bridge_connect_error({"fd7a::7", 5037}, unreachable),
            "Could not reach [fd7a::7]:5037: " + unreachable.message());
}

TEST(BridgeRules, StatusRecordsAsThePageReadsThem) {
  // The comparison is by exact text, so key names, key order and the absence of blanks all count.
  // Empty optionals must appear as null and not be left out, as the inactive record shows for its
  // target fields and error.
  EXPECT_EQ(json::to_compact(BridgeList{{BridgeStatus{true, 5555, "100.64.0.7", "100.64.0.7", 5037, 2, std::nullopt},
                                         BridgeStatus{false, 5556, {}, {}, {}, 0, {}}}}),
            R"({"bridges":[{"active":true,"listenPort":5555,"targetIp":"100.64.0.7","targetHost":"100.64.0.7",)"
            R"("targetPort":5037,"activeConnections":2,"lastError":null},{"active":false,"listenPort":5556,)"
            R"("targetIp":null,"targetHost":null,"targetPort":null,"activeConnections":0,"lastError":null}]})");
}

}  // namespace
}  // namespace velmaro::remote::tailscale
