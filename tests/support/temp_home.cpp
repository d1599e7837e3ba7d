/*
 * Swaps two environment variables for the object's lifetime, saving them before they are
 * overwritten.
 */
#include "support/temp_home.h"

#include <cstdlib>

namespace velmaro::testing {

TempHome::TempHome() {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    // An unset variable is saved as nullopt, so the destructor unsets it again instead of leaving
    // it empty.
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  ::setenv("HOME", dir_.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir_.path() / ".config").c_str(), 1);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

std::filesystem::path TempHome::config_dir() const { return dir_.path() / ".config" / "Velmaro"; }

}  // namespace velmaro::testing
