/*
 * Checks the JSON boundary of the session commands: two request readers and the writer of the
 * replies. Each reader turns parsed JSON, an object or a positional array, into a typed request or
 * an error whose display text is compared word for word. The replies are compared as whole
 * strings, so a changed key name, key order or null handling shows up as a failure.
 */
#include "sessions/session_requests.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

using nlohmann::json;

TEST(StartSessionRequestArg, ReadsObjectsAndArrays) {
  // Unknown keys such as "extra" are skipped, and every field but serial has a default.
  auto only_serial = start_session_request_arg(json::parse(R"({"serial":"R5CT20","extra":[1]})"));
  ASSERT_TRUE(only_serial) << only_serial.error().display();
  EXPECT_EQ(only_serial->serial, "R5CT20");
  EXPECT_EQ(only_serial->preset, default_preset());
  EXPECT_EQ(only_serial->window_title, std::nullopt);
  EXPECT_FALSE(only_serial->allow_duplicate);

  auto full = start_session_request_arg(
      json::parse(R"({"serial":"x","preset":{"id":"p","name":"P","mode":"camera"},"windowTitle":"",)"
                  R"("allowDuplicate":true})"));
  ASSERT_TRUE(full) << full.error().display();
  EXPECT_EQ(full->preset.id, "p");
  EXPECT_EQ(full->preset.mode, PresetMode::Camera);
  // An empty title stays an empty string and is not turned into an absent one, unlike null below.
  EXPECT_EQ(full->window_title, "");
  EXPECT_TRUE(full->allow_duplicate);

  // Elements are taken in the order serial, preset, title, duplicate flag. The flag may be left
  // off the end, and the preset is itself given as an array.
  auto array = start_session_request_arg(json::parse(R"(["x",["p","P"],null])"));
  ASSERT_TRUE(array) << array.error().display();
  EXPECT_EQ(array->preset.id, "p");
  EXPECT_EQ(array->window_title, std::nullopt);
}

TEST(StartSessionRequestArg, RefusesWhatCannotBeRead) {
  struct Case {
    std::string text;
    std::string error;
  };
  // An absent preset falls back to the default, but an explicit null is an error. The array cases
  // fix both ends: none is too few for the required serial, and five is one more than the fields.
  const Case cases[] = {
      {R"({"preset":{"id":"p","name":"P"}})", "missing field `serial`"},
      {R"({"serial":"x","preset":null})", "invalid type: null, expected struct Preset"},
      {R"({"serial":"x","allowDuplicate":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"serial":5})", "invalid type: integer `5`, expected a string"},
      {R"([])", "invalid length 0, expected struct StartSessionRequest with 4 elements"},
      {R"(["x",["p","P"],null,false,1])", "invalid length 5, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct StartSessionRequest"},
  };
  for (const auto& c : cases) {
    auto read = start_session_request_arg(json::parse(c.text));
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().display(), c.error) << c.text;
  }
}

TEST(StartBatchRequestArg, ReadsAndRefuses) {
  auto read = start_batch_request_arg(json::parse(R"({"serials":["a","a"],"titlePrefix":""})"));
  ASSERT_TRUE(read) << read.error().display();
  // Reading keeps repeated serials; it does not merge them.
  EXPECT_EQ(read->serials, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(read->title_prefix, "");
  EXPECT_EQ(read->preset, default_preset());

  EXPECT_EQ(start_batch_request_arg(json::parse(R"({"titlePrefix":"T"})")).error().display(),
            "missing field `serials`");
  EXPECT_EQ(start_batch_request_arg(json::parse(R"([])")).error().display(),
            "invalid length 0, expected struct StartBatchRequest with 3 elements");
  EXPECT_EQ(start_batch_request_arg(json::parse(R"({"serials":["a",1]})")).error().display(),
            "invalid type: integer `1`, expected a string");
}

TEST(SessionReplies, WriteEveryKeyInOrder) {
  // An absent recording path is written as null, not left out.
  SessionInfo info{"0b6f", "R5CT20", "Velmaro - TV", 4242, 1735689600123, "/usr/bin/scrcpy --serial R5CT20",
                   PresetMode::Virtual, std::nullopt};
  EXPECT_EQ(to_reply_json(info),
            R"({"id":"0b6f","serial":"R5CT20","title":"Velmaro - TV","pid":4242,"startedAt":1735689600123,)"
            R"("command":"/usr/bin/scrcpy --serial R5CT20","mode":"virtual","recordingPath":null})");
  info.recording_path = "/v/a.mp4";
  StartBatchResult batch{{info}, {BatchResult{"x", false, "Engine information is not available", ""}}};
  EXPECT_EQ(to_reply_json(batch),
            R"({"started":[{"id":"0b6f","serial":"R5CT20","title":"Velmaro - TV","pid":4242,)"
            R"("startedAt":1735689600123,"command":"/usr/bin/scrcpy --serial R5CT20","mode":"virtual",)"
            R"("recordingPath":"/v/a.mp4"}],"failed":[{"serial":"x","success":false,)"
            R"("message":"Engine information is not available","output":""}]})");
}

}  // namespace
}  // namespace velmaro
