// One keymap file's text: what is read is checked, written indented and
// compact, and reads again to the same profile, from text and as a command
// argument.

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "keymaps/keymap_validation.h"
#include "keymaps/model/keymap_profile.h"

using namespace velmaro;
using namespace velmaro::keymaps;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto profile = keymap_profile_from_json(fuzz_text(data, size));
  if (!profile) {
    FUZZ_CHECK(!profile.error().empty(), "a refusal without a text");
    return 0;
  }
  (void)validate_keymap(profile.value());
  for (const std::string& text :
       {keymap_profile_to_pretty_json(profile.value()), keymap_profile_to_json(profile.value())}) {
    auto again = keymap_profile_from_json(text);
    FUZZ_CHECK(again.ok(), "a profile written by the program does not read back");
    FUZZ_CHECK(again.value() == profile.value(), "a profile reads back different");
    auto from_value = keymap_profile_from_value(nlohmann::json::parse(text));
    FUZZ_CHECK(from_value.ok(), "a written profile is refused as a command argument");
    FUZZ_CHECK(from_value.value() == profile.value(), "a profile reads back different as a command argument");
  }
  return 0;
}
