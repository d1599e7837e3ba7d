/*
 * Works out the user's folders from environment variables, falling back on the password database,
 * user-dirs.dirs and fixed paths. The configuration folder also locates user-dirs.dirs, from which
 * the pictures and videos folders are read. Those lookups only return paths and create nothing.
 * The temporary folder is the exception: it is made when needed, checked for ownership and mode,
 * and can end in an error.
 */
#include "platform/xdg_dirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmaro::platform {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset, so callers go on to their next fallback.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// XDG base directories must be absolute; a relative value is ignored.
std::optional<fs::path> absolute_env(const char* name) {
  auto value = env(name);
  if (!value || !fs::path(*value).is_absolute()) return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> config_home() {
  if (auto dir = absolute_env("XDG_CONFIG_HOME")) return dir;
  if (auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

// One line of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures". The value is
// either "$HOME" followed by a relative part or an absolute path.
std::optional<fs::path> parse_user_dir_line(std::string_view line, std::string_view key, const fs::path& home) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  // Requiring `="` right after the key also turns away longer names that merely begin with it.
  if (!line.starts_with("=\"")) return std::nullopt;
  line.remove_prefix(2);
  // The last quote closes the value, so escaped quotes inside it survive until the loop below.
  const auto close = line.rfind('"');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view value = line.substr(0, close);
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash makes the next character literal: `a\"b` becomes `a"b`. One at the very end has
    // nothing to escape and is kept.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    unescaped += value[i];
  }
  std::string_view v = unescaped;
  if (v.starts_with("$HOME")) {
    v.remove_prefix(5);
    if (v.empty()) return home;
    // "$HOMEwork" is some other name, not a path under home.
    if (v.front() != '/') return std::nullopt;
    while (!v.empty() && v.front() == '/') v.remove_prefix(1);
    // The leading slashes had to go: joining an absolute path would replace `home` instead of
    // extending it. "$HOME//Music" gives home / "Music".
    return v.empty() ? home : home / fs::path(std::string(v));
  }
  if (!v.starts_with('/')) return std::nullopt;
  return fs::path(std::string(v));
}

fs::path user_dir(std::string_view key) {
  const auto home = home_dir();
  if (home) {
    if (auto cfg = config_home()) {
      std::ifstream in(*cfg / "user-dirs.dirs");
      std::optional<fs::path> found;
      std::string line;
      while (std::getline(in, line)) {
        // A later valid line for the same key replaces an earlier one; lines that don't parse
        // leave `found` alone.
        if (auto dir = parse_user_dir_line(line, key, *home)) found = std::move(dir);
      }
      if (found) return *found;
    }
    return *home;
  }
  return ".";
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (auto home = env("HOME")) return fs::path(*home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no limit to report, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  // A user without an entry gives 0 with a null `result`, so both are tested. `pw_dir` points into
  // `buffer`; the returned path holds its own copy.
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && *result->pw_dir != '\0') {
    return fs::path(result->pw_dir);
  }
  return std::nullopt;
}

fs::path config_dir() {
  const auto base = config_home();
  return (base ? *base : fs::path(".")) / "Velmaro";
}

fs::path logs_dir() { return config_dir() / "logs"; }

fs::path pictures_dir() { return user_dir("XDG_PICTURES_DIR"); }

fs::path videos_dir() { return user_dir("XDG_VIDEOS_DIR"); }

Result<fs::path> user_temp_dir() {
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) {
    std::error_code ec;
    if (fs::is_directory(*runtime, ec)) return *runtime;
  }
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  const std::string stem = "velmaro-" + std::to_string(::geteuid());
  // A name someone else took (a folder of theirs, a link, a file) is passed
  // over for the next; every start walks the same names, so all of them agree.
  for (int n = 0; n < 10; ++n) {
    // For user 1000 the names run velmaro-1000, velmaro-1000-1, up to velmaro-1000-9.
    const fs::path dir = base / (n == 0 ? stem : stem + "-" + std::to_string(n));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      const std::error_code made(errno, std::generic_category());
      return AppError::io("cannot create " + dir.string() + ": " + made.message(), made);
    }
    // A link or a plain file fails to open here. The checks then use the descriptor, so they apply
    // to the folder opened even if the name is changed meanwhile.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    // Ours but open to others (an older version, a umask): closed again.
    const bool private_now = ours && ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (private_now) return dir;
  }
  return AppError::io("no private folder of this user could be made in " + base.string() + " (" + stem +
                      " and the names after it are taken)");
}

}  // namespace velmaro::platform
