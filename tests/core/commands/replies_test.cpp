#include "core/commands/replies.h"

#include <gtest/gtest.h>

#include "core/commands/reply_types.h"

namespace velmaro {
namespace {

TEST(RepliesTest, PlainValuesAreCompactJson) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {to_reply_json(Unit{}), "null"},
      {to_reply_json(std::string("line\nquote\" back\\ é / \x7f \x01")),
       "\"line\\nquote\\\" back\\\\ é / \x7f \\u0001\""},
      {to_reply_json(true), "true"},
      {to_reply_json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {to_reply_json(std::int32_t{-5}), "-5"},
      {to_reply_json(std::optional<std::string>()), "null"},
      {to_reply_json(std::vector<std::string>{"a", "b"}), R"(["a","b"])"},
      {to_reply_json(std::vector<std::string>{}), "[]"},
      // A malformed byte in a text cannot make the reply unreadable.
      {to_reply_json(std::string("a\xff" "b")), "\"a\xef\xbf\xbd" "b\""},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(RepliesTest, ReplyRecordsKeepTheirMemberOrderAndWriteAbsentAsNull) {
  EXPECT_EQ(to_reply_json(keymap_validation({})), R"({"valid":true,"errors":[]})");
  EXPECT_EQ(to_reply_json(keymap_validation({"Binding 1: x out of range", "Name is empty"})),
            R"({"valid":false,"errors":["Binding 1: x out of range","Name is empty"]})");
  EXPECT_EQ(to_reply_json(RelayHealth{true, 3}), R"({"ok":true,"agentsOnline":3})");
  const CameraScanResult cameras{
      "raw text", {{std::nullopt, std::nullopt, "Camera"}, {"0", "back", "Camera 0 (back)"}}, "scrcpy --list-cameras"};
  EXPECT_EQ(to_reply_json(cameras),
            R"({"raw":"raw text","cameras":[{"id":null,"facing":null,"label":"Camera"},)"
            R"j({"id":"0","facing":"back","label":"Camera 0 (back)"}],"command":"scrcpy --list-cameras"})j");
  const CameraSizeScanResult sizes{"", {{1920, 1080, "1920x1080"}}, "c"};
  EXPECT_EQ(to_reply_json(sizes),
            R"({"raw":"","sizes":[{"width":1920,"height":1080,"label":"1920x1080"}],"command":"c"})");
}

}  // namespace
}  // namespace velmaro
