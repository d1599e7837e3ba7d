/*
 * Checks that the configuration is read and written in one exact form, down to the wording and
 * position of each error. There are two readers: one works on text and reports line and column,
 * the other works on an already parsed JSON value and has no positions to give. Tables of small
 * inputs pin what each accepts, and further tests cover defaults for missing keys, unusual member
 * forms, and round trips through the compact and the indented writer. Tests that compare folder
 * paths first replace the user's home and configuration folders with fixed ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "support/paths.h"

namespace velmaro {
namespace {

// Fixed user folders, so the folder defaults are known texts.
class FixedFolders {
 public:
  // Both variables are saved before either is changed, or the destructor would restore the test's
  // own values. The two folder entries differ on purpose: one is an absolute path and the other
  // goes through $HOME, which must expand to the value set here.
  FixedFolders() {
    save("HOME");
    save("XDG_CONFIG_HOME");
    testing::write_file(dir_ / "user-dirs.dirs",
                        "XDG_PICTURES_DIR=\"/srv/velmaro-test/Pictures\"\n"
                        "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
    setenv("HOME", "/srv/velmaro-test", 1);
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  ~FixedFolders() {
    for (auto& [name, value] : saved_) {
      // A variable that was not set before is removed again, because an empty value is not the
      // same as an absent one.
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  // Copies the text at once, since the pointer from getenv may become invalid when setenv runs.
  void save(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  testing::TempDir dir_;
  // The names are kept as bare pointers, which is fine for the string literals passed to save but
  // not for temporary text.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Pairs an input with the exact message it must produce.
struct Case {
  std::string text;
  std::string error;  // empty: the text reads
};

// Turns a result into one text that can be compared directly with the error column of a table.
std::string read_outcome(const std::string& text) {
  auto r = app_config_from_json(text);
  return r.ok() ? std::string() : r.error();
}

// With 125 extra levels the depth is 127, which is still read and then fails on its type. With 126
// it is 128 and the limit stops it at column 150: 24 characters come before the inner brackets,
// and the last of the 126 is the 150th.
std::string nested_hosts(int extra_levels) {
  // The object and the host list are two levels; each bracket inside is one more.
  return R"({"savedTailscaleHosts":[)" + std::string(extra_levels, '[') + std::string(extra_levels, ']') + "]}";
}

TEST(AppConfigText, CaseTable) {
  // A configuration may also be an array with its members in a fixed order. This one holds 28
  // values, one more than there are members, and the surplus 0 sits at column 119, where the error
  // points.
  const std::string positional28 =
      R"([1,"dark","teal","en",{},{},{},[],null,[],{},[],null,{},{},{},{},false,false,true,[],5555,true,"user","","",["relay"],0])";
  // Cuts the final ",0]" and closes the array again, leaving exactly the 27 members.
  const std::string positional27 = positional28.substr(0, positional28.size() - 3) + "]";
  // The value of an unknown key is skipped without the depth limit and must not exhaust the stack,
  // even a million levels deep. The theme after it shows that reading goes on normally.
  const std::string deep_unknown =
      R"({"later":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + R"(,"theme":"light"})";
  // Lines and columns count from 1, and a wrong value is usually reported where it ends: in the
  // port case 70000 fills columns 24 to 28, so the message says 28. Keys match by exact case, so
  // "Theme" is an unknown key and its value is ignored. A repeated key is an error for the
  // configuration itself and for a saved device, but not for aliases or Tailscale hosts. An enum
  // value may also be written as an object with one null member.
  const Case cases[] = {
      {"{}", ""},
      {"[]", ""},
      {positional27, ""},
      {positional28, "trailing characters at line 1 column 119"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\n  \n", "EOF while parsing a value at line 3 column 0"},
      {"{\"version\":1,}", "trailing comma at line 1 column 14"},
      {"{}\n}", "trailing characters at line 2 column 1"},
      {"{\n  \"theme\": \"dark\",\n  \"theme\": \"dark\"\n}", "duplicate field `theme` at line 3 column 9"},
      {R"({"theme":"Dark"})",
       "unknown variant `Dark`, expected one of `dark`, `light`, `system`, `medium` at line 1 column 15"},
      {R"({"theme":{"light":null}})", ""},
      {R"({"theme":{"light":true}})", "invalid type: boolean `true`, expected unit at line 1 column 22"},
      {R"({"theme":null})", "expected value at line 1 column 10"},
      {R"({"theme":3})", "expected value at line 1 column 10"},
      {R"({"Theme":3,"Version":[]})", ""},
      {R"({"mode":"root"})", "unknown variant `root`, expected `admin` or `user` at line 1 column 14"},
      {R"({"accent":"teal","hwdec":"D3D11VA"})", ""},
      {R"({"engine":{"hwdec":"D3D11VA"}})",
       "unknown variant `D3D11VA`, expected one of `auto`, `disabled`, `d3d11va`, `vaapi`, `videotoolbox` at line 1 "
       "column 28"},
      {R"({"tailscaleBridgePort":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 28"},
      {R"({"tailscaleBridgePort":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 25"},
      {R"({"tailscaleBridgePort":5555.0})",
       "invalid type: floating point `5555.0`, expected u16 at line 1 column 29"},
      {R"({"tailscaleBridgePort":"5555"})", "invalid type: string \"5555\", expected u16 at line 1 column 29"},
      {R"({"tailscaleBridgePort":1e39})", "invalid type: floating point `1e39`, expected u16 at line 1 column 27"},
      {R"({"tailscaleBridgePort":0})", ""},
      {R"({"tailscaleBridgePort":65535})", ""},
      {R"({"language":null})", "invalid type: null, expected a string at line 1 column 16"},
      {R"({"engine":null})", "invalid type: null, expected struct EngineConfig at line 1 column 14"},
      {R"({"presets":null})", "invalid type: null, expected a sequence at line 1 column 15"},
      {R"({"presets":[5]})", "invalid type: integer `5`, expected struct Preset at line 1 column 13"},
      {"{\"presets\": [\n  {\"id\": \"p\"}\n]}", "missing field `name` at line 2 column 13"},
      {R"({"presets":[{"id":"p","name":"n","camera":{"zoom":1e39}}]})",
       "invalid value: floating point `1e39`, expected f32 at line 1 column 54"},
      {R"({"presets":[{"id":"p","name":"n","mode":"Mirror"}]})",
       "unknown variant `Mirror`, expected one of `mirror`, `camera`, `virtual` at line 1 column 48"},
      {R"({"keymaps":["x"]})", "invalid type: string \"x\", expected struct KeymapProfile at line 1 column 15"},
      // One unreadable profile makes the whole file unreadable.
      {R"({"keymaps":[{"id":"k","name":"K","bindings":[{"type":"tap","key":"A","x":0}]}]})",
       "missing field `y` at line 1 column 75"},
      {R"({"sessionBehavior":null})", "invalid type: null, expected struct SessionBehavior at line 1 column 23"},
      {R"({"sessionBehavior":[false,false,false,false,"automatic",false,false,false,false,false,false,"/v",1]})",
       "trailing characters at line 1 column 98"},
      {R"({"sessionBehavior":{"audioCodec":"OPUS"}})",
       "unknown variant `OPUS`, expected one of `automatic`, `opus`, `aac`, `flac`, `raw` at line 1 column 39"},
      {R"({"sessionBehavior":{"recordPath":null}})", "invalid type: null, expected a string at line 1 column 37"},
      {R"({"capture":["png","high",1,2]})", "trailing characters at line 1 column 28"},
      {R"({"capture":{"maxWidth":-1}})", "invalid value: integer `-1`, expected u32 at line 1 column 25"},
      {R"({"capture":{"maxWidth":1.5}})", "invalid type: floating point `1.5`, expected u32 at line 1 column 26"},
      {R"({"capture":{"maxWidth":4294967296}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 33"},
      {R"({"paths":{"screenshotDir":null}})", "invalid type: null, expected a string at line 1 column 30"},
      {R"({"savedDevices":[["only-id"]]})",
       "invalid length 1, expected struct SavedWirelessDevice with 6 elements at line 1 column 28"},
      {R"({"savedDevices":[{"alias":"x"}]})", "missing field `id` at line 1 column 30"},
      {R"({"savedDevices":[{"id":"a","address":"b","autoConnect":null}]})",
       "invalid type: null, expected a boolean at line 1 column 59"},
      {R"({"savedDevices":[{"id":"a","address":"b","address":"c"}]})",
       "duplicate field `address` at line 1 column 50"},
      {R"({"savedTailscaleHosts":[{"address":"a","address":"b"}]})", ""},
      {R"({"savedTailscaleHosts":[[]]})",
       "invalid length 1, expected struct SavedTailscaleHost with 2 elements at line 1 column 27"},
      {"{\"savedTailscaleHosts\":[\n  7\n]\n}",
       "invalid type: integer `7`, expected struct SavedTailscaleHost at line 3 column 1"},
      {R"({"windowPositions":{"s":{"x":1,"y":2,"width":3}}})", "missing field `height` at line 1 column 47"},
      {R"({"windowPositions":{"s":[1,2,3]}})",
       "invalid length 3, expected struct WindowGeometry with 4 elements at line 1 column 31"},
      {R"({"windowPositions":{"s":{"x":1,"y":2,"width":-1,"height":1}}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 47"},
      {R"({"windowPositions":{"s":"x"}})",
       "invalid type: string \"x\", expected struct WindowGeometry at line 1 column 27"},
      {R"({"aliases":{"s":null}})", "invalid type: null, expected a string at line 1 column 20"},
      {R"({"aliases":{"s":"a","s":"b"}})", ""},
      {R"({"unknown":[1,2,}]})", "expected value at line 1 column 17"},
      {nested_hosts(125), "invalid type: sequence, expected a string at line 1 column 275"},
      {nested_hosts(126), "recursion limit exceeded at line 1 column 150"},
      {deep_unknown, ""},
  };
  // The message shows at most 120 characters, as one of the inputs is two million brackets long.
  for (const auto& c : cases) {
    EXPECT_EQ(read_outcome(c.text), c.error) << c.text.substr(0, 120);
  }
}

// An empty object, an empty array and empty nested sections must all give the same defaults.
// FixedFolders has to exist before the first read, because the folder defaults come from the
// environment.
TEST(AppConfigText, KeyLevelDefaults) {
  FixedFolders folders;
  for (const char* text : {"{}", "[]", R"({"engine":{},"paths":[],"sessionBehavior":{},"group":[],"ui":{}})"}) {
    auto r = app_config_from_json(text);
    ASSERT_TRUE(r.ok()) << r.error();
    const AppConfig& c = r.value();
    EXPECT_EQ(c.version, 1u);
    EXPECT_EQ(c.theme, Theme::Dark);
    EXPECT_EQ(c.accent, AccentColor::Teal) << "a missing accent reads as teal, unlike a new configuration";
    EXPECT_EQ(c.language, "en");
    EXPECT_TRUE(c.presets.empty());
    EXPECT_TRUE(c.keymaps.empty());
    EXPECT_EQ(c.active_preset_id, std::nullopt);
    EXPECT_TRUE(c.engine.prefer_noconsole);
    EXPECT_EQ(c.paths.screenshot_dir, "/srv/velmaro-test/Pictures/Velmaro");
    EXPECT_EQ(c.paths.recording_dir, "/srv/velmaro-test/Videos/Velmaro");
    // The session recording folder is the plain videos folder, unlike the two paths above, which
    // end in a folder of the application.
    EXPECT_EQ(c.session_behavior.record_path, "/srv/velmaro-test/Videos");
    EXPECT_TRUE(c.session_behavior.stay_awake);
    EXPECT_TRUE(c.session_behavior.forward_audio);
    EXPECT_TRUE(c.session_behavior.show_side_toolbar);
    EXPECT_EQ(c.ui.workspace_style, "advance");
    EXPECT_TRUE(c.auto_enable_wifi_on_usb);
    EXPECT_EQ(c.tailscale_bridge_port, 5555);
    EXPECT_EQ(c.mode, AppMode::User);
    // A missing list of hidden items is not an empty list: it hides "relay".
    EXPECT_EQ(c.hidden_menu_items, std::vector<std::string>{"relay"});
  }
  // A new configuration is not the same as reading "{}": besides the accent, it has an active
  // preset, where the empty text has none.
  EXPECT_EQ(default_app_config().accent, AccentColor::Default);
  EXPECT_EQ(default_app_config().active_preset_id, "balanced-1080p");
}

// Mixes the forms a member can take, such as objects, arrays shorter than the member list and
// plain strings, and checks that the values arrive unaltered.
TEST(AppConfigText, MembersReadAsGiven) {
  auto r = app_config_from_json(R"({
    "version": 0, "theme": "system", "activePresetId": null, "activeKeymapId": "k",
    "capture": ["png"],
    "group": [["a", "b"], "a", true],
    "ui": {"showSerialsAndIp": true, "workspaceStyle": "simple", "lastView": null},
    "savedDevices": [["i", "10.0.0.5:5555"], {"id": "j", "address": "x", "alias": null}],
    "savedTailscaleHosts": ["100.64.0.1:5555", {"name": "lab", "address": "lab:5555"}],
    "windowPositions": {"s": {"x": -1920, "y": 0, "width": 1, "height": 2}},
    "aliases": {"": "empty key"}
  })");
  ASSERT_TRUE(r.ok()) << r.error();
  const AppConfig& c = r.value();
  // Version 0 is kept as it stands; reading does not raise it to the default of 1.
  EXPECT_EQ(c.version, 0u);
  EXPECT_EQ(c.theme, Theme::System);
  EXPECT_EQ(c.active_keymap_id, "k");
  // The array gives only the format, so quality and maximum width take their defaults.
  EXPECT_EQ(c.capture, (CaptureConfig{CaptureFormat::Png, CaptureQuality::Balanced, std::nullopt}));
  EXPECT_EQ(c.group, (GroupConfig{{"a", "b"}, "a", true}));
  EXPECT_FALSE(c.ui.show_serials_and_ips) << "a key missing its last letter is another key";
  EXPECT_EQ(c.ui.workspace_style, "simple");
  ASSERT_EQ(c.saved_devices.size(), 2u);
  // Two of the six elements are enough, because id and address are the required ones. The three
  // optional texts stay empty and automatic connection is on.
  EXPECT_EQ(c.saved_devices[0], (SavedWirelessDevice{"i", "10.0.0.5:5555", {}, {}, {}, true}));
  ASSERT_EQ(c.saved_tailscale_hosts.size(), 2u);
  // A plain string is read as a host with an address and no name, and it is written back as an
  // object below.
  EXPECT_EQ(c.saved_tailscale_hosts[0], (SavedTailscaleHost{std::nullopt, "100.64.0.1:5555"}));
  EXPECT_EQ(c.saved_tailscale_hosts[1], (SavedTailscaleHost{"lab", "lab:5555"}));
  // A window position may be negative, as on a monitor to the left of the main one; its width and
  // height may not.
  EXPECT_EQ(c.window_positions.at("s"), (WindowGeometry{-1920, 0, 1, 2}));
  EXPECT_EQ(c.aliases.at(""), "empty key");

  // Hosts: the name is left out when absent, never written as null.
  const std::string compact = app_config_to_json(c);
  EXPECT_NE(compact.find(R"("savedTailscaleHosts":[{"address":"100.64.0.1:5555"},{"name":"lab","address":"lab:5555"}])"),
            std::string::npos);
  // Saved devices follow the opposite rule to hosts: their absent members are written out as null.
  EXPECT_NE(compact.find(R"("savedDevices":[{"id":"i","address":"10.0.0.5:5555","alias":null,"hardwareSerial":null,)"
                         R"("lastConnectedAt":null,"autoConnect":true})"),
            std::string::npos);
}

void expect_same_config(const AppConfig& a, const AppConfig& b) { EXPECT_EQ(a, b); }

// The text becomes a JSON value first, so it must be valid JSON: a syntax error would throw from
// parse instead of coming back as a message.
std::string value_outcome(const std::string& text) {
  auto r = app_config_from_value(nlohmann::json::parse(text));
  return r.ok() ? std::string() : r.error();
}

// Many inputs repeat those of the text reader, to pin where the wording differs. The array of 28
// is now refused for its length instead of for trailing characters, and a theme of 3 is reported
// as a wrong type.
TEST(AppConfigValue, CaseTable) {
  const std::string positional28 =
      R"([1,"dark","teal","en",{},{},{},[],null,[],{},[],null,{},{},{},{},false,false,true,[],5555,true,"user","","",["relay"],0])";
  const Case cases[] = {
      {"{}", ""},
      {positional28, "invalid length 28, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct AppConfig"},
      {R"({"theme":3})", "invalid type: integer `3`, expected string or map"},
      {R"({"theme":{}})", "invalid value: map, expected map with a single key"},
      {R"({"theme":{"light":null}})", ""},
      {R"({"tailscaleBridgePort":70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"tailscaleBridgePort":-1})", "invalid value: integer `-1`, expected u16"},
      {R"({"tailscaleBridgePort":5555.0})", "invalid type: floating point `5555.0`, expected u16"},
      {R"({"tailscaleBridgePort":"5555"})", "invalid type: string \"5555\", expected u16"},
      // Byte-wise key order decides which fault is named: accent before version.
      {R"({"version":"1","accent":2})", "invalid type: integer `2`, expected string or map"},
      {R"({"savedTailscaleHosts":[7]})", "invalid type: integer `7`, expected struct SavedTailscaleHost"},
      {R"({"sessionBehavior":"x"})", "invalid type: string \"x\", expected struct SessionBehavior"},
      {R"({"savedDevices":[{"address":"a"}]})", "missing field `id`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_outcome(c.text), c.error) << c.text;
  }
}

TEST(AppConfigWriters, GoldenDefaultFileAndRoundTrips) {
  // The golden file contains folder paths, so the comparison needs the fixed folders in place
  // before the defaults are built.
  FixedFolders folders;
  const AppConfig config = default_app_config();
  const std::string pretty = app_config_to_pretty_json(config);
  EXPECT_EQ(pretty, testing::read_file(testing::source_dir() / "tests/config/golden/default_config.json"));

  const std::string compact = app_config_to_json(config);
  std::string squeezed;
  bool in_string = false;
  // Removes spaces and line ends outside strings, so {"a": "b c"} becomes {"a":"b c"}. A quote
  // after a backslash does not end a string, so this works as long as no string in the defaults
  // ends with a backslash.
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    char ch = pretty[i];
    if (ch == '"' && (i == 0 || pretty[i - 1] != '\\')) in_string = !in_string;
    if (in_string || (ch != ' ' && ch != '\n')) squeezed.push_back(ch);
  }
  EXPECT_EQ(compact, squeezed) << "the two writers differ only in white space";
  EXPECT_EQ(compact.rfind(R"({"version":1,"theme":"dark","accent":"default","language":"en","engine":)", 0), 0u);

  // Each text goes through both readers, which makes four round trips that must all give back the
  // same configuration.
  for (const std::string& text : {pretty, compact}) {
    auto back = app_config_from_json(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), config);
    auto value = app_config_from_value(nlohmann::json::parse(text));
    ASSERT_TRUE(value.ok()) << value.error();
    expect_same_config(value.value(), config);
  }
}

// Uses values that differ from the defaults, so a member that a writer drops comes back as its
// default and fails the comparison. Several are empty or zero on purpose, since those are easily
// confused with absent ones.
TEST(AppConfigWriters, EveryMemberRoundTrips) {
  AppConfig c = default_app_config();
  c.theme = Theme::Medium;
  c.accent = AccentColor::Emerald;
  // A tab, a quote, a backslash and a control character all need escaping in JSON.
  c.language = "zh\t\"\\\x1f";
  c.engine = EngineConfig{"", "/opt/scrcpy", HwDecoder::Vaapi, RendererKind::Software, Verbosity::Verbose, false,
                          true};
  // A maximum width of 0 must not come back as no maximum.
  c.capture.max_width = 0;
  c.saved_devices.push_back(SavedWirelessDevice{"i", "a:1", "Pixel", "HW", "2026-01-01T00:00:00+00:00", false});
  c.aliases["emulator-5554"] = "Emu";
  c.active_keymap_id = "example-fps";
  // The repeated serial must survive, and an empty master is not the same as no master.
  c.group = GroupConfig{{"s1", "s1"}, "", true};
  c.ui = UiConfig{true, "relay", "", true};
  c.session_behavior.audio_codec = SessionAudioCodec::Flac;
  // Stays empty here: the readers keep an empty folder as it is, while the command that sets the
  // session behaviour replaces a blank one.
  c.session_behavior.record_path = "";
  c.window_positions["s"] = WindowGeometry{-5, -6, 7, 8};
  c.saved_tailscale_hosts = {SavedTailscaleHost{std::nullopt, ""}, SavedTailscaleHost{"n", "h:5555"}};
  c.tailscale_bridge_port = 0;
  c.mode = AppMode::Admin;
  c.admin_password_hash = std::string(64, 'a');
  c.admin_password_salt = std::string(32, 'b');
  // The empty list must really be written, because leaving the key out would bring "relay" back on
  // the next read.
  c.hidden_menu_items.clear();
  for (const std::string& text : {app_config_to_json(c), app_config_to_pretty_json(c)}) {
    auto back = app_config_from_json(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), c);
    auto value = app_config_from_value(nlohmann::json::parse(text));
    ASSERT_TRUE(value.ok()) << value.error();
    expect_same_config(value.value(), c);
  }
  // ordered_json keeps the keys in the order they were written, whereas the plain json type would
  // sort them and hide a change of order.
  const auto top = nlohmann::ordered_json::parse(app_config_to_json(c));
  // The same 27 members as in the array form, so a new member changes this count and that form
  // together.
  ASSERT_EQ(top.size(), 27u);
  EXPECT_EQ(top.begin().key(), "version");
  EXPECT_EQ((--top.end()).key(), "hiddenMenuItems");
}

}  // namespace
}  // namespace velmaro
