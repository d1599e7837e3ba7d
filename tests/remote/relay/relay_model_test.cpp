/*
 * Checks the relay's pure text and record functions against fixed expected strings, with no socket
 * or server involved. The URL tests cover what a user types and how a URL is split. The record
 * tests parse JSON replies into structs and write them back, comparing error texts down to the
 * column. The remaining tests pin the wording of stream URLs, labels, close frames and redacted
 * input. Error and log texts are compared in full, so a change of wording shows up here as a
 * failure.
 */
#include "remote/relay/relay_model.h"

#include <gtest/gtest.h>

namespace velmaro::remote::relay {
namespace {

TEST(NormalizeRelayUrl, MakesTheBaseUrl) {
  struct Case {
    std::string typed;
    std::string base;
  };
  const Case cases[] = {
      {"  relay.example.com:8443//\t", "https://relay.example.com:8443"},
      {"relay.example.com", "https://relay.example.com"},
      {"http://10.0.0.2:9000/", "http://10.0.0.2:9000"},
      {"https://relay.example.com/base/", "https://relay.example.com/base"},
      {"HTTPS://relay.example.com", "https://HTTPS://relay.example.com"},
      {"https://", "https://https:"},
      {"\u00a0relay.example.com\u3000", "https://relay.example.com"},
  };
  for (const auto& c : cases) {
    auto base = normalize_relay_url(c.typed);
    ASSERT_TRUE(base) << c.typed;
    EXPECT_EQ(*base, c.base) << c.typed;
  }
}

TEST(NormalizeRelayUrl, RefusesEmptyAndDoubledSchemes) {
  struct Case {
    std::string typed;
    std::string error;
  };
  const Case cases[] = {
      {"", "Relay URL must not be empty"},
      {" \t\n", "Relay URL must not be empty"},
      {"///", "Relay URL must not be empty"},
      {"://relay.example.com", "Invalid relay URL: https://://relay.example.com"},
      {"https://://x", "Invalid relay URL: https://://x"},
  };
  for (const auto& c : cases) {
    auto base = normalize_relay_url(c.typed);
    ASSERT_FALSE(base) << c.typed;
    EXPECT_EQ(base.error().text(), c.error) << c.typed;
  }
}

// Unknown keys are skipped and a positional array is accepted in place of an object, but
// duplicates, nulls and trailing text are errors. The column is where the reader stood when it
// noticed: a missing field shows at the closing brace (column 11 of `{"ok":true}`), a duplicate at
// the end of the repeated key. 4294967296 is 2^32, one more than a u32 can hold.
TEST(RelayRecords, ReadRelayHealthByTheStrictRules) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  const Case cases[] = {
      {R"({"ok":false,"agentsOnline":0})", ""},
      {R"( {"agentsOnline":3,"extra":{"a":[1,2]},"ok":true} )", ""},
      {R"([true,4])", ""},
      {R"({"ok":true})", "missing field `agentsOnline` at line 1 column 11"},
      {R"({"ok":true,"agentsOnline":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 28"},
      {R"({"ok":true,"agentsOnline":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 36"},
      {R"({"ok":true,"ok":false,"agentsOnline":1})", "duplicate field `ok` at line 1 column 15"},
      {R"({"ok":true,"agentsOnline":1} x)", "trailing characters at line 1 column 30"},
      {R"([true])", "invalid length 1, expected struct RelayHealth with 2 elements at line 1 column 6"},
      {R"("ok")", "invalid type: string \"ok\", expected struct RelayHealth at line 1 column 4"},
      {R"({"ok":null,"agentsOnline":1})", "invalid type: null, expected a boolean at line 1 column 10"},
      {"not json", "expected ident at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto parsed = json::from_text<RelayHealth>(c.text);
    // An empty expected error means the text must parse. The result carries an error only when
    // parsing failed, so `error()` is read only in that state.
    if (c.error.empty()) {
      EXPECT_TRUE(parsed) << c.text << ": " << (parsed ? "" : parsed.error());
    } else {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
  }
}

// A field may be left out where it has a default, yet an explicit null is still refused for a
// plain string or boolean: `"device":{}` reads, `"device":{"id":null}` does not.
TEST(RelayRecords, ReadTheOtherRepliesByTheirTables) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Pairing.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"ok":true,"device":{}})", ""},
           {R"({"device":{"id":"a"}})", "missing field `ok` at line 1 column 21"},
           {R"([true])", "invalid length 1, expected struct PairResponse with 2 elements at line 1 column 6"},
           {R"({"ok":true,"device":{"id":null}})", "invalid type: null, expected a string at line 1 column 30"},
           {R"({"ok":true,"device":{"online":null}})",
            "invalid type: null, expected a boolean at line 1 column 34"},
           {R"({"ok":true,"device":7})", "invalid type: integer `7`, expected struct RelayDevice at line 1 column 21"},
       }) {
    auto parsed = json::from_text<PairResponse>(c.text);
    EXPECT_EQ(parsed ? std::string() : parsed.error(), c.error) << c.text;
  }
  // Removal.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"ok":true,"removed":false})", ""},
           {R"({"removed":true})", "missing field `ok` at line 1 column 16"},
           {R"({"ok":true,"removed":true,"removed":false})", "duplicate field `removed` at line 1 column 35"},
       }) {
    // `ok` is required here too, and a repeated `removed` is caught at its second key, before that
    // key's value is read.
    auto parsed = json::from_text<RemoveResponse>(c.text);
    EXPECT_EQ(parsed ? std::string() : parsed.error(), c.error) << c.text;
  }
  // Listing: `ok` is optional, `devices` required.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"devices":[]})", ""},
           {R"({"ok":false,"devices":[{"id":"a"}]})", ""},
           {R"([true])", "invalid length 1, expected struct DevicesResponse with 2 elements at line 1 column 6"},
           {R"({"ok":true})", "missing field `devices` at line 1 column 11"},
       }) {
    auto parsed = json::from_text<DevicesResponse>(c.text);
    EXPECT_EQ(parsed ? std::string() : parsed.error(), c.error) << c.text;
  }
}

// Absent text fields come back as empty strings or null depending on the field, and null members
// are still written out, so the output has the same eight keys whatever was read.
TEST(RelayRecords, WriteDevicesAndHealthInMemberOrder) {
  auto empty = json::from_text<RelayDevice>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(json::to_compact(empty.value()),
            R"({"id":"","name":"","serial":null,"mode":null,"agentToken":null,"pairedAt":null,"lastSeen":null,)"
            R"("online":false})");
  // The keys are given in the reverse of member order, so the expected output can only come from
  // writing by member and not from keeping the input's order.
  auto full = json::from_text<RelayDevice>(
      R"({"online":true,"lastSeen":"b","pairedAt":"a","agentToken":"t","mode":"m","serial":"s","name":"N","id":"I"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(json::to_compact(full.value()),
            R"({"id":"I","name":"N","serial":"s","mode":"m","agentToken":"t","pairedAt":"a","lastSeen":"b",)"
            R"("online":true})");
  EXPECT_EQ(json::to_compact(RelayHealth{false, 7}), R"({"ok":false,"agentsOnline":7})");
}

TEST(StreamTexts, UrlAndLabel) {
  EXPECT_EQ(stream_url("https://relay.example.com:8443", "dev-1_a.b~"),
            "wss://relay.example.com:8443/ws/client?deviceId=dev-1_a.b~");
  EXPECT_EQ(stream_url("http://127.0.0.1:9", "a/b c?&="), "ws://127.0.0.1:9/ws/client?deviceId=a%2Fb%20c%3F%26%3D");
  EXPECT_EQ(stream_url("HTTPS://x", "d"), "HTTPS://x/ws/client?deviceId=d");
  EXPECT_EQ(stream_label("d1", std::nullopt), "device=d1");
  // A serial of nothing but spaces counts as no serial, and one with content is trimmed before it
  // is appended.
  EXPECT_EQ(stream_label("d1", std::string("   ")), "device=d1");
  EXPECT_EQ(stream_label("d1", std::string(" R58 \t")), "device=d1 serial=R58");
}

// A missing code gives `None` even with an empty reason. Codes without a name of their own fall
// into a group that keeps the number, such as `Library(4000)`, and the reason is quoted with its
// quotes, backslashes and newlines escaped so it stays on one log line.
TEST(StreamTexts, CloseFrames) {
  EXPECT_EQ(close_frame_text(std::nullopt, ""), "None");
  EXPECT_EQ(close_frame_text(1000, "bye"), R"(Some((Normal, "bye")))");
  EXPECT_EQ(close_frame_text(1011, "a \"q\" \\ \n"), R"(Some((Error, "a \"q\" \\ \n")))");
  EXPECT_EQ(close_frame_text(1015, ""), R"(Some((Tls, "")))");
  EXPECT_EQ(close_frame_text(1004, ""), R"(Some((Reserved(1004), "")))");
  EXPECT_EQ(close_frame_text(3001, ""), R"(Some((Iana(3001), "")))");
  EXPECT_EQ(close_frame_text(4000, ""), R"(Some((Library(4000), "")))");
  EXPECT_EQ(close_frame_text(999, ""), R"(Some((Bad(999), "")))");
}

TEST(LogTexts, DebugFormsCharactersAndRedaction) {
  EXPECT_EQ(debug_option(std::nullopt), "None");
  EXPECT_EQ(debug_option(std::string("fast \"x\"")), R"(Some("fast \"x\""))");
  // Counting is by character, not byte: the accented letter takes two bytes, so two characters are
  // three bytes here and the whole six-byte string counts as 5.
  EXPECT_EQ(first_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(char_count("h\xC3\xA9llo"), 5u);
  EXPECT_EQ(redact_input_text(R"({"action":"text","text":"s\u00e9cret","type":"input"})"),
            R"({"action":"text","type":"input"} text=<6 chars>)");
  EXPECT_EQ(redact_input_text(R"({"action":"tap","type":"input","x":0.5,"y":0.5})"),
            R"({"action":"tap","type":"input","x":0.5,"y":0.5})");
  // Whatever the payload's shape, no typed text reaches the log.
  EXPECT_EQ(redact_input_text(R"({"action":"paste","text":"hunter2"})"), R"({"action":"paste"} text=<7 chars>)");
  // A `text` that is not a string is measured by its JSON form: `["hunter2"]` is 11 characters.
  // Below the top level the value is replaced in place instead, and input that does not parse is
  // reduced to its length.
  EXPECT_EQ(redact_input_text(R"({"text":["hunter2"]})"), R"({} text=<11 chars>)");
  EXPECT_EQ(redact_input_text(R"({"action":"key","data":{"text":"hunter2"}})"),
            R"({"action":"key","data":{"text":"<7 chars>"}})");
  EXPECT_EQ(redact_input_text(R"([{"text":"hunter2"}])"), R"([{"text":"<7 chars>"}])");
  EXPECT_EQ(redact_input_text("hunter2 {"), "<9 chars that are not JSON>");
}

// User info, the brackets around an IPv6 host and the fragment are all dropped, and a query
// without a path gets a leading `/`. An empty host, a port above 65535 or a missing scheme is
// refused.
TEST(SplitUrl, FindsHostPortAndTarget) {
  auto p = split_url("https://user:pw@[::1]:8443/a/b?c=d#frag");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scheme, "https");
  EXPECT_EQ(p->host, "::1");
  EXPECT_EQ(p->port, "8443");
  EXPECT_EQ(p->target, "/a/b?c=d");
  auto q = split_url("ws://h?x=1");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->target, "/?x=1");
  EXPECT_FALSE(split_url("https://:80"));
  EXPECT_FALSE(split_url("https://h:99999"));
  EXPECT_FALSE(split_url("no scheme"));
}

}  // namespace
}  // namespace velmaro::remote::relay
