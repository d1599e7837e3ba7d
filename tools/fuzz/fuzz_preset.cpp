// One preset from text (object or array form): what is read, written back,
// reads again to the same preset, from text and from a parsed value.

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "presets/preset_json.h"

using namespace velmaro;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto preset = preset_from_json_text(fuzz_text(data, size));
  if (!preset) return 0;
  const std::string text = preset_to_json_string(preset.value());
  auto again = preset_from_json_text(text);
  FUZZ_CHECK(again.ok(), "a preset written by the program does not read back");
  FUZZ_CHECK(again.value() == preset.value(), "a preset reads back different");
  auto from_value = preset_from_value(nlohmann::json::parse(text));
  FUZZ_CHECK(from_value.ok(), "a written preset is refused as a command argument");
  FUZZ_CHECK(from_value.value() == preset.value(), "a preset reads back different as a command argument");
  return 0;
}
