#pragma once

// The relay log of a test program: it lives in a private temporary folder
// that is set before the first line is written, and tests read the lines
// written since a mark.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/xdg_dirs.h"
#include "remote/remote_log.h"
#include "support/paths.h"

namespace velmaro::testing {

inline const bool relay_log_folder_set = [] {
  char tmpl[] = "/tmp/velmaro-relay-test-XXXXXX";
  if (char* dir = mkdtemp(tmpl)) setenv("XDG_RUNTIME_DIR", dir, 1);
  return true;
}();

inline std::filesystem::path relay_log_path() {
  auto dir = platform::user_temp_dir();
  return dir ? *dir / remote::kRelayLogName : std::filesystem::path(remote::kRelayLogName);
}

class RelayLogCursor {
 public:
  RelayLogCursor() : start_(size()) {}

  // The texts of the entries written since the cursor was made, without their stamps.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    auto path = relay_log_path();
    if (!std::filesystem::exists(path)) return out;
    std::string text = read_file(path).substr(start_);
    std::size_t pos = 0;
    while (pos < text.size()) {
      auto end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      // "[YYYY-MM-DD HH:MM:SS.mmm] " is 26 bytes.
      if (line.size() >= 26 && line[0] == '[' && line[24] == ']') out.push_back(line.substr(26));
      else if (!out.empty()) out.back() += "\n" + line;
      pos = end + 1;
    }
    return out;
  }

 private:
  static std::size_t size() {
    auto path = relay_log_path();
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
  }
  std::size_t start_;
};

}  // namespace velmaro::testing
