#pragma once

#include <string>
#include <vector>

#include "keymaps/model/keymap_profile.h"

namespace velmaro::keymaps {

// Every problem of a profile, in the order of the checks, so that all of them
// can be shown at once; empty when it may be stored. Reads nothing else.
std::vector<std::string> validate_keymap(const KeymapProfile& profile);

// The problems joined by "; ", as the save and import refusals give them.
std::string joined_problems(const std::vector<std::string>& problems);

}  // namespace velmaro::keymaps
