/*
 * Builds 500 pseudo-random presets from a fixed seed and checks that writing them as JSON and
 * reading them back gives an equal preset. The generator fills a preset from small helpers that
 * share one random engine, so adding or moving a draw changes the values after it. The compact
 * text goes through the text reader and, once parsed, through the value reader; the indented text
 * goes through the text reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "presets/preset_json.h"

namespace velmaro {
namespace {

// Random but valid presets: every enumerator, absent and present optionals,
// texts with quotes, backslashes, control characters and non-ASCII letters.
class PresetGenerator {
 public:
  explicit PresetGenerator(unsigned seed) : random_(seed) {}

  Preset next() {
    Preset p;
    p.id = text();
    p.name = text();
    p.mode = pick<PresetMode>(kPresetModeNames.size());
    p.video = {pick<VideoResolution>(kVideoResolutionNames.size()), maybe_u32(), u32(),
               pick<VideoCodec>(kVideoCodecNames.size()), flag(), flag()};
    p.audio = {flag(), pick<AudioCodec>(kAudioCodecNames.size()), pick<AudioSource>(kAudioSourceNames.size()), flag()};
    p.window = {flag(), flag(), flag(), flag(), flag(), flag(), flag(), flag(), text(),
                pick<RenderFit>(kRenderFitNames.size())};
    p.input = {pick<KeyboardMouseMode>(kKeyboardMouseModeNames.size()),
               pick<KeyboardMouseMode>(kKeyboardMouseModeNames.size()),
               pick<GamepadMode>(kGamepadModeNames.size()),
               flag(), flag(), flag(), flag(), flag(), flag(), maybe_text()};
    p.camera = {maybe_text(), pick<CameraFacing>(kCameraFacingNames.size()), maybe_text(), maybe_u32(), flag(),
                flag(), f32(), maybe_text()};
    p.virtual_display = {maybe_u32(), maybe_u32(), maybe_u32(), maybe_text(), flag(), flag(), flag()};
    p.recording = {flag(), pick<RecordingFormat>(kRecordingFormatNames.size()), maybe_text(), maybe_text(),
                   maybe_text()};
    // Drawn once ahead of the loop, giving 0 to 3 arguments.
    const int args = static_cast<int>(below(4));
    for (int i = 0; i < args; ++i) p.extra_args.push_back(text());
    p.updated_at = maybe_text();
    return p;
  }

 private:
  // The distribution includes both ends, hence n - 1: below(4) yields 0 to 3. n must be at least
  // 1, since 0 - 1 wraps round to the largest 64-bit value.
  std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random_); }
  bool flag() { return below(2) == 1; }
  // Casts an index to an enumerator, so the enumerators must count up from 0 without gaps, with
  // one entry each in the name table.
  template <class E>
  E pick(std::size_t count) { return static_cast<E>(below(count)); }

  std::uint32_t u32() {
    switch (below(3)) {
      case 0: return 0;
      case 1: return 4294967295u;
      // Twice a 31-bit draw plus one more bit reaches the full range: at the top, 2147483647 * 2 +
      // 1 = 4294967295.
      default: return static_cast<std::uint32_t>(below(1u << 31) * 2 + below(2));
    }
  }
  std::optional<std::uint32_t> maybe_u32() {
    if (flag()) return std::nullopt;
    return u32();
  }

  float f32() {
    static const float specials[] = {0.0f, -0.0f, 1.0f, 0.1f, -1.5f, 3.4028235e38f, 1e-45f, 1.17549435e-38f, 16777217.0f};
    if (flag()) return specials[below(std::size(specials))];
    std::uint32_t bits;
    float value;
    // Infinities and NaN are drawn again: JSON has no number for them, and a NaN would not even
    // equal itself after the round trip.
    do {
      bits = static_cast<std::uint32_t>(below(1ull << 32));
      std::memcpy(&value, &bits, sizeof value);
    } while (!std::isfinite(value));
    return value;
  }

  std::string text() {
    static const char* pieces[] = {"a", "Z", " ", "\"", "\\", "\n", "\t", "\x01", "\x1f", "\x7f", "é", "日本",
                                   "\u3000", "😀", "/", "{}", "[", ":", ",", "null", "\u2028"};
    std::string out;
    const int n = static_cast<int>(below(8));
    for (int i = 0; i < n; ++i) out += pieces[below(std::size(pieces))];
    return out;
  }
  // A present text may still be empty, and must not come back as an absent one.
  std::optional<std::string> maybe_text() {
    if (flag()) return std::nullopt;
    return text();
  }

  std::mt19937_64 random_;
};

TEST(PresetRoundTripTest, RandomPresetsReadBackThroughBothWritersAndBothReaders) {
  PresetGenerator generator(20260102);
  for (int i = 0; i < 500; ++i) {
    const Preset preset = generator.next();
    const std::string compact = preset_to_json_string(preset);
    SCOPED_TRACE(compact);
    // The generated texts contain line feeds, so this also fails if the writer leaves one
    // unescaped.
    EXPECT_EQ(compact.find('\n'), std::string::npos);

    auto from_text = preset_from_json_text(compact);
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(from_text.value(), preset);

    auto from_value = preset_from_value(nlohmann::json::parse(compact));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(from_value.value(), preset);

    const std::string indented = preset_to_pretty_json_string(preset);
    auto from_indented = preset_from_json_text(indented);
    ASSERT_TRUE(from_indented) << from_indented.error();
    EXPECT_EQ(from_indented.value(), preset);
  }
}

}  // namespace
}  // namespace velmaro
