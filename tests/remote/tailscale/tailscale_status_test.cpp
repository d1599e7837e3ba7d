/*
 * Checks how a Tailscale JSON report becomes a status, without running a tool. The tables go from
 * the inside out: choosing one address from a list, reading whole reports, deciding whether a peer
 * is shared, and turning the output of a finished command into a status. Odd or missing members
 * are expected to read as absent values and not to fail the parse; a report that is cut short ends
 * up in the backend state text.
 */
#include "remote/tailscale/tailscale_status.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace velmaro::remote::tailscale {
namespace {

using Json = nlohmann::json;

TEST(TailscaleStatus, PicksTheFirstTailnetDottedQuad) {
  struct Case {
    const char* ips;
    std::optional<std::string> want;
  } cases[] = {
      {R"(["fd7a:115c:a1e0::1", "100.64.0.7"])", "100.64.0.7"},
      {R"(["100.064.000.007"])", "100.064.000.007"},  // leading zeros pass, unchanged
      {R"(["100.+64.0.7"])", "100.+64.0.7"},
      {R"(["10.0.0.1", "192.168.1.2"])", std::nullopt},
      {R"(["100.64.0"])", std::nullopt},          // three parts
      {R"(["100.64.0.7."])", std::nullopt},       // five parts
      {R"(["100.64.0.256"])", std::nullopt},
      {R"(["100.64.0.7a"])", std::nullopt},
      {R"(["100.64..7"])", std::nullopt},
      {R"(["100.++64.0.7"])", std::nullopt},
      {R"([7, null, "100.1.2.3"])", "100.1.2.3"},  // non-texts skipped
      {R"("100.64.0.7")", std::nullopt},            // not an array
      {R"([])", std::nullopt},
  };
  for (const auto& c : cases) {
    const Json ips = Json::parse(c.ips);
    EXPECT_EQ(pick_tailnet_ipv4(&ips), c.want) << c.ips;
  }
  // The argument is a pointer, so a caller can pass null when there is no list at all.
  EXPECT_EQ(pick_tailnet_ipv4(nullptr), std::nullopt);
}

// Each report with the status it must give, written as the page reads it.
TEST(TailscaleStatus, ReadsReportsOfEveryShape) {
  // The wanted text is compared whole, so the order of members and the explicit nulls count too.
  // Peers come out in byte order of their keys: "B" stands before "a" and "b", although the report
  // lists "b" first.
  struct Case {
    const char* name;
    const char* report;
    const char* want;
  } cases[] = {
      {"not an object", "[1,2]",
       R"({"installed":true,"running":false,"backendState":"","selfIp":null,"selfHostName":null,"peers":[]})"},
      {"other state word", R"({"BackendState":"running","Self":{"HostName":"","TailscaleIPs":["100.1.2.3"]}})",
       R"({"installed":true,"running":false,"backendState":"running","selfIp":"100.1.2.3","selfHostName":"","peers":[]})"},
      {"wrong member types count as absent",
       R"({"BackendState":5,"Self":[1],"Peer":{"k":{"HostName":1,"DNSName":"...","Online":"yes","OS":null}}})",
       R"({"installed":true,"running":false,"backendState":"","selfIp":null,"selfHostName":null,"peers":[{"id":"k","hostName":null,"dnsName":"","ipv4":null,"os":null,"online":false,"isShared":false}]})"},
      {"peers by key, dots trimmed",
       R"({"BackendState":"Running","Peer":{"b":{"DNSName":"b.ts.net..","Online":true},"B":{},"a":{"TailscaleIPs":["fd7a::1","100.2.3.4"]}}})",
       R"({"installed":true,"running":true,"backendState":"Running","selfIp":null,"selfHostName":null,"peers":[{"id":"B","hostName":null,"dnsName":null,"ipv4":null,"os":null,"online":false,"isShared":false},{"id":"a","hostName":null,"dnsName":null,"ipv4":"100.2.3.4","os":null,"online":false,"isShared":false},{"id":"b","hostName":null,"dnsName":"b.ts.net","ipv4":null,"os":null,"online":true,"isShared":false}]})"},
      {"Peer not an object", R"({"Peer":[{"HostName":"x"}]})",
       R"({"installed":true,"running":false,"backendState":"","selfIp":null,"selfHostName":null,"peers":[]})"},
  };
  for (const auto& c : cases) {
    auto status = parse_tailscale_status(c.report);
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ(velmaro::json::to_compact(*status), c.want) << c.name;
  }
}

// ShareeNode marks a peer as shared only when it is the boolean true; the text "true" does not.
// Otherwise the two UserID values decide: the peer's must be a text, Self's must be present, and
// they must differ. With Self at 1 and the peer at "2", Self reads as "" and "" differs from "2",
// so the peer is shared; a peer at "" is equal and is not.
TEST(TailscaleStatus, SharingRule) {
  struct Case {
    const char* self;
    const char* peer;
    bool shared;
  } cases[] = {
      {R"({"UserID":"u1"})", R"({"ShareeNode":true,"UserID":"u1"})", true},
      {R"({})", R"({"ShareeNode":true})", true},
      {R"({"UserID":"u1"})", R"({"UserID":"u2"})", true},
      {R"({"UserID":"u1"})", R"({"UserID":"u1"})", false},
      {R"({})", R"({"UserID":"u2"})", false},            // Self lacks UserID
      {R"({"UserID":"u1"})", R"({})", false},            // peer lacks UserID
      {R"({"UserID":1})", R"({"UserID":2})", false},     // numbers never mark sharing
      {R"({"UserID":1})", R"({"UserID":"2"})", true},    // Self's non-text counts as ""
      {R"({"UserID":1})", R"({"UserID":""})", false},
      {R"({"UserID":"u1"})", R"({"ShareeNode":"true","UserID":"u1"})", false},
  };
  for (const auto& c : cases) {
    const std::string report = std::string(R"({"Self":)") + c.self + R"(,"Peer":{"p":)" + c.peer + "}}";
    auto status = parse_tailscale_status(report);
    ASSERT_TRUE(status) << report;
    // Stops the test here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(status->peers.size(), 1u);
    EXPECT_EQ(status->peers[0].is_shared, c.shared) << report;
  }
}

// A failed run takes its state from the trimmed error text and ignores the output: "{}" with blank
// errors still gives "Unknown". Removing control characters drops the escape byte alone, so "[31m"
// stays in the text.
TEST(TailscaleStatus, OutcomeOfARun) {
  struct Case {
    const char* name;
    bool success;
    const char* out;
    const char* err;
    std::string backend_state;
  } cases[] = {
      {"failure message", false, "", "  failed to connect to local tailscaled\n", "failed to connect to local tailscaled"},
      {"control characters removed", false, "", "\x1b[31mdown\x1b[0m\n", "[31mdown[0m"},
      {"white space alone", false, "{}", " \n\t", "Unknown"},
      {"truncated report", true, R"({"BackendState":"Run)", "", "Unparseable: "},
  };
  for (const auto& c : cases) {
    const TailscaleStatus status = status_from_output(CommandOutput{"tailscale status --json", c.success,
                                                                    c.success ? 0 : 1, c.out, c.err});
    EXPECT_TRUE(status.installed) << c.name;
    EXPECT_FALSE(status.running) << c.name;
    EXPECT_TRUE(status.peers.empty()) << c.name;
    EXPECT_EQ(status.self_ip, std::nullopt) << c.name;
    if (c.backend_state == "Unparseable: ") {
      EXPECT_EQ(status.backend_state.rfind("Unparseable: ", 0), 0u) << status.backend_state;
      // The prefix is 13 characters long, so a longer text proves that some detail follows it.
      EXPECT_GT(status.backend_state.size(), 13u);
    } else {
      EXPECT_EQ(status.backend_state, c.backend_state) << c.name;
    }
  }
  EXPECT_EQ(velmaro::json::to_compact(not_installed_status()),
            R"({"installed":false,"running":false,"backendState":"","selfIp":null,"selfHostName":null,"peers":[]})");
}

}  // namespace
}  // namespace velmaro::remote::tailscale
