#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/paths.h"

namespace velmaro::testing {

// A fresh home folder for the test: HOME and XDG_CONFIG_HOME point into a
// temporary folder (so the configuration lives in `config_dir()`), and both
// are restored when the object goes. Keeps tests off the user's own files.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  // $XDG_CONFIG_HOME/Velmaro
  std::filesystem::path config_dir() const;

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace velmaro::testing
