#include "keymaps/model/keymap_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "support/paths.h"

namespace velmaro::keymaps {
namespace {

std::string golden_example() {
  return testing::read_file(testing::source_dir() / "tests/keymaps/golden/example_keymap.json");
}

// The message without the text reader's place.
std::string without_place(const std::string& error) {
  auto at = error.rfind(" at line ");
  return at == std::string::npos ? error : error.substr(0, at);
}

TEST(KeymapProfileJsonTest, ExampleIsWrittenAsTheGoldenTextsAndReadsBack) {
  const KeymapProfile example = example_keymap_profile();
  EXPECT_EQ(keymap_profile_to_pretty_json(example), golden_example());
  EXPECT_EQ(keymap_profile_to_json(example),
            R"({"id":"example-fps","name":"Example FPS Layout","deviceSerial":null,"coordinateMode":"normalized",)"
            R"("bindings":[{"type":"tap","key":"Space","x":0.91,"y":0.82},)"
            R"({"type":"joystick","keys":{"up":"KeyW","down":"KeyS","left":"KeyA","right":"KeyD"},)"
            R"("centerX":0.18,"centerY":0.78,"radius":0.12},)"
            R"({"type":"swipe","key":"KeyF","x1":0.78,"y1":0.55,"x2":0.78,"y2":0.35,"durationMs":180},)"
            R"({"type":"aim","key":"MouseRight","sensitivity":1.0,"centerX":0.5,"centerY":0.5}],)"
            R"("notes":"Coordinates are normalized, so they scale across devices."})");
  auto from_text = keymap_profile_from_json(golden_example());
  ASSERT_TRUE(from_text) << from_text.error();
  EXPECT_EQ(from_text.value(), example);
  auto from_value = keymap_profile_from_value(nlohmann::json::parse(golden_example()));
  ASSERT_TRUE(from_value) << from_value.error();
  EXPECT_EQ(from_value.value(), example);
}

KeymapProfile bare(std::vector<KeymapBinding> bindings = {}) {
  KeymapProfile p;
  p.id = "k";
  p.name = "K";
  p.bindings = std::move(bindings);
  return p;
}

struct ReadCase {
  const char* what;
  std::string json;
  // The profile read, or the message (text reader's without its place).
  std::variant<KeymapProfile, std::string> text;
  std::optional<std::variant<KeymapProfile, std::string>> value;  // when the value reader differs
};

const std::string kTags = "one of `tap`, `swipe`, `joystick`, `aim`";

std::vector<ReadCase> read_cases() {
  KeymapProfile absolute = bare();
  absolute.coordinate_mode = CoordinateMode::Absolute;
  KeymapProfile dropped_member = bare({TapBinding{"Space", 1.0f, 0.0f}});
  KeymapProfile later_id = bare();  // a parsed value keeps the later of two equal keys
  later_id.id = "j";
  return {
      {"object of id and name", R"({"id":"k","name":"K"})", bare()},
      {"array of id and name", R"(["k","K"])", bare()},
      {"unknown members are dropped", R"({"zzz":[1,{"a":2}],"id":"k","name":"K","extra":null})", bare()},
      {"null serial and notes are absent", R"({"id":"k","name":"K","deviceSerial":null,"notes":null})", bare()},
      {"mode as a one-member object", R"({"id":"k","name":"K","coordinateMode":{"absolute":null}})", absolute},
      {"tag last, whole numbers, extra member", R"({"id":"k","name":"K","bindings":[{"key":"Space","x":1,"y":0,"x1":5,"type":"tap"}]})",
       dropped_member},
      {"binding in array form", R"(["k","K",null,"normalized",[["tap","Space",1,0]]])", dropped_member},
      {"no name", R"({"id":"k"})", std::string("missing field `name`")},
      {"array of one", R"(["k"])", std::string("invalid length 1, expected struct KeymapProfile with 6 elements")},
      {"array of seven", R"(["k","K",null,"normalized",[],null,1])", std::string("trailing characters"),
       std::string("invalid length 7, expected fewer elements in array")},
      {"a string", R"("k")", std::string("invalid type: string \"k\", expected struct KeymapProfile")},
      {"repeated member", R"({"id":"k","name":"K","id":"j"})", std::string("duplicate field `id`"),
       later_id},
      {"mode in capitals", R"({"id":"k","name":"K","coordinateMode":"Absolute"})",
       std::string("unknown variant `Absolute`, expected `normalized` or `absolute`")},
      {"null mode", R"({"id":"k","name":"K","coordinateMode":null})", std::string("expected value"),
       std::string("invalid type: null, expected string or map")},
      {"null bindings", R"({"id":"k","name":"K","bindings":null})",
       std::string("invalid type: null, expected a sequence")},
      {"binding without type", R"({"id":"k","name":"K","bindings":[{"key":"A","x":0,"y":0}]})",
       std::string("missing field `type`")},
      {"binding with type twice", R"({"id":"k","name":"K","bindings":[{"type":"tap","key":"A","x":0,"y":0,"type":"tap"}]})",
       std::string("duplicate field `type`"), bare({TapBinding{"A", 0, 0}})},
      {"unknown tag", R"({"id":"k","name":"K","bindings":[{"type":"drag"}]})",
       std::string("unknown variant `drag`, expected " + kTags)},
      {"tap without y", R"({"id":"k","name":"K","bindings":[{"type":"tap","key":"A","x":0}]})",
       std::string("missing field `y`")},
      {"tap with x twice", R"({"id":"k","name":"K","bindings":[{"type":"tap","key":"A","x":0,"y":0,"x":1}]})",
       std::string("duplicate field `x`"), bare({TapBinding{"A", 1, 0}})},
      {"empty binding array", R"({"id":"k","name":"K","bindings":[[]]})", std::string("missing field `type`")},
      {"short tap array", R"({"id":"k","name":"K","bindings":[["tap","A",0]]})",
       std::string("invalid length 2, expected struct variant KeymapBinding::Tap with 3 elements")},
      {"long tap array", R"({"id":"k","name":"K","bindings":[["tap","A",0,0,0]]})",
       std::string("invalid length 4, expected 3 elements in sequence")},
      {"short swipe array", R"({"id":"k","name":"K","bindings":[["swipe","A",0,0,0]]})",
       std::string("invalid length 4, expected struct variant KeymapBinding::Swipe with 6 elements")},
      {"binding as a number", R"({"id":"k","name":"K","bindings":[5]})",
       std::string("invalid type: integer `5`, expected internally tagged enum KeymapBinding")},
      {"swipe of 180.5 ms", R"({"id":"k","name":"K","bindings":[["swipe","A",0,0,0,0,180.5]]})",
       std::string("invalid type: floating point `180.5`, expected u64")},
      {"swipe of -1 ms", R"({"id":"k","name":"K","bindings":[["swipe","A",0,0,0,0,-1]]})",
       std::string("invalid value: integer `-1`, expected u64")},
      {"short joystick keys", R"({"id":"k","name":"K","bindings":[["joystick",["W","S","A"],0,0,0.1]]})",
       std::string("invalid length 3, expected struct JoystickKeys with 4 elements")},
      {"coordinate beyond a float", R"({"id":"k","name":"K","bindings":[["tap","A",1e39,0]]})",
       std::string("invalid value: floating point `1e39`, expected f32")},
      {"key not a text", R"({"id":"k","name":"K","bindings":[["tap",7,0,0]]})",
       std::string("invalid type: integer `7`, expected a string")},
  };
}

void expect_outcome(const json::Parsed<KeymapProfile>& got, const std::variant<KeymapProfile, std::string>& want,
                    bool strip_place, const char* what) {
  if (const auto* profile = std::get_if<KeymapProfile>(&want)) {
    ASSERT_TRUE(got) << what << ": " << got.error();
    EXPECT_EQ(got.value(), *profile) << what;
  } else {
    ASSERT_FALSE(got) << what;
    EXPECT_EQ(strip_place ? without_place(got.error()) : got.error(), std::get<std::string>(want)) << what;
    if (strip_place) {
      EXPECT_NE(got.error().find(" at line 1 column "), std::string::npos) << what;
    }
  }
}

TEST(KeymapProfileJsonTest, ReadersTakeEveryFormAndRefuseWithTheirTexts) {
  for (const ReadCase& c : read_cases()) {
    expect_outcome(keymap_profile_from_json(c.json), c.text, true, c.what);
    expect_outcome(keymap_profile_from_value(nlohmann::json::parse(c.json)), c.value.value_or(c.text), false,
                   c.what);
  }
}

TEST(KeymapProfileJsonTest, TextErrorsArePlacedAfterTheValueTheyAreAbout) {
  // A binding is taken whole first, so its errors stand after its closing bracket.
  auto r = keymap_profile_from_json("{\"id\":\"k\",\"name\":\"K\",\n\"bindings\":[{\"type\":\"tap\",\"x\":0,\"y\":0}]}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "missing field `key` at line 2 column 38");
  auto trailing = keymap_profile_from_json(R"({"id":"k","name":"K"} {})");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error(), "trailing characters at line 1 column 23");
}

// Line and column of the byte offset `end` (the bytes before it), counted here
// independently of the reader.
std::string place_after(const std::string& text, std::size_t end) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(end - line_start);
}

TEST(KeymapProfileJsonTest, ErrorsAfterManyLinesAndBindingsKeepTheirPlace) {
  // A pretty profile of a few hundred bindings: every binding asks the reader
  // for its place, so a place that drifted shows up far down the text.
  std::vector<KeymapBinding> bindings;
  for (int i = 0; i < 300; ++i) {
    if (i % 2 == 0) bindings.push_back(TapBinding{"Key" + std::to_string(i), 0.25f, 0.5f});
    else bindings.push_back(AimBinding{"Mouse" + std::to_string(i), 1.0f, 0.5f, 0.5f});
  }
  const std::string good = keymap_profile_to_pretty_json(bare(bindings));
  ASSERT_TRUE(keymap_profile_from_json(good));

  struct Case {
    const char* what;
    std::string find;     // text to change, its last occurrence
    std::string replace;  // its replacement
    std::string message;
    std::string after;  // the error is placed after the first occurrence of this from the change on
  };
  const Case cases[] = {
      // Content error of a binding: placed after its closing bracket.
      {"missing key of the last binding", "\"key\": \"Mouse299\",", "", "missing field `key`", "}"},
      {"unknown tag far down", "\"type\": \"aim\"", "\"type\": \"aimm\"",
       "unknown variant `aimm`, expected one of `tap`, `swipe`, `joystick`, `aim`", "}"},
      // Syntax error inside the last binding: placed at the byte that broke the rule.
      {"syntax error in the last binding", "\"centerY\": 0.5\n", "\"centerY\": 0.5,\n", "trailing comma", "}"},
      // Content error after every binding: placed after the value it is about.
      {"notes of the wrong type after them", "\"notes\": null", "\"notes\": 7",
       "invalid type: integer `7`, expected a string", "7"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const auto at = text.rfind(c.find);
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.find.size(), c.replace);
    const auto end = text.find(c.after, at) + c.after.size();
    auto r = keymap_profile_from_json(text);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.message + place_after(text, end)) << c.what;
  }
}

TEST(KeymapProfileJsonTest, FloatsAreWrittenInTheirShortestForm) {
  KeymapProfile p = bare({TapBinding{"A", 0.1f, 2.0f}, AimBinding{"B", 0.05f, 1e-7f, 1234.5f}});
  EXPECT_EQ(keymap_profile_to_json(p),
            R"({"id":"k","name":"K","deviceSerial":null,"coordinateMode":"normalized","bindings":[)"
            R"({"type":"tap","key":"A","x":0.1,"y":2.0},)"
            R"({"type":"aim","key":"B","sensitivity":0.05,"centerX":1e-7,"centerY":1234.5}],"notes":null})");
  KeymapProfile empty = bare();
  EXPECT_EQ(keymap_profile_to_pretty_json(empty),
            "{\n  \"id\": \"k\",\n  \"name\": \"K\",\n  \"deviceSerial\": null,\n  \"coordinateMode\": "
            "\"normalized\",\n  \"bindings\": [],\n  \"notes\": null\n}");
}

TEST(KeymapProfileJsonTest, CoordinateModeByExactName) {
  EXPECT_EQ(coordinate_mode_from_name("absolute").value(), CoordinateMode::Absolute);
  auto wrong = coordinate_mode_from_name("Normalized");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "unknown variant `Normalized`, expected `normalized` or `absolute`");
}

}  // namespace
}  // namespace velmaro::keymaps
