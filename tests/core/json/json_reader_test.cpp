#include <gtest/gtest.h>

#include <string>

#include "core/json/json.h"

namespace velmaro {

namespace {

enum class Color : std::uint8_t { Dark, Light, System, Medium };
enum class Mode : std::uint8_t { Admin, User };

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Inner {
  bool flag = true;
  std::optional<std::string> note;
  friend bool operator==(const Inner&, const Inner&) = default;
};

struct Entry {
  std::string id;
  std::string address;
  std::optional<std::string> alias;
  bool autoConnect = true;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Sample {
  std::uint32_t version = 1;
  Color color = Color::Dark;
  Mode mode = Mode::User;
  std::string language = "en";
  Inner inner;
  std::optional<std::string> active;
  std::vector<Entry> entries;
  std::map<std::string, Rect> windows;
  std::uint16_t port = 5555;
  float zoom = 1.0f;
  std::vector<std::string> hidden{"relay"};
  friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace

template <>
struct json::Enum<Color> {
  static constexpr std::array<std::string_view, 4> names{"dark", "light", "system", "medium"};
};
template <>
struct json::Enum<Mode> {
  static constexpr std::array<std::string_view, 2> names{"admin", "user"};
};
template <>
struct json::Record<Rect> {
  static constexpr std::string_view name = "Rect";
  static constexpr auto fields = std::tuple{json::required("x", &Rect::x), json::required("y", &Rect::y),
                                            json::required("width", &Rect::width),
                                            json::required("height", &Rect::height)};
};
template <>
struct json::Record<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::tuple{json::field("flag", &Inner::flag), json::field("note", &Inner::note)};
};
template <>
struct json::Record<Entry> {
  static constexpr std::string_view name = "Entry";
  static constexpr auto fields =
      std::tuple{json::required("id", &Entry::id), json::required("address", &Entry::address),
                 json::field("alias", &Entry::alias), json::field("autoConnect", &Entry::autoConnect)};
};
template <>
struct json::Record<Sample> {
  static constexpr std::string_view name = "Sample";
  static constexpr auto fields = std::tuple{
      json::field("version", &Sample::version), json::field("color", &Sample::color),
      json::field("mode", &Sample::mode),       json::field("language", &Sample::language),
      json::field("inner", &Sample::inner),     json::field("active", &Sample::active),
      json::field("entries", &Sample::entries), json::field("windows", &Sample::windows),
      json::field("port", &Sample::port),       json::field("zoom", &Sample::zoom),
      json::field("hidden", &Sample::hidden)};
};

namespace {

struct TextCase {
  std::string text;
  std::string error;  // empty: reads
};

std::string text_outcome(const std::string& text) {
  auto r = json::from_text<Sample>(text);
  return r.ok() ? std::string() : r.error();
}

TEST(JsonTextReader, ErrorTextsAndPlaces) {
  const std::string deep_skip = R"({"unknown":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  const TextCase cases[] = {
      // Whole document.
      {"{}", ""},
      {"[]", ""},
      {" \t\r\n{} \n", ""},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"{}\n\n  ]", "trailing characters at line 3 column 3"},
      {"null", "invalid type: null, expected struct Sample at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
      {"12", "invalid type: integer `12`, expected struct Sample at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"version\"", "EOF while parsing an object at line 1 column 10"},
      {"{\"version\" 1}", "expected `:` at line 1 column 12"},
      {"{\"version\":1,}", "trailing comma at line 1 column 14"},
      {"{\"version\":1 \"mode\":\"user\"}", "expected `,` or `}` at line 1 column 14"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      // Duplicate and unknown keys.
      {R"({"version":1,"version":1})", "duplicate field `version` at line 1 column 22"},
      {R"({"Version":"x","other":{"a":[1,{"b":null}]}})", ""},
      {R"({"other":[1,2,}]})", "expected value at line 1 column 15"},
      {R"({"other":{"a":1,}})", "key must be a string at line 1 column 17"},
      {R"({"other":"\q"})", "invalid escape at line 1 column 12"},
      {R"({"other":tru})", "expected ident at line 1 column 13"},
      {R"({"other":01})", "invalid number at line 1 column 11"},
      {R"({"other":1x})", "expected `,` or `}` at line 1 column 11"},
      {R"({"other":x})", "expected value at line 1 column 10"},
      {R"({"other":1,"other":2})", ""},
      {deep_skip, ""},
      // Scalars.
      {R"({"version":4294967295})", ""},
      {R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {R"({"port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
      {R"({"port":5555.0})", "invalid type: floating point `5555.0`, expected u16 at line 1 column 14"},
      {R"({"port":"5555"})", "invalid type: string \"5555\", expected u16 at line 1 column 14"},
      {R"({"port":1e2})", "invalid type: floating point `100.0`, expected u16 at line 1 column 11"},
      {R"({"port":-0})", "invalid type: floating point `-0.0`, expected u16 at line 1 column 10"},
      {R"({"port":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u16 at line 1 column 28"},
      {R"({"port":1e400})", "number out of range at line 1 column 13"},
      {R"({"port":null})", "invalid type: null, expected u16 at line 1 column 12"},
      {R"({"port":[1]})", "invalid type: sequence, expected u16 at line 1 column 8"},
      {R"({"port":-})", "invalid number at line 1 column 10"},
      {R"({"port":1.})", "invalid number at line 1 column 11"},
      {R"({"zoom":1e39})", "invalid value: floating point `1e39`, expected f32 at line 1 column 12"},
      {R"({"zoom":2})", ""},
      {R"({"zoom":"2"})", "invalid type: string \"2\", expected f32 at line 1 column 11"},
      {R"({"language":null})", "invalid type: null, expected a string at line 1 column 16"},
      {R"({"language":"a\u0000"})", ""},
      {"{\"language\":\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"({"language":"\ud800"})", "unexpected end of hex escape at line 1 column 20"},
      {R"({"language":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 19"},
      {R"({"language":"\u12"})", "invalid escape at line 1 column 19"},
      {R"({"language":"\u12)", "EOF while parsing a string at line 1 column 17"},
      {R"({"language":"abc)", "EOF while parsing a string at line 1 column 16"},
      {R"({"active":null})", ""},
      {R"({"hidden":null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"hidden":["a",1]})", "invalid type: integer `1`, expected a string at line 1 column 16"},
      {R"({"windows":{"a":{"x":1,"y":2,"width":3,"height":4},"a":[5,6,7,8]}})", ""},
      {R"({"windows":[]})", "invalid type: sequence, expected a map at line 1 column 11"},
      {R"({"windows":{"a":1}})", "invalid type: integer `1`, expected struct Rect at line 1 column 17"},
      // Enumerations.
      {R"({"color":"Dark"})",
       "unknown variant `Dark`, expected one of `dark`, `light`, `system`, `medium` at line 1 column 15"},
      {R"({"mode":"root"})", "unknown variant `root`, expected `admin` or `user` at line 1 column 14"},
      {R"({"color":{"light":null}})", ""},
      {R"({"color":{"light":true}})", "invalid type: boolean `true`, expected unit at line 1 column 22"},
      {R"({"color":{"light":nul}})", "expected ident at line 1 column 22"},
      {R"({"color":{}})", "expected value at line 1 column 11"},
      {R"({"color":{1:null}})", "key must be a string at line 1 column 11"},
      {R"({"color":{"light"}})", "expected `:` at line 1 column 18"},
      {R"({"color":{"light":null,"dark":null}})", "expected value at line 1 column 22"},
      {R"({"color":{"light":null)", "EOF while parsing an object at line 1 column 22"},
      {R"({"color":null})", "expected value at line 1 column 10"},
      {R"({"color":1})", "expected value at line 1 column 10"},
      {R"({"color":)", "EOF while parsing a value at line 1 column 9"},
      // Records and their array form.
      {R"({"inner":null})", "invalid type: null, expected struct Inner at line 1 column 13"},
      {R"({"inner":[false,"n",1]})", "trailing characters at line 1 column 21"},
      {R"({"inner":[false,"n",]})", "trailing comma at line 1 column 21"},
      {R"({"entries":[{"address":"a"}]})", "missing field `id` at line 1 column 27"},
      {R"({"entries":[{"id":"i"}  ]})", "missing field `address` at line 1 column 22"},
      {R"({"entries":[["i"]]})", "invalid length 1, expected struct Entry with 4 elements at line 1 column 17"},
      {R"({"entries":[[]]})", "invalid length 0, expected struct Entry with 4 elements at line 1 column 14"},
      {R"({"entries":[["i","a"]]})", ""},
      {R"({"entries":[{"id":"i","id":"j"}]})", "duplicate field `id` at line 1 column 26"},
      {"[1,\"light\",\"user\",\"en\",{},null,[],{},5555,1.0,[],1]", "trailing characters at line 1 column 50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_outcome(c.text), c.error) << c.text.substr(0, 80);
  }
}

TEST(JsonTextReader, NestingLimitCountsEveryLevelRead) {
  // 127 levels are read; the 128th bracket is refused where it stands.
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_TRUE(json::from_text<nlohmann::json>(nested(127)).ok());
  EXPECT_EQ(json::from_text<nlohmann::json>(nested(128)).error(),
            "recursion limit exceeded at line 1 column 128");
}

TEST(JsonTextReader, ValuesReadIntoTheRecord) {
  auto r = json::from_text<Sample>(R"({
    "version": 2, "color": {"medium": null}, "mode": "admin", "language": "fr\u00e9\ud83d\ude00",
    "inner": [false, "n"], "active": "p1",
    "entries": [["i", "a"], {"id": "j", "address": "b", "alias": null, "autoConnect": false}],
    "windows": {"s": [-1920, 0, 800, 600]}, "port": 0, "zoom": 0.91, "hidden": []
  })");
  ASSERT_TRUE(r.ok()) << r.error();
  const Sample& s = r.value();
  EXPECT_EQ(s.version, 2u);
  EXPECT_EQ(s.color, Color::Medium);
  EXPECT_EQ(s.mode, Mode::Admin);
  EXPECT_EQ(s.language, "fr\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(s.inner, (Inner{false, "n"}));
  EXPECT_EQ(s.active, "p1");
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0], (Entry{"i", "a", std::nullopt, true}));
  EXPECT_EQ(s.entries[1], (Entry{"j", "b", std::nullopt, false}));
  EXPECT_EQ(s.windows.at("s"), (Rect{-1920, 0, 800, 600}));
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.zoom, 0.91f);
  EXPECT_TRUE(s.hidden.empty());

  // Missing keys keep the record's own defaults; the array form stops early.
  auto d = json::from_text<Sample>(R"([7, "light"])");
  ASSERT_TRUE(d.ok()) << d.error();
  Sample expected;
  expected.version = 7;
  expected.color = Color::Light;
  EXPECT_EQ(d.value(), expected);
}

std::string value_outcome(const std::string& text) {
  auto r = json::from_value<Sample>(nlohmann::json::parse(text));
  return r.ok() ? std::string() : r.error();
}

TEST(JsonValueReader, ErrorTextsWithoutPlaces) {
  const TextCase cases[] = {
      {"{}", ""},
      {"[]", ""},
      {"null", "invalid type: null, expected struct Sample"},
      {R"({"version":1,"version":"x"})", "invalid type: string \"x\", expected u32"},
      // Members are taken in byte-wise key order: "color" before "version".
      {R"({"version":"x","color":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"color":"Dark"})", "unknown variant `Dark`, expected one of `dark`, `light`, `system`, `medium`"},
      {R"({"color":{}})", "invalid value: map, expected map with a single key"},
      {R"({"color":{"dark":null,"light":null}})", "invalid value: map, expected map with a single key"},
      {R"({"color":{"light":true}})", "invalid type: boolean `true`, expected unit"},
      {R"({"color":{"light":null}})", ""},
      {R"({"color":null})", "invalid type: null, expected string or map"},
      {R"({"port":70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16"},
      {R"({"port":5555.0})", "invalid type: floating point `5555.0`, expected u16"},
      {R"({"port":"5555"})", "invalid type: string \"5555\", expected u16"},
      {R"({"zoom":1e39})", "invalid value: floating point `1e39`, expected f32"},
      {R"({"inner":null})", "invalid type: null, expected struct Inner"},
      {R"({"inner":[true,null,3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"entries":[["i"]]})", "invalid length 1, expected struct Entry with 4 elements"},
      {R"({"entries":[{"address":"a"}]})", "missing field `id`"},
      {R"({"entries":[5]})", "invalid type: integer `5`, expected struct Entry"},
      {"[1,\"light\",\"user\",\"en\",{},null,[],{},5555,1.0,[],1]",
       "invalid length 12, expected fewer elements in array"},
      {R"({"Version":"x","unknown":[[[]]]})", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_outcome(c.text), c.error) << c.text;
  }
}

TEST(JsonWriter, CompactAndPrettyInMemberOrder) {
  Sample s;
  s.inner.note = "tab\there \"q\" \\ \x01 \xC3\xA9";
  s.entries.push_back(Entry{"i", "a", std::nullopt, true});
  s.windows["w"] = Rect{-1, 2, 3, 4};
  s.zoom = 0.1f;
  EXPECT_EQ(json::to_compact(s),
            R"({"version":1,"color":"dark","mode":"user","language":"en",)"
            R"("inner":{"flag":true,"note":"tab\there \"q\" \\ \u0001 )"
            "\xC3\xA9"
            R"("},"active":null,)"
            R"("entries":[{"id":"i","address":"a","alias":null,"autoConnect":true}],)"
            R"("windows":{"w":{"x":-1,"y":2,"width":3,"height":4}},"port":5555,"zoom":0.1,"hidden":["relay"]})");
  Sample empty;
  empty.hidden.clear();
  EXPECT_EQ(json::to_pretty(empty),
            "{\n"
            "  \"version\": 1,\n"
            "  \"color\": \"dark\",\n"
            "  \"mode\": \"user\",\n"
            "  \"language\": \"en\",\n"
            "  \"inner\": {\n"
            "    \"flag\": true,\n"
            "    \"note\": null\n"
            "  },\n"
            "  \"active\": null,\n"
            "  \"entries\": [],\n"
            "  \"windows\": {},\n"
            "  \"port\": 5555,\n"
            "  \"zoom\": 1.0,\n"
            "  \"hidden\": []\n"
            "}");
  for (const std::string& text : {json::to_compact(s), json::to_pretty(s)}) {
    auto back = json::from_text<Sample>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), s);
  }
}

TEST(JsonWriter, FloatsInShortestForm) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {{1.0f, "1.0"},    {0.5f, "0.5"},         {0.91f, "0.91"},     {0.1f, "0.1"},
                        {-2.0f, "-2.0"},  {0.0f, "0.0"},         {-0.0f, "-0.0"},     {1e20f, "1e20"},
                        {1e-7f, "1e-7"},  {1e-6f, "0.000001"},   {123456.0f, "123456.0"},
                        {3.4028235e38f, "3.4028235e38"},         {1.5e-10f, "1.5e-10"}};
  for (const auto& c : cases) {
    EXPECT_EQ(json::format_f32(c.value), c.text);
    EXPECT_EQ(std::stof(json::format_f32(c.value)), c.value);
  }
  json::Writer w;
  w.begin_array();
  w.f32(std::numeric_limits<float>::infinity());
  w.f32(std::numeric_limits<float>::quiet_NaN());
  w.end_array();
  EXPECT_EQ(w.text(), "[null,null]");
}

TEST(JsonTextReader, CapturedValueReportsTheOuterPlace) {
  json::TextReader outer(R"(  {"a": [1, 2]}  )");
  std::string_view span;
  ASSERT_TRUE(outer.capture_value(span));
  EXPECT_EQ(span, R"({"a": [1, 2]})");
  json::TextReader inner(span, outer.position());
  std::string s;
  EXPECT_FALSE(inner.read_string(s, "a string"));
  EXPECT_EQ(inner.error().text(), "invalid type: map, expected a string at line 1 column 15");
}

}  // namespace
}  // namespace velmaro
