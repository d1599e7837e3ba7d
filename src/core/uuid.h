#pragma once

#include <string>

namespace velmaro::inline core {

// A random version-4 UUID, hyphenated, lower case ("xxxxxxxx-xxxx-4xxx-yxxx-…"),
// drawn from the system's random source. Throws std::runtime_error when that
// source fails: an id or salt that is not random has no safe stand-in.
std::string new_uuid_v4();

}  // namespace velmaro::core
