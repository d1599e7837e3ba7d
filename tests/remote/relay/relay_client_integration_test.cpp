// The four relay requests against the fake relay service on loopback.

#include "remote/relay/relay_client.h"

#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "remote/relay/relay_log_support.h"
#include "support/fake_relay.h"
#include "support/fixtures.h"

namespace velmaro::remote::relay {
namespace {

using testing::FakeRelay;
using testing::RelayLogCursor;
using testing::TempDir;
using nlohmann::json;

// Gives each test a fresh runtime and temporary directory. The relays are locals of the test
// bodies, so they are gone before dir_ is destroyed. Most tests set routes, run a request to its
// end, and then compare its result with the relay's journal or the log.
class RelayClient : public ::testing::Test {
 protected:
  // Blocks until the coroutine has finished, so a test can read the journal and the log right
  // after the call. An awaitable can be moved but not copied, hence the move.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return runtime_.block_on(std::move(task));
  }
  // The certificates made for dir_, so one CA signs every server of a test.
  void share_certs(const TempDir& to) const {
    // The certificates must already exist under dir_, because the copy throws when its source is
    // missing. Call this before starting a relay on the target directory, so that the copies are
    // there for it.
    std::filesystem::create_directories(to.path() / "fake-relay");
    std::filesystem::copy(dir_.path() / "fake-relay" / "certs", to.path() / "fake-relay" / "certs",
                          std::filesystem::copy_options::recursive);
  }
  // Pairs that start with a string become a JSON object, here one with the keys status and body,
  // and not an array of arrays.
  static json route(int status, std::string body) { return {{"status", status}, {"body", std::move(body)}}; }

  AsyncRuntime runtime_{AsyncRuntime::Options{1, 1}};
  TempDir dir_;
};

TEST_F(RelayClient, HealthSendsOneGetAndLogsTheCount) {
  FakeRelay relay(dir_);
  // An ok of false in the body is data, not a failed request, and the unknown version key is
  // skipped.
  relay.set_routes({{"GET /health", route(200, R"({"agentsOnline":3,"ok":false,"version":"x"})")}});
  RelayLogCursor log;
  // The blanks and trailing slashes around the base URL must be gone from both the request path
  // and the logged address.
  auto health = run(relay_health("  " + relay.base_url() + "// "));
  ASSERT_TRUE(health) << health.error().text();
  EXPECT_FALSE(health->ok);
  EXPECT_EQ(health->agents_online, 3u);
  auto requests = relay.journal_of("http");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["path"], "/health");
  EXPECT_FALSE(requests[0]["headers"].contains("authorization"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"health: GET " + relay.base_url() + "/health",
                                                   "health ok: agentsOnline=3"}));
}

TEST_F(RelayClient, PairingSendsTheTrimmedCodeAndMasksItInTheLog) {
  FakeRelay relay(dir_);
  // One canned reply serves both pairings below, which is why the log names the same device twice.
  relay.set_routes({{"POST /devices/pair", route(200, R"({"ok":true,"device":{"id":"d1","name":"Pixel"}})")}});
  RelayLogCursor log;
  auto device = run(relay_pair_device(relay.base_url(), " 012345\n", std::nullopt));
  ASSERT_TRUE(device) << device.error().text();
  EXPECT_EQ(device->id, "d1");
  auto device2 = run(relay_pair_device(relay.base_url(), "999999", std::string("view \"only\"")));
  ASSERT_TRUE(device2);
  auto requests = relay.journal_of("http");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/devices/pair");
  // An absent mode is sent as an explicit null rather than left out, and the code stays a string,
  // which keeps its leading zero.
  EXPECT_EQ(requests[0]["body"], R"({"code":"012345","mode":null})");
  EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(requests[1]["body"], R"({"code":"999999","mode":"view \"only\""})");
  const std::string pair = "pair: POST " + relay.base_url() + "/devices/pair code=******";
  // Comparing the complete list of lines also proves that neither code shows up in a line of its
  // own. The mode is logged with its quotes escaped, wrapped in Some, or as None when absent.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{pair + " mode=None", "paired device d1 (Pixel)",
                                                   pair + R"( mode=Some("view \"only\""))",
                                                   "paired device d1 (Pixel)"}));
}

TEST_F(RelayClient, PairingRefusesCodesThatAreNotSixDigitsBeforeAnythingIsSent) {
  FakeRelay relay(dir_);
  RelayLogCursor log;
  // Surrounding white space is trimmed, but the blank inside "123 456" is not removed. The escaped
  // entry is twelve bytes long, all outside ASCII, so it must not pass for six digits.
  for (std::string code : {"12345", "1234567", "123 456", "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6", ""}) {
    auto device = run(relay_pair_device(relay.base_url(), code, std::nullopt));
    ASSERT_FALSE(device) << code;
    EXPECT_EQ(device.error().text(), "Pairing code must be exactly 6 digits") << code;
  }
  // Both arguments are bad here: the URL is empty once trimmed and the code is too short. The URL
  // error has to win, which fixes the order of the checks.
  auto both = run(relay_pair_device("  / ", "1", std::nullopt));
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().text(), "Relay URL must not be empty");
  EXPECT_TRUE(relay.journal_of("http").empty());
  // A refused call must not even leave the usual "pair: POST" line, so the checks come before the
  // logging.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(RelayClient, FailuresCarryTheirTexts) {
  FakeRelay relay(dir_);
  const std::string base = relay.base_url();
  relay.set_routes({
      {"GET /health", route(503, "down")},
      {"GET /devices", route(500, "")},
      {"POST /devices/pair", route(400, "  code expired \n")},
      {"DELETE /devices/gone", route(404, "")},
  });
  // Generic, since the four requests return results with different value types. An unexpected
  // success shows up as "ok" in the failed comparison.
  auto text = [](auto result) { return result ? std::string("ok") : result.error().text(); };
  EXPECT_EQ(text(run(relay_health(base))), "Relay responded with HTTP 503 from " + base + "/health");
  EXPECT_EQ(text(run(relay_list_devices(base))), "Relay responded with HTTP 500 from " + base + "/devices");
  // Pairing quotes the reply's body with its outer white space trimmed. Removal below has an empty
  // body and so ends after the status, without a colon, while the health message leaves out its
  // body "down".
  EXPECT_EQ(text(run(relay_pair_device(base, "123456", std::nullopt))), "Pairing failed (HTTP 400): code expired");
  EXPECT_EQ(text(run(relay_remove_device(base, "gone"))), "Remove failed (HTTP 404)");
}

TEST_F(RelayClient, UnreadableRecordsFailWithTheReadersTextAndLogTheBody) {
  FakeRelay relay(dir_);
  const std::string base = relay.base_url();
  // The part before the padding is 36 characters long, so the whole body has 538 and is sure to
  // exceed the 400 that the log keeps.
  const std::string long_body = R"({"ok":true,"agentsOnline":-1,"pad":")" + std::string(500, 'p') + "\"}";
  relay.set_routes({
      {"GET /health", route(200, long_body)},
      {"DELETE /devices/x", route(200, R"({"removed":true})")},
  });
  RelayLogCursor log;
  auto health = run(relay_health(base));
  ASSERT_FALSE(health);
  // Column 28 is the last character of -1: the text up to the colon after agentsOnline takes 26
  // columns, the minus sign is 27 and the digit 28.
  const std::string e = "invalid value: integer `-1`, expected u32 at line 1 column 28";
  EXPECT_EQ(health.error().text(), "Invalid JSON from " + base + "/health: " + e);
  auto removed = run(relay_remove_device(base, "x"));
  ASSERT_FALSE(removed);
  // A missing field is known only once the object closes, so the position is that of the closing
  // brace, column 16 of {"removed":true}.
  EXPECT_EQ(removed.error().text(), "Invalid JSON from " + base + "/devices/x: missing field `ok` at line 1 column 16");
  auto lines = log.lines();
  // Two lines per request: the request itself and then the decode failure. The log holds the cut
  // body, while the error text returned to the caller has none.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "json decode failed from " + base + "/health (HTTP 200): " + e + "; body=" +
                          long_body.substr(0, 400));
  EXPECT_EQ(lines[2], "remove: DELETE " + base + "/devices/x");
  EXPECT_EQ(lines[3], "json decode failed from " + base +
                          R"(/devices/x (HTTP 200): missing field `ok` at line 1 column 16; body={"removed":true})");
}

TEST_F(RelayClient, ListingTakesTheObjectOrTheBareArray) {
  FakeRelay relay(dir_);
  const std::string base = relay.base_url();
  // Sets a new body for the same route before each listing, so one relay serves all the cases.
  auto list_with = [&](std::string body) {
    relay.set_routes({{"GET /devices", route(200, std::move(body))}});
    return run(relay_list_devices(base));
  };
  auto empty = list_with(R"({"ok":true,"devices":[]})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // The ok flag does not decide the outcome: with false, the devices are still returned, and in
  // the order sent rather than sorted by id.
  auto object = list_with(R"({"ok":false,"devices":[{"id":"b"},{"id":"a","online":true}]})");
  ASSERT_TRUE(object);
  ASSERT_EQ(object->size(), 2u);
  EXPECT_EQ((*object)[0].id, "b");
  auto bare = list_with(R"([{"id":"b"},{"id":"a","online":true}])");
  ASSERT_TRUE(bare);
  // Comparing the serialized lists covers the fields of the records, not just their ids.
  EXPECT_EQ(velmaro::json::to_compact(*bare), velmaro::json::to_compact(*object));

  RelayLogCursor log;
  auto only_ok = list_with(R"({"ok":true})");
  ASSERT_FALSE(only_ok);
  // When the body fits neither form, the error reported is the one from reading it as a bare
  // array. The expected text is produced by that same reader, so its exact wording and position
  // are not repeated here.
  auto bare_error = velmaro::json::from_text<std::vector<RelayDevice>>(R"({"ok":true})").error();
  EXPECT_NE(bare_error.find("invalid type: map, expected a sequence"), std::string::npos) << bare_error;
  EXPECT_EQ(only_ok.error().text(), "Invalid JSON from " + base + "/devices: " + bare_error);
  // A single line is expected: unlike the other requests, a listing does not log that it was sent,
  // and its decode failure carries no HTTP status.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"json decode failed from " + base + "/devices: " + bare_error +
                                                  R"(; body={"ok":true})"});
  // The online key may be left out, as for device b above, but an explicit null is refused.
  auto null_online = list_with(R"([{"id":"a","online":null}])");
  EXPECT_FALSE(null_online);
}

TEST_F(RelayClient, RemovalSendsTheIdAsOnePathSegment) {
  FakeRelay relay(dir_);
  // The slash, question mark and blank must be escaped: left as they are, the slash would start
  // another path segment and the question mark a query.
  relay.set_routes({{"DELETE /devices/a%2Fb%3Fc%20d", route(200, R"({"ok":true,"removed":false})")}});
  RelayLogCursor log;
  auto removed = run(relay_remove_device(relay.base_url(), "a/b?c d"));
  ASSERT_TRUE(removed) << removed.error().text();
  // The request succeeds, and the value it yields is the reply's removed flag. Hence the result is
  // checked first and the false inside it afterwards.
  EXPECT_FALSE(*removed);
  auto requests = relay.journal_of("http");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "DELETE");
  EXPECT_EQ(requests[0]["path"], "/devices/a%2Fb%3Fc%20d");
  // The log shows the id as the caller gave it, not the escaped form that was sent.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"remove: DELETE " + relay.base_url() + "/devices/a/b?c d"});
}

TEST_F(RelayClient, FollowsNoRedirect) {
  FakeRelay relay(dir_);
  // The target would give a valid health reply, so following the redirect would turn the expected
  // error into a success and add a second request to the journal.
  relay.set_routes({{"GET /health", {{"status", 302}, {"headers", {{"Location", "/elsewhere"}}}}},
                    {"GET /elsewhere", route(200, R"({"ok":true,"agentsOnline":1})")}});
  auto health = run(relay_health(relay.base_url()));
  ASSERT_FALSE(health);
  EXPECT_EQ(health.error().text(), "Relay responded with HTTP 302 from " + relay.base_url() + "/health");
  EXPECT_EQ(relay.journal_of("http").size(), 1u);
}

TEST_F(RelayClient, OneLimitCoversTheHeadAndTheBody) {
  FakeRelay relay(dir_);
  const std::string base = relay.base_url();
  relay.set_routes({
      {"GET /health", {{"status", 200}, {"body", R"({"ok":true,"agentsOnline":1})"}, {"stall_head", 5}}},
      {"DELETE /devices/x", {{"status", 200}, {"body", R"({"ok":true,"removed":true})"}, {"stall_body", 5}}},
  });
  HttpClientOptions quick;
  // The limit applies to each request anew, so the two calls together should take about 600 ms.
  quick.total_limit = std::chrono::milliseconds(300);
  RelayLogCursor log;
  auto started = std::chrono::steady_clock::now();
  auto health = run(relay_health(base, quick));
  auto removed = run(relay_remove_device(base, "x", quick));
  // Both end by their limit, long before the service would answer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(health);
  // Running out of time before the head counts as an unreachable relay; once the head has arrived,
  // the same timeout is reported as a failure to read the body.
  EXPECT_EQ(health.error().text(), "Relay unreachable at " + base + ": error sending request: operation timed out");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text(), "Could not read response body from " + base +
                                        "/devices/x: error decoding response body: operation timed out");
  auto lines = log.lines();
  // The two request lines and one failure: a timeout while waiting for the head adds no line, one
  // while reading the body does.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "body read failed from " + base +
                          "/devices/x (HTTP 200): error decoding response body: operation timed out");
}

// A reply far beyond any the service gives is refused at the cap, whether
// its head announces the length or it never ends.
TEST_F(RelayClient, RepliesBeyondTheCapAreRefused) {
  FakeRelay relay(dir_);
  const std::string base = relay.base_url();
  // The announced length can be refused from the head alone. The endless reply offers no length to
  // check, so it can be stopped only by counting what arrives.
  relay.set_routes({
      {"GET /health", {{"flood", 1 << 30}, {"announce", true}}},
      {"GET /devices", {{"flood", -1}}},
  });
  const std::string refused = "error decoding response body: the reply is larger than 4 MiB";
  auto health = run(relay_health(base));
  ASSERT_FALSE(health);
  EXPECT_EQ(health.error().text(), "Could not read response body from " + base + "/health: " + refused);
  auto listed = run(relay_list_devices(base));
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text(), "Could not read response body from " + base + "/devices: " + refused);
}

TEST_F(RelayClient, UnreachableServicesNameTheBaseUrl) {
  // A port that nobody listens on.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // The port stays 0 from the zeroed address, which lets the system pick a free one at bind;
  // getsockname then tells which. As listen is not called, a connection to it is refused.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  close(s);
  auto refused = run(relay_health(closed));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Relay unreachable at " + closed + ": error sending request: Connection refused");
  // A URL without a host fails while the request is being built, yet is reported with the same
  // "Relay unreachable" opening and the base URL as given.
  auto unparsable = run(relay_health("https://:80"));
  ASSERT_FALSE(unparsable);
  EXPECT_EQ(unparsable.error().text(), "Relay unreachable at https://:80: builder error: empty host");
}

TEST_F(RelayClient, HttpsTrustsOnlyItsRootsAndChecksTheName) {
  // This relay must come first: its CA is the root for the later requests, and its certificates
  // are the ones copied for the other two relays.
  FakeRelay trusted(dir_, FakeRelay::Tls::Trusted);
  HttpClientOptions test_roots;
  test_roots.roots_pem = trusted.ca_pem();
  trusted.set_routes({{"GET /health", route(200, R"({"ok":true,"agentsOnline":2})")}});
  auto ok = run(relay_health(trusted.base_url(), test_roots));
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->agents_online, 2u);

  // The built-in roots do not know the test CA, and the environment cannot add it.
  testing::ScopedEnv env({{"SSL_CERT_FILE", trusted.ca_file().string()}, {"SSL_CERT_DIR", dir_.path().string()}});
  // Without test_roots in the options, the same server that was accepted a moment ago has to be
  // refused.
  auto builtin = run(relay_health(trusted.base_url()));
  ASSERT_FALSE(builtin);
  EXPECT_EQ(builtin.error().text(),
            "Relay unreachable at " + trusted.base_url() +
                ": error sending request: certificate verify failed: unable to get local issuer certificate");

  // Declared before the relay that uses it, so the directory is destroyed after that relay. The
  // same holds for the third one.
  TempDir other;
  share_certs(other);
  FakeRelay wrong(other, FakeRelay::Tls::WrongName);
  auto mismatch = run(relay_health(wrong.base_url(), test_roots));
  ASSERT_FALSE(mismatch);
  // The issuer is accepted here and the name check fails, so the message differs from the one for
  // an unknown issuer.
  EXPECT_EQ(mismatch.error().text(),
            "Relay unreachable at " + wrong.base_url() + ": error sending request: certificate verify failed: IP address mismatch");

  TempDir third;
  share_certs(third);
  FakeRelay stranger(third, FakeRelay::Tls::Untrusted);
  // Supplying roots must not switch verification off: a server they do not vouch for is still
  // refused.
  auto untrusted = run(relay_health(stranger.base_url(), test_roots));
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().text(),
            "Relay unreachable at " + stranger.base_url() +
                ": error sending request: certificate verify failed: unable to get local issuer certificate");
}

TEST_F(RelayClient, BadRootsFailTheBuild) {
  HttpClientOptions broken;
  broken.roots_pem = "not a certificate";
  // The failure comes from reading the roots, before a connection is tried, so it does not matter
  // whether something answers at this address.
  auto health = run(relay_health("http://127.0.0.1:1", broken));
  ASSERT_FALSE(health);
  EXPECT_EQ(health.error().text(), "Could not build HTTP client: no root certificate could be read");
}

TEST(BuiltInRoots, HoldTheMozillaSet) {
  auto roots = built_in_web_roots();
  std::size_t count = 0;
  // Stepping pos by one keeps the search from finding the same marker again. The loop ends inside
  // its condition, when find returns npos.
  for (std::size_t pos = 0; (pos = roots.find("-----BEGIN CERTIFICATE-----", pos)) != std::string_view::npos; ++pos) {
    ++count;
  }
  // A lower bound rather than an exact count, so the set can gain or lose a few certificates
  // without breaking the test.
  EXPECT_GT(count, 100u);
}

}  // namespace
}  // namespace velmaro::remote::relay
