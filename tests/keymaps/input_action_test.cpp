#include "keymaps/input_action.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace velmaro::keymaps {
namespace {

constexpr auto N = CoordinateMode::Normalized;
constexpr auto A = CoordinateMode::Absolute;

// The one shell line an action gives, or its refusal.
std::string shell_line(const InputAction& action, CoordinateMode mode = N, std::uint32_t w = 1080,
                       std::uint32_t h = 2400) {
  auto commands = input_action_to_device_commands(action, mode, w, h);
  if (!commands) return "error: " + commands.error().display();
  EXPECT_EQ(commands->size(), 1u);
  return device_shell_command(commands->front());
}

struct Case {
  const char* what;
  InputAction action;
  CoordinateMode mode;
  std::string line;
  std::uint32_t width = 1080;
  std::uint32_t height = 2400;
};

TEST(InputActionTest, ConvertsWithRoundingClampingAndLimits) {
  const JoystickAction stick{0.18f, 0.78f, 0.12f, 0, 0};
  auto pushed = [&](float dx, float dy) {
    JoystickAction j = stick;
    j.direction_x = dx;
    j.direction_y = dy;
    return j;
  };
  const Case cases[] = {
      {"centre", TapAction{0.5f, 0.5f}, N, "input tap 540 1200"},
      {"normalized one is the last pixel", TapAction{1, 1}, N, "input tap 1079 2399"},
      {"normalized clamped", TapAction{-0.2f, 1.7f}, N, "input tap 0 2399"},
      {"540.5 rounds up", TapAction{0.5f, 0}, N, "input tap 541 0", 1081},
      {"absolute past the edge", TapAction{1079.5f, 10.4f}, A, "input tap 1079 10"},
      {"absolute clamped", TapAction{-20, 5000}, A, "input tap 0 2399"},
      {"absolute huge saturates", TapAction{1e30f, 3e9f}, A, "input tap 1079 2399"},
      {"empty screen", TapAction{0.7f, 0.3f}, N, "input tap 0 0", 0, 0},
      {"empty screen absolute", SwipeAction{50, 60, 70, 80, 100}, A, "input swipe 0 0 0 0 100", 0, 0},
      {"swipe", SwipeAction{0.5f, 0.8f, 0.5f, 0.2f, 300}, N, "input swipe 540 1920 540 480 300"},
      {"swipe of 10 ms", SwipeAction{0, 0, 0, 0, 10}, N, "input swipe 0 0 0 0 10"},
      {"swipe of 10000 ms", SwipeAction{0, 0, 0, 0, 10000}, N, "input swipe 0 0 0 0 10000"},
      {"swipe of 9 ms", SwipeAction{0, 0, 0, 0, 9}, N, "error: Swipe duration must be between 10 and 10000 ms"},
      {"swipe of 10001 ms", SwipeAction{0, 0, 0, 0, 10001}, N,
       "error: Swipe duration must be between 10 and 10000 ms"},
      {"key 0", KeyAction{0}, N, "input keyevent 0"},
      {"key 1000", KeyAction{1000}, N, "input keyevent 1000"},
      {"key -1", KeyAction{-1}, N, "error: Invalid Android keycode"},
      {"key 1001", KeyAction{1001}, N, "error: Invalid Android keycode"},
      {"joystick nearly centred taps", pushed(0.03f, 0.03f), N, "input tap 194 1872"},
      {"joystick up", pushed(0, -1), N, "input swipe 194 1872 194 1584 260"},
      {"joystick past one is shortened", pushed(0, -2), N, "input swipe 194 1872 194 1584 260"},
      {"joystick half way", pushed(0, -0.5f), N, "input swipe 194 1872 194 1728 260"},
      {"joystick radius 0", JoystickAction{0.5f, 0.5f, 0, 0, 0}, N, "error: Joystick radius must be positive"},
      {"aim", AimAction{0.5f, 0.5f, 0.1f, -0.05f, 2}, N, "input swipe 540 1200 756 960 80"},
      {"aim off the screen stops at the edge", AimAction{0.5f, 0.5f, 3, -3, 1}, N,
       "input swipe 540 1200 1079 0 80"},
      {"aim sensitivity 0", AimAction{0.5f, 0.5f, 0.1f, 0.1f, 0}, N, "error: Aim sensitivity must be positive"},
      {"text blank", TextAction{"a b"}, N, "input text a%sb"},
      {"text quotes and brackets", TextAction{"it's (x)"}, N, "input text it\\'s%s\\(x\\)"},
      {"text line feed", TextAction{"x\ny"}, N, "input text x %s y"},
      {"text empty", TextAction{""}, N, "error: Clipboard is empty"},
      {"text not ASCII", TextAction{"caf\xc3\xa9"}, N,
       "error: Android 'input text' only supports ASCII. Use scrcpy's clipboard shortcut for Unicode text."},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_line(c.action, c.mode, c.width, c.height), c.line) << c.what;
}

std::string read_action(std::string_view text) {
  auto a = input_action_from_value(nlohmann::json::parse(text));
  if (!a) return "error: " + a.error();
  return shell_line(a.value(), A);
}

TEST(InputActionTest, ReadsObjectAndArrayForms) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"x":1,"zzz":true,"y":2,"type":"tap"})", "input tap 1 2"},
      {R"(["tap",0.5,0.5])", "input tap 1 1"},
      {R"(["key",4])", "input keyevent 4"},
      {R"({"type":"key","keycode":3.0})", "error: invalid type: floating point `3.0`, expected i32"},
      {R"({"type":"key","keycode":2147483648})", "error: invalid value: integer `2147483648`, expected i32"},
      {R"({"type":"text","text":5})", "error: invalid type: integer `5`, expected a string"},
      {R"({"type":"fling"})", "error: unknown variant `fling`, expected one of `tap`, `swipe`, `key`, `text`, "
                              "`joystick`, `aim`"},
      {R"({"x":1,"y":2})", "error: missing field `type`"},
      {R"({"type":"swipe","y2":1,"x1":1})", "error: missing field `y1`"},
      {R"([])", "error: missing field `type`"},
      {R"(["tap",1])", "error: invalid length 1, expected struct variant InputAction::Tap with 2 elements"},
      {R"(["tap",1,2,3])", "error: invalid length 3, expected 2 elements in sequence"},
      {R"({"type":"swipe","x1":0,"y1":0,"x2":0,"y2":0,"durationMs":-5})",
       "error: invalid value: integer `-5`, expected u64"},
      {R"("tap")", "error: invalid type: string \"tap\", expected internally tagged enum InputAction"},
  };
  for (const auto& [json, want] : cases) EXPECT_EQ(read_action(json), want) << json;
}

TEST(InputActionTest, ReadsRelayRequests) {
  auto r = relay_request_from_value(nlohmann::json::parse(R"({"action":["tap",0,0],"serials":["a","b"]})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r.value().serials, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.value().coordinate_mode, N);
  auto positional = relay_request_from_value(nlohmann::json::parse(R"([[],["key",3],"absolute"])"));
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional.value().coordinate_mode, A);
  const std::pair<const char*, const char*> refused[] = {
      {R"({})", "missing field `serials`"},
      {R"({"serials":[]})", "missing field `action`"},
      {R"([["a"]])", "invalid length 1, expected struct RelayRequest with 3 elements"},
      {R"([["a"],["key",3],"absolute",1])", "invalid length 4, expected fewer elements in array"},
      {R"({"serials":"a","action":["key",3]})", "invalid type: string \"a\", expected a sequence"},
  };
  for (const auto& [json, want] : refused) {
    auto bad = relay_request_from_value(nlohmann::json::parse(json));
    ASSERT_FALSE(bad) << json;
    EXPECT_EQ(bad.error(), want) << json;
  }
}

}  // namespace
}  // namespace velmaro::keymaps
