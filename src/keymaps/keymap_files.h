#pragma once

// Keymap files: one profile as JSON, indented by two blanks, no final line
// break, read as UTF-8.

#include <string>

#include "core/result.h"
#include "keymaps/model/keymap_profile.h"

namespace velmaro::keymaps {

// Io when the file cannot be read or is not UTF-8; Json with the reader's
// text (and place) when it does not hold exactly one profile.
Result<KeymapProfile> read_keymap_file(const std::string& path);

// "Choose a destination file" for a blank path; creates the missing folders
// and writes the profile as it is (not validated). Answers the path given.
Result<std::string> write_keymap_file(const KeymapProfile& profile, const std::string& path);

}  // namespace velmaro::keymaps
