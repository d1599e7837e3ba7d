/*
 * Finds the folders and tools the tests need and handles their temporary folders and whole-file
 * reads and writes. The source, fixture and binary folders are fixed when the program is built.
 */
#include "support/paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmaro::testing {

std::filesystem::path source_dir() { return VELMARO_SOURCE_DIR; }
std::filesystem::path fixtures_dir() { return VELMARO_FIXTURES_DIR; }
std::filesystem::path binary_dir() { return VELMARO_BINARY_DIR; }

std::optional<std::filesystem::path> scrcpy_accepts_tool(const std::filesystem::path& source, const char* env) {
  // A path given this way is returned unchecked, even if no file is there.
  if (env != nullptr && *env != '\0') return std::filesystem::path(env);
  // Beside the checkout, or beside a folder above it (a worktree or a clone
  // made inside the project's own folder).
  for (std::filesystem::path dir = source.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    const std::filesystem::path beside = dir / "shared" / "tools" / "scrcpy-accepts";
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
    // The parent of the root is the root itself, so without this break an absolute path would loop
    // forever. A relative path ends when its parent is empty.
    if (dir == dir.root_path()) break;
  }
  return std::nullopt;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmaro-test-XXXXXX").string();
  // `mkdtemp` writes the final name over the X characters, so it needs a buffer it can change.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace velmaro::testing
