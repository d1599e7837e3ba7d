#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmaro::testing {

std::filesystem::path source_dir();
std::filesystem::path fixtures_dir();
std::filesystem::path binary_dir();

// The real scrcpy option parser used as a test oracle: `env` (the value of
// VELMARO_SCRCPY_ACCEPTS) when set, else shared/tools/scrcpy-accepts in the
// folder that holds the checkout at `source` or in one above it; none when
// neither is there.
std::optional<std::filesystem::path> scrcpy_accepts_tool(const std::filesystem::path& source, const char* env);

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace velmaro::testing
