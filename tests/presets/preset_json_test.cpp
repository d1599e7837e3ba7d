/*
 * Checks two readers of presets, one working on JSON text and one on a parsed nlohmann value, and
 * the JSON that presets are written as. Each row of a case table goes through the text reader and,
 * if the parser can take it, through the value reader. The outcome is compared with a base preset
 * changed by the row or with an exact error message. A row carries a second expectation where the
 * readers differ. The remaining tests cover the written forms, escaping, error positions and
 * lists.
 */
#include "presets/preset_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <variant>

namespace velmaro {
namespace {

// What one reader made of one input: the preset, or its message.
using Outcome = std::variant<Preset, std::string>;

// Turns a result into one variant, so that a preset or a message can be held and compared in the
// same way. The parameter is taken by value so that the preset can be moved out of it.
Outcome outcome_of(json::Parsed<Preset> result) {
  if (result) return std::move(result).value();
  return result.error();
}

Outcome read_text(std::string_view text) { return outcome_of(preset_from_json_text(text)); }

// The parser throws on malformed text, so this must be called with valid JSON. An nlohmann object
// holds one member per name, sorted by key, so the value reader sees neither repeated keys nor
// document order. With "name":"Q" and then "name":"P" it reads P, where the text reader reports a
// duplicate. With a bad "name" before a bad "id", it reports the id first.
Outcome read_value(std::string_view text) {
  return outcome_of(preset_from_value(nlohmann::json::parse(text)));
}

// What a row expects: a change applied to the preset that only an id and a
// name give, or an error message (for the text reader without its position).
struct Expect {
  // Empty when error is set; check looks at the error first and returns, so it does not call an
  // empty function.
  std::function<void(Preset&)> edit;
  std::optional<std::string> error;
};

// Without an argument the edit does nothing, and the row expects exactly the base preset.
Expect reads(std::function<void(Preset&)> edit = [](Preset&) {}) { return {std::move(edit), std::nullopt}; }
Expect fails(std::string message) { return {nullptr, std::move(message)}; }

// One input with its expected outcome. When value is empty, the text expectation holds for both
// readers.
struct Case {
  const char* what;
  std::string json;
  Expect text;
  std::optional<Expect> value;  // when the value reader differs
};

// {"id":"p","name":"P", MEMBERS}
std::string with(std::string_view members) { return std::string(R"({"id":"p","name":"P",)") + std::string(members) + "}"; }

// The starting point for every successful row. It has maxFps 60, stayAwake true and a camera size
// of 1920x1080 at 30 fps, which is what a missing group gives. Rows that test another member of
// those groups often repeat these values in their JSON, so that the tested member is the one
// difference.
Preset base() { return preset_with_group_defaults("p", "P"); }

// These lists are part of the expected messages, so both the spelling and the order of the
// variants matter: adding or moving a variant in the readers means changing the list here.
const std::string kModes = "one of `mirror`, `camera`, `virtual`";
const std::string kResolutions = "one of `native`, `1080p`, `720p`, `480p`";
const std::string kSources =
    "one of `output`, `playback`, `mic`, `mic-unprocessed`, `mic-camcorder`, `mic-voice-recognition`, "
    "`mic-voice-communication`, `voice-call`, `voice-call-uplink`, `voice-call-downlink`, `voice-performance`";
const std::string kFits = "one of `letterbox`, `stretched`, `unscaled`";
const std::string kGamepads = "one of `disabled`, `uhid`, `aoa`";
const std::string kFacings = "one of `any`, `front`, `back`, `external`";
const std::string kFormats = "one of `mp4`, `mkv`, `m4a`, `mka`, `opus`, `aac`, `flac`, `wav`";

// The optional last member of a row is the expectation for the value reader. Arrays with too many
// elements need it: the text reader stops at the surplus element with "trailing characters", while
// the value reader knows the size and reports it. A video array of 7 elements, for example, gives
// "invalid length 7" there.
std::vector<Case> cases() {
  // In array form the position decides the member: id, name, mode, seven groups, extraArgs and
  // last updatedAt. This one stops before updatedAt, which may be absent.
  const std::string eleven =
      R"(["p","P","mirror",{},{},{},{},{},{},{},["--a"]])";
  // All 12 positions are filled, with null for updatedAt, and the 5 is one element too many.
  const std::string twelve_plus_one =
      R"(["p","P","mirror",{},{},{},{},{},{},{},[],null,5])";
  // An enum can be given as a string or as an object with one member whose value is null:
  // {"camera":null} reads as Camera, while {"camera":1} fails because nothing but null is allowed
  // there. For a number, an empty object or two members the text reader just says "expected
  // value", and the value reader names what it found.
  return {
      // The record itself.
      {"only id and name give every group default", R"({"id":"p","name":"P"})", reads()},
      {"id missing", R"({"name":"P"})", fails("missing field `id`")},
      {"id and name missing names id", R"({})", fails("missing field `id`")},
      {"name missing", R"({"id":"p"})", fails("missing field `name`")},
      {"id as a number", R"({"id":5,"name":"P"})", fails("invalid type: integer `5`, expected a string")},
      {"a string is no preset", R"("abc")", fails(R"(invalid type: string "abc", expected struct Preset)")},
      {"null is no preset", "null", fails("invalid type: null, expected struct Preset")},
      {"mode in capitals", with(R"("mode":"Mirror")"), fails("unknown variant `Mirror`, expected " + kModes)},
      {"mode as a one-member object", with(R"("mode":{"camera":null})"),
       reads([](Preset& p) { p.mode = PresetMode::Camera; })},
      {"mode object with a value", with(R"("mode":{"camera":1})"),
       fails("invalid type: integer `1`, expected unit")},
      {"mode as a number", with(R"("mode":5)"), fails("expected value"),
       fails("invalid type: integer `5`, expected string or map")},
      {"mode as an empty object", with(R"("mode":{})"), fails("expected value"),
       fails("invalid value: map, expected map with a single key")},
      {"mode object with two members", with(R"("mode":{"camera":null,"mirror":null})"), fails("expected value"),
       fails("invalid value: map, expected map with a single key")},
      {"array of 11 elements: groups at their field defaults", eleven, reads([](Preset& p) {
         // A group that is present but empty starts from the defaults of its own fields, not from
         // those of a missing group. So maxFps goes from 60 to absent, stayAwake from true to
         // false, and the camera loses its size and fps.
         p.video.max_fps.reset();
         p.window.stay_awake = false;
         p.camera.size.reset();
         p.camera.fps.reset();
         p.extra_args = {"--a"};
       })},
      {"array of 1 element", R"(["p"])", fails("invalid length 1, expected struct Preset with 12 elements")},
      {"empty array", "[]", fails("invalid length 0, expected struct Preset with 12 elements")},
      {"array of 13 elements", twelve_plus_one, fails("trailing characters"),
       fails("invalid length 13, expected fewer elements in array")},
      {"array with a trailing comma", R"(["p","P",])", fails("trailing comma")},
      {"extraArgs null", with(R"("extraArgs":null)"), fails("invalid type: null, expected a sequence")},
      {"extraArgs holding a number", with(R"("extraArgs":["a",1])"),
       fails("invalid type: integer `1`, expected a string")},
      {"updatedAt null is absent", with(R"("updatedAt":null)"), reads()},
      {"updatedAt kept", with(R"("updatedAt":"2026-01-02T03:04:05+00:00")"),
       reads([](Preset& p) { p.updated_at = "2026-01-02T03:04:05+00:00"; })},
      {"video null", with(R"("video":null)"), fails("invalid type: null, expected struct VideoConfig")},
      {"unknown key with any value", with(R"("notes":{"a":[1,{"b":null}]},"notes":7)"), reads()},
      {"known key twice", R"({"id":"p","name":"Q","name":"P"})", fails("duplicate field `name`"), reads()},
      {"first fault: document order or key order", R"({"name":5,"id":true})",
       fails("invalid type: integer `5`, expected a string"),
       fails("invalid type: boolean `true`, expected a string")},
      {"id and name untrimmed", R"({"id":" p ","name":"\tP"})", reads([](Preset& p) {
         // Reading does not trim. The \t in the raw string reaches the reader as a JSON escape of
         // two characters and becomes a real tab in the preset.
         p.id = " p ";
         p.name = "\tP";
       })},

      // Video and audio.
      {"empty video object", with(R"("video":{})"), reads([](Preset& p) { p.video.max_fps.reset(); })},
      {"maxFps null is absent", with(R"("video":{"maxFps":null})"), reads([](Preset& p) { p.video.max_fps.reset(); })},
      {"maxFps 0 is present", with(R"("video":{"maxFps":0})"), reads([](Preset& p) { p.video.max_fps = 0; })},
      {"bitrate 0", with(R"("video":{"maxFps":60,"bitrateMbps":0})"),
       reads([](Preset& p) { p.video.bitrate_mbps = 0; })},
      {"bitrate at the top of u32", with(R"("video":{"maxFps":60,"bitrateMbps":4294967295})"),
       reads([](Preset& p) { p.video.bitrate_mbps = 4294967295u; })},
      {"bitrate above u32", with(R"("video":{"bitrateMbps":4294967296})"),
       fails("invalid value: integer `4294967296`, expected u32")},
      {"bitrate negative", with(R"("video":{"bitrateMbps":-1})"), fails("invalid value: integer `-1`, expected u32")},
      {"bitrate 8.0", with(R"("video":{"bitrateMbps":8.0})"), fails("invalid type: floating point `8.0`, expected u32")},
      {"bitrate 8.5", with(R"("video":{"bitrateMbps":8.5})"), fails("invalid type: floating point `8.5`, expected u32")},
      {"bitrate null", with(R"("video":{"bitrateMbps":null})"), fails("invalid type: null, expected u32")},
      {"maxFps as a string", with(R"("video":{"maxFps":"60"})"), fails(R"(invalid type: string "60", expected u32)")},
      {"resolution with a capital P", with(R"("video":{"resolution":"1080P"})"),
       fails("unknown variant `1080P`, expected " + kResolutions)},
      {"video codec as a one-member object", with(R"("video":{"maxFps":60,"codec":{"h265":null}})"),
       reads([](Preset& p) { p.video.codec = VideoCodec::H265; })},
      {"video codec object with true", with(R"("video":{"codec":{"h265":true}})"),
       fails("invalid type: boolean `true`, expected unit")},
      {"video in array form", with(R"("video":["720p",30])"), reads([](Preset& p) {
         // Elements fill the fields in order, so "720p" is the resolution and 30 is maxFps. Fields
         // past the end of the array take their defaults, so a short array is no error here.
         p.video.resolution = VideoResolution::P720;
         p.video.max_fps = 30;
       })},
      {"video array of 7 elements", with(R"("video":["720p",30,8,"h264",false,false,true])"),
       fails("trailing characters"), fails("invalid length 7, expected fewer elements in array")},
      {"bitrate under another key is ignored", with(R"("video":{"maxFps":60,"bitrate":20})"), reads()},
      {"noVideo keeps the other values", with(R"("video":{"maxFps":60,"resolution":"480p","noVideo":true})"),
       reads([](Preset& p) {
         // Turning video off does not reset the resolution: the reader stores both as given and
         // does not weigh one member against another.
         p.video.resolution = VideoResolution::P480;
         p.video.no_video = true;
       })},
      {"video as a string", with(R"("video":"hd")"), fails(R"(invalid type: string "hd", expected struct VideoConfig)")},
      {"empty audio object", with(R"("audio":{})"), reads()},
      {"audio null", with(R"("audio":null)"), fails("invalid type: null, expected struct AudioConfig")},
      {"audio source with hyphens", with(R"("audio":{"source":"mic-voice-communication"})"),
       reads([](Preset& p) { p.audio.source = AudioSource::MicVoiceCommunication; })},
      {"audio source with underscores", with(R"("audio":{"source":"mic_voice_communication"})"),
       fails("unknown variant `mic_voice_communication`, expected " + kSources)},
      {"audio enabled as a string", with(R"("audio":{"enabled":"true"})"),
       fails(R"(invalid type: string "true", expected a boolean)")},
      {"audio codec raw, disabled", with(R"("audio":{"enabled":false,"codec":"raw"})"), reads([](Preset& p) {
         // The codec is kept although audio is disabled, for the same reason as with noVideo.
         p.audio.enabled = false;
         p.audio.codec = AudioCodec::Raw;
       })},
      {"audio array of 5 elements", with(R"("audio":[true,"opus","output",false,1])"), fails("trailing characters"),
       fails("invalid length 5, expected fewer elements in array")},

      // Window and input.
      {"empty window object", with(R"("window":{})"), reads([](Preset& p) { p.window.stay_awake = false; })},
      {"window array of one false", with(R"("window":[false])"), reads([](Preset& p) { p.window.stay_awake = false; })},
      {"empty background colour kept", with(R"("window":{"stayAwake":true,"backgroundColor":""})"),
       reads([](Preset& p) { p.window.background_color = ""; })},
      {"colour name kept", with(R"("window":{"stayAwake":true,"backgroundColor":"dark red"})"),
       reads([](Preset& p) { p.window.background_color = "dark red"; })},
      {"background colour null", with(R"("window":{"backgroundColor":null})"),
       fails("invalid type: null, expected a string")},
      {"renderFit with a capital L", with(R"("window":{"renderFit":"Letterbox"})"),
       fails("unknown variant `Letterbox`, expected " + kFits)},
      {"window flag as a number", with(R"("window":{"fullscreen":1})"),
       fails("invalid type: integer `1`, expected a boolean")},
      {"window null", with(R"("window":null)"), fails("invalid type: null, expected struct WindowConfig")},
      {"window array of 11 elements",
       with(R"("window":[false,false,false,false,false,false,false,false,"#000","letterbox",1])"),
       fails("trailing characters"), fails("invalid length 11, expected fewer elements in array")},
      {"empty input object", with(R"("input":{})"), reads()},
      {"gamepad sdk", with(R"("input":{"gamepad":"sdk"})"), fails("unknown variant `sdk`, expected " + kGamepads)},
      {"keyboard sdk", with(R"("input":{"keyboard":"sdk"})"), reads()},
      {"keyboard as a one-member object", with(R"("input":{"keyboard":{"uhid":null}})"),
       reads([](Preset& p) { p.input.keyboard = KeyboardMouseMode::Uhid; })},
      {"mouse unknown", with(R"("input":{"mouse":"hid"})"),
       fails("unknown variant `hid`, expected one of `disabled`, `sdk`, `uhid`, `aoa`")},
      {"shortcutMod null", with(R"("input":{"shortcutMod":null})"), reads()},
      {"shortcutMod empty", with(R"("input":{"shortcutMod":""})"), reads([](Preset& p) { p.input.shortcut_mod = ""; })},
      {"shortcutMod a number", with(R"("input":{"shortcutMod":5})"),
       fails("invalid type: integer `5`, expected a string")},
      {"otg kept with keyboard sdk", with(R"("input":{"otg":true,"keyboard":"sdk","pureHid":false})"),
       reads([](Preset& p) { p.input.otg = true; })},
      {"input array of one mode", with(R"("input":["uhid"])"),
       reads([](Preset& p) { p.input.keyboard = KeyboardMouseMode::Uhid; })},
      {"input array of 11 elements",
       with(R"("input":["sdk","sdk","disabled",false,false,false,false,false,false,null,1])"),
       fails("trailing characters"), fails("invalid length 11, expected fewer elements in array")},
      {"input as a boolean", with(R"("input":true)"), fails("invalid type: boolean `true`, expected struct InputConfig")},

      // Camera and virtual display.
      {"empty camera object", with(R"("camera":{})"), reads([](Preset& p) {
         p.camera.size.reset();
         p.camera.fps.reset();
       })},
      {"empty camera array", with(R"("camera":[])"), reads([](Preset& p) {
         // An empty array reads like an empty object, because no camera field is required. The
         // preset itself differs: "[]" fails with length 0, since id and name must be there.
         p.camera.size.reset();
         p.camera.fps.reset();
       })},
      {"camera with only an id keeps facing back", with(R"("camera":{"cameraId":"2"})"), reads([](Preset& p) {
         // Replacing the whole group first clears the size and fps that the base holds. The object
         // names just an id, so both are absent, and facing falls back to back.
         p.camera = CameraConfig{};
         p.camera.camera_id = "2";
       })},
      {"facing with a capital B", with(R"("camera":{"facing":"Back"})"),
       fails("unknown variant `Back`, expected " + kFacings)},
      {"facing as a one-member object", with(R"("camera":{"size":"1920x1080","fps":30,"facing":{"front":null}})"),
       reads([](Preset& p) { p.camera.facing = CameraFacing::Front; })},
      {"facing object with true", with(R"("camera":{"facing":{"front":true}})"),
       fails("invalid type: boolean `true`, expected unit")},
      {"zoom 2", with(R"("camera":{"size":"1920x1080","fps":30,"zoom":2})"),
       reads([](Preset& p) { p.camera.zoom = 2.0f; })},
      {"zoom negative", with(R"("camera":{"size":"1920x1080","fps":30,"zoom":-1.5})"),
       reads([](Preset& p) { p.camera.zoom = -1.5f; })},
      {"zoom 0", with(R"("camera":{"size":"1920x1080","fps":30,"zoom":0})"),
       reads([](Preset& p) { p.camera.zoom = 0.0f; })},
      {"zoom null", with(R"("camera":{"zoom":null})"), fails("invalid type: null, expected f32")},
      {"zoom a string", with(R"("camera":{"zoom":"2"})"), fails(R"(invalid type: string "2", expected f32)")},
      {"zoom beyond f32", with(R"("camera":{"zoom":1e39})"), fails("invalid value: floating point `1e39`, expected f32")},
      {"zoom negative beyond f32", with(R"("camera":{"zoom":-1e39})"),
       fails("invalid value: floating point `-1e39`, expected f32")},
      {"fps 0 kept", with(R"("camera":{"size":"1920x1080","fps":0})"), reads([](Preset& p) { p.camera.fps = 0; })},
      {"fps above u32", with(R"("camera":{"fps":4294967296})"),
       fails("invalid value: integer `4294967296`, expected u32")},
      {"fps negative", with(R"("camera":{"fps":-1})"), fails("invalid value: integer `-1`, expected u32")},
      {"fps with a fraction", with(R"("camera":{"fps":30.5})"), fails("invalid type: floating point `30.5`, expected u32")},
      {"fps null is absent", with(R"("camera":{"size":"1920x1080","fps":null})"),
       reads([](Preset& p) { p.camera.fps.reset(); })},
      {"odd size and blank camera id kept", with(R"("camera":{"size":"big","fps":30,"cameraId":" "})"),
       reads([](Preset& p) {
         // The reader checks the type of a value, not whether it makes sense: "big" is a string
         // and so a readable size. Likewise a zoom of 0 or -1.5 and an fps of 0 are read. An fps
         // of -1 or 30.5 fails because it is no u32, and a zoom of 1e39 because it is beyond f32.
         p.camera.size = "big";
         p.camera.camera_id = " ";
       })},
      {"camera array of 8 elements", with(R"("camera":["1","front","640x480",15,true,true,1.5,"4:3"])"),
       reads([](Preset& p) {
         // All eight elements are set, in the order in which the camera members are written out.
         // Nearly every one differs from its default, so a swapped or skipped position would show.
         p.camera = {"1", CameraFacing::Front, "640x480", 15u, true, true, 1.5f, "4:3"};
       })},
      {"camera array of 9 elements", with(R"("camera":[null,"back",null,null,false,false,1.0,null,1])"),
       fails("trailing characters"), fails("invalid length 9, expected fewer elements in array")},
      {"camera null", with(R"("camera":null)"), fails("invalid type: null, expected struct CameraConfig")},
      {"unknown key inside camera", with(R"("camera":{"size":"1920x1080","fps":30,"mode":"x"})"), reads()},
      {"known key twice inside camera", with(R"("camera":{"size":"1920x1080","fps":30,"torch":true,"torch":false})"),
       fails("duplicate field `torch`"), reads()},
      {"empty virtual display object", with(R"("virtualDisplay":{})"), reads()},
      {"virtual display array of width and height", with(R"("virtualDisplay":[1920,1080])"), reads([](Preset& p) {
         // The two numbers fill width and height, and the fields after them keep their defaults.
         p.virtual_display.width = 1920;
         p.virtual_display.height = 1080;
       })},
      {"destroyContent null", with(R"("virtualDisplay":{"destroyContent":null})"),
       fails("invalid type: null, expected a boolean")},
      {"virtual display null", with(R"("virtualDisplay":null)"),
       fails("invalid type: null, expected struct VirtualDisplayConfig")},
      {"dpi with a fraction", with(R"("virtualDisplay":{"dpi":30.5})"),
       fails("invalid type: floating point `30.5`, expected u32")},
      {"virtual display array of 8 elements", with(R"("virtualDisplay":[1,2,3,"a",true,false,false,1])"),
       fails("trailing characters"), fails("invalid length 8, expected fewer elements in array")},

      // Recording.
      {"empty recording object", with(R"("recording":{})"), reads()},
      {"empty recording array", with(R"("recording":[])"), reads()},
      {"recording array of one true", with(R"("recording":[true])"), reads([](Preset& p) { p.recording.enabled = true; })},
      {"recording array of 6 elements", with(R"("recording":[true,"mp4",null,null,null,1])"),
       fails("trailing characters"), fails("invalid length 6, expected fewer elements in array")},
      {"format in capitals", with(R"("recording":{"format":"MP4"})"),
       fails("unknown variant `MP4`, expected " + kFormats)},
      {"format as a one-member object", with(R"("recording":{"format":{"wav":null}})"),
       reads([](Preset& p) { p.recording.format = RecordingFormat::Wav; })},
      {"recording enabled null", with(R"("recording":{"enabled":null})"), fails("invalid type: null, expected a boolean")},
      {"recording directory a number", with(R"("recording":{"directory":3})"),
       fails("invalid type: integer `3`, expected a string")},
      {"disabled recording keeps its path", with(R"("recording":{"enabled":false,"path":" /tmp/x "})"),
       reads([](Preset& p) { p.recording.path = " /tmp/x "; })},
      {"recording null", with(R"("recording":null)"), fails("invalid type: null, expected struct RecordingConfig")},
      {"recording as a string", with(R"("recording":"on")"),
       fails(R"(invalid type: string "on", expected struct RecordingConfig)")},
  };
}

// The text reader's message without its position, which every text message carries.
std::string without_position(const std::string& message) {
  static const std::regex suffix(" at line [0-9]+ column [0-9]+$");
  // A text message without a position would pass through the replacement unchanged, so its absence
  // is made a failure of its own.
  EXPECT_TRUE(std::regex_search(message, suffix)) << message;
  return std::regex_replace(message, suffix, "");
}

// Compares one outcome with one expectation; text tells whether the message carries a position
// that must be cut first. The ASSERT macros return from this function alone, so after a failure
// the caller still goes on to the other reader and the next rows.
void check(const Outcome& got, const Expect& expect, bool text) {
  if (expect.error) {
    ASSERT_TRUE(std::holds_alternative<std::string>(got)) << "read although " << *expect.error << " was expected";
    const std::string& message = std::get<std::string>(got);
    EXPECT_EQ(text ? without_position(message) : message, *expect.error);
    return;
  }
  // The message after << is evaluated when the assertion fails, which is when the variant holds
  // the string.
  ASSERT_TRUE(std::holds_alternative<Preset>(got)) << std::get<std::string>(got);
  // A fresh base for each check keeps the edit of one row out of the next.
  Preset want = base();
  expect.edit(want);
  // The whole presets are compared, so a field that the row does not mention must still have its
  // base value. A mismatch prints the preset that was read as JSON.
  EXPECT_EQ(std::get<Preset>(got), want) << preset_to_json_string(std::get<Preset>(got));
}

TEST(PresetJsonTest, BothReadersAgreeWithTheCaseTable) {
  for (const Case& c : cases()) {
    // Adds the row's label and its JSON to each failure reported below, including those inside
    // check.
    SCOPED_TRACE(std::string(c.what) + ": " + c.json);
    {
      // The inner block ends this trace before the value reader runs; otherwise its failures would
      // carry both labels.
      SCOPED_TRACE("text reader");
      check(read_text(c.json), c.text, true);
    }
    // The row with the trailing comma is for the text reader alone, because the nlohmann parser
    // would throw on it. This is a plain search for the two characters, so a new row with ",]"
    // anywhere, even inside a string, would skip the value reader too.
    if (c.json.find(",]") != std::string::npos) continue;  // not parseable into a value
    SCOPED_TRACE("value reader");
    check(read_value(c.json), c.value.value_or(c.text), false);
  }
}

TEST(PresetJsonTest, BuiltInPresetWritesTheGoldenCompactLine) {
  // The whole line is compared, which fixes the order of the members and the lack of spaces.
  // Absent values are written as null and not left out, and a whole zoom is written as 1.0, not 1.
  EXPECT_EQ(preset_to_json_string(default_preset()),
            R"({"id":"balanced-1080p","name":"Balanced 1080p","mode":"mirror",)"
            R"("video":{"resolution":"1080p","maxFps":60,"bitrateMbps":8,"codec":"h264",)"
            R"("ignoreEncoderConstraints":false,"noVideo":false},)"
            R"("audio":{"enabled":true,"codec":"opus","source":"output","noAudioPlayback":false},)"
            R"("window":{"turnScreenOff":false,"stayAwake":true,"keepActive":false,"alwaysOnTop":false,)"
            R"("borderless":false,"noAspectRatioLock":false,"fullscreen":false,"noWindow":false,)"
            R"("backgroundColor":"#101418","renderFit":"letterbox"},)"
            R"("input":{"keyboard":"sdk","mouse":"sdk","gamepad":"disabled","otg":false,"pureHid":false,)"
            R"("noControl":false,"noClipboardAutosync":false,"preferText":false,"rawKeyEvents":false,)"
            R"("shortcutMod":null},)"
            R"("camera":{"cameraId":null,"facing":"back","size":"1920x1080","fps":30,"highSpeed":false,)"
            R"("torch":false,"zoom":1.0,"aspectRatio":null},)"
            R"("virtualDisplay":{"width":null,"height":null,"dpi":null,"startApp":null,"destroyContent":true,)"
            R"("flexDisplay":false,"noSystemDecorations":false},)"
            R"("recording":{"enabled":false,"format":"mp4","directory":null,"filename":null,"path":null},)"
            R"("extraArgs":[],"updatedAt":null})");
}

TEST(PresetJsonTest, IndentedFormPutsEveryMemberOnItsOwnLine) {
  Preset preset = default_preset();
  // An element is needed to see how a filled array is broken over lines; the last check below
  // shows that an empty one stays on one line as [].
  preset.extra_args = {"--a"};
  const std::string pretty = preset_to_pretty_json_string(preset);
  EXPECT_THAT(pretty, ::testing::StartsWith("{\n  \"id\": \"balanced-1080p\",\n  \"name\": \"Balanced 1080p\",\n"));
  EXPECT_THAT(pretty, ::testing::HasSubstr("\n  \"video\": {\n    \"resolution\": \"1080p\",\n    \"maxFps\": 60,\n"));
  EXPECT_THAT(pretty, ::testing::HasSubstr("\n    \"zoom\": 1.0,\n"));
  // The text ends with the closing brace, with no newline after it.
  EXPECT_THAT(pretty, ::testing::EndsWith("\n  \"extraArgs\": [\n    \"--a\"\n  ],\n  \"updatedAt\": null\n}"));
  EXPECT_THAT(preset_to_pretty_json_string(default_preset()), ::testing::HasSubstr("\n  \"extraArgs\": [],\n"));
}

TEST(PresetJsonTest, TextsAreWrittenEscapedAndOtherwiseAsGiven) {
  Preset preset = default_preset();
  // Holds a quote, a backslash, a newline and a control character, which JSON requires to be
  // escaped, followed by two non-ASCII characters as UTF-8 bytes.
  preset.name = "a\"b\\c\nd\x01 \xc3\xa9\xe3\x80\x80";
  EXPECT_THAT(preset_to_json_string(preset), ::testing::HasSubstr(R"("name":"a\"b\\c\nd\u0001 )"
                                                                  "\xc3\xa9\xe3\x80\x80\""));
}

TEST(PresetJsonTest, TextReaderPlacesItsErrors) {
  // Lines and columns count from 1. On the third line the minus sign is in column 20 and the digit
  // in column 21, so the position is the last character of the number.
  EXPECT_EQ(read_text("{\"id\":\"p\",\n \"name\":\"P\",\n \"video\":{\"maxFps\":-1}}"),
            Outcome(std::string("invalid value: integer `-1`, expected u32 at line 3 column 21")));
  // Column 17 is the closing quote of the second "name" on that line: the duplicate is reported at
  // the key, before its value.
  EXPECT_EQ(read_text("{\"id\":\"p\",\n\"name\":\"P\",\"name\":\"Q\"}"),
            Outcome(std::string("duplicate field `name` at line 2 column 17")));
}

TEST(PresetJsonTest, OneBadElementFailsTheWholeList) {
  std::vector<Preset> presets;
  // The elements may mix both forms; the second one is an array with just an id and a name.
  json::TextReader good(R"([{"id":"a","name":"A"},["b","B"]])");
  ASSERT_TRUE(preset_list_from_json(good, presets)) << good.error().text();
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[1].id, "b");
  // The array form leaves out the video group, so the group default with maxFps 60 applies, as it
  // does for a preset given as an object.
  EXPECT_EQ(presets[1].video, VideoConfig{.max_fps = 60});

  json::TextReader bad(R"([{"id":"a","name":"A"},{"id":"b"}])");
  EXPECT_FALSE(preset_list_from_json(bad, presets));
  // Column 33 is the closing brace of the second element, since a missing field is known once its
  // object ends. The first element is valid, yet the call as a whole fails.
  EXPECT_EQ(bad.error().text(), "missing field `name` at line 1 column 33");
}

}  // namespace
}  // namespace velmaro
