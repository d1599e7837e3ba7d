/*
 * Locates adb, scrcpy and the scrcpy server file, asks the two programs for their versions and
 * collects warnings for the user. engine_environment gathers the places to look from the running
 * process, and resolve_engine searches them together with the user's settings. scrcpy has to be
 * resolved first, because adb and the server are then looked for beside it. A missing tool is no
 * failure: its entry stays empty and a warning explains it.
 */
#include "engine/engine_detection.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/paths.h"
#include "core/process_runner.h"
#include "core/unicode.h"
#include "engine/version_text.h"

namespace velmaro::inline engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAdbName = "adb";
constexpr const char* kScrcpyName = "scrcpy";
constexpr const char* kServerName = "scrcpy-server";

struct FoundFile {
  fs::path path;
  // A view, so it has to refer to text that outlives this object; make_engine_tool copies it into
  // a string.
  std::string_view source;
};

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::string path_text(const fs::path& path) { return decode_utf8_lossy(strip_verbatim_prefix(path).native()); }

// Canonical forms, first occurrence kept.
std::vector<fs::path> unique_folders(const std::vector<fs::path>& folders) {
  std::vector<fs::path> out;
  // The order of the list is the search priority, so a repeated folder keeps its earliest place.
  // The inner scan is quadratic, which is fine for a handful of folders.
  for (const auto& folder : folders) {
    fs::path canonical = canonical_display_path(folder);
    bool seen = false;
    for (const auto& kept : out) seen = seen || kept == canonical;
    if (!seen) out.push_back(std::move(canonical));
  }
  return out;
}

std::optional<fs::path> folder_search(const std::vector<fs::path>& folders, const char* name) {
  for (const auto& folder : folders) {
    fs::path candidate = folder / name;
    // Requires a regular file, so a folder that happens to be called "scrcpy" does not end the
    // search.
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> path_search(const std::vector<fs::path>& path_dirs, const char* name) {
  return find_in_search_path(path_dirs, name, is_file);
}

// The link names the running binary whatever the working directory or argv[0]. If it cannot be
// read, callers leave out the folders derived from it.
std::optional<fs::path> executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe;
}

EngineTool make_engine_tool(std::string_view kind, const FoundFile& file, std::optional<std::string> version) {
  return EngineTool{std::string(kind), path_text(file.path), std::string(file.source), std::move(version)};
}

}  // namespace

std::vector<fs::path> engine_search_dirs() {
  std::vector<fs::path> dirs;
  if (auto exe = executable_path()) dirs.push_back(exe->parent_path() / "bin");
  return dirs;
}

// The folders passed in stay ahead of those added here, so a tool found in them wins.
EngineEnvironment engine_environment(std::vector<fs::path> dirs) {
  EngineEnvironment env;
  env.search_dirs = std::move(dirs);
  if (auto exe = executable_path(); exe && exe->has_parent_path()) {
    const fs::path folder = exe->parent_path();
    env.search_dirs.push_back(folder / "bin");
    // For /opt/app/lib/program the folders added are /opt/app/lib/bin and then /opt/app/bin. The
    // parent of "/" is "/" itself, so the comparison keeps a binary in the root from adding the
    // same folder twice.
    if (folder.has_parent_path() && folder.parent_path() != folder) env.search_dirs.push_back(folder.parent_path() / "bin");
  }
#if defined(VELMARO_DEVELOPMENT_BUILD) && defined(VELMARO_SOURCE_TREE)
  env.search_dirs.push_back(fs::path(VELMARO_SOURCE_TREE) / "bin");
#endif
  env.path_dirs = search_path_folders();
  // The value is copied out of the environment at once. Text that is not valid UTF-8 counts as if
  // the variable were unset.
  if (const char* server = std::getenv("SCRCPY_SERVER_PATH"); server && is_valid_utf8(server)) {
    env.server_path_variable = std::string(server);
  }
  env.system_server_dirs = {"/usr/local/share/scrcpy", "/usr/share/scrcpy"};
  return env;
}

boost::asio::awaitable<std::optional<std::string>> probe_tool_version(
    fs::path program, std::string arg, std::optional<std::string> (*parser)(std::string_view),
    std::chrono::seconds limit) {
  std::vector<std::string> args{std::move(arg)};
  auto run = co_await run_hidden_command(strip_verbatim_prefix(program), std::move(args), std::vector<EnvPair>{}, limit);
  // A probe that fails leaves the version unknown; the tool itself is still listed.
  if (!run) co_return std::nullopt;
  // The version is looked for in both streams, and the line break keeps the end of one from
  // running into the start of the other.
  co_return parser(run->stdout_text + "\n" + run->stderr_text);
}

// Settings and environment are taken by value, so they live in the coroutine's frame across the
// version probes.
boost::asio::awaitable<EngineInfo> resolve_engine(EngineSearchSettings settings, EngineEnvironment environment) {
  const std::vector<fs::path> folders = unique_folders(environment.search_dirs);
  std::vector<std::string> warnings;

  // scrcpy: the configured path, then the search folders, then PATH.
  std::optional<FoundFile> scrcpy;
  if (settings.scrcpy_path) {
    const fs::path custom = strip_verbatim_prefix(fs::path(*settings.scrcpy_path));
    // The setting may name the program itself or the folder that holds it. If neither fits, a
    // warning is added and the search goes on as though nothing were configured.
    if (is_file(custom)) {
      scrcpy = FoundFile{custom, kSourceCustom};
    } else if (is_folder(custom) && is_file(custom / kScrcpyName)) {
      scrcpy = FoundFile{custom / kScrcpyName, kSourceCustom};
    } else {
      warnings.push_back(fmt::format("Custom scrcpy path was not found: {}", *settings.scrcpy_path));
    }
  }
  if (!scrcpy) {
    if (auto found = folder_search(folders, kScrcpyName)) {
      scrcpy = FoundFile{*found, kSourceBundled};
    } else if (auto on_path = path_search(environment.path_dirs, kScrcpyName)) {
      scrcpy = FoundFile{*on_path, kSourcePath};
    }
  }

  // adb: the configured path, beside scrcpy, the search folders, then PATH.
  std::optional<FoundFile> adb;
  if (settings.adb_path) {
    const std::string trimmed(trim_white_space(*settings.adb_path));
    const fs::path custom = strip_verbatim_prefix(fs::path(trimmed));
    // A setting of nothing but spaces trims to an empty text and ends in the warning below.
    if (!trimmed.empty() && is_file(custom)) {
      adb = FoundFile{custom, kSourceCustom};
    } else if (!trimmed.empty() && is_folder(custom) && is_file(custom / kAdbName)) {
      adb = FoundFile{custom / kAdbName, kSourceCustom};
    } else {
      warnings.push_back(fmt::format("Custom adb path was not found: {}", *settings.adb_path));
    }
  }
  // Tried before the search folders so that both tools come from one place. With scrcpy at
  // /usr/bin/scrcpy and adb at /usr/bin/adb, adb is marked as paired, not as found on PATH.
  if (!adb && scrcpy && scrcpy->path.has_parent_path() && is_file(scrcpy->path.parent_path() / kAdbName)) {
    adb = FoundFile{scrcpy->path.parent_path() / kAdbName, kSourcePaired};
  }
  if (!adb) {
    if (auto found = folder_search(folders, kAdbName)) {
      adb = FoundFile{*found, kSourceBundled};
    } else if (auto on_path = path_search(environment.path_dirs, kAdbName)) {
      adb = FoundFile{*on_path, kSourcePath};
    }
  }

  EngineInfo info;
  if (adb) {
    auto version = co_await probe_tool_version(adb->path, "version", &parse_adb_version, environment.probe_limit);
    info.adb = make_engine_tool("adb", *adb, std::move(version));
  }
  if (scrcpy) {
    auto version =
        co_await probe_tool_version(scrcpy->path, "--version", &parse_scrcpy_version, environment.probe_limit);
    // Copied here, because the session entry below takes the same version by move.
    info.scrcpy = make_engine_tool("scrcpy", *scrcpy, version);
    // One scrcpy build on this system: sessions run the same file.
    info.scrcpy_session = make_engine_tool("scrcpy-session", *scrcpy, std::move(version));
  }

  // The server: SCRCPY_SERVER_PATH, then beside scrcpy, then the folders.
  std::optional<fs::path> server;
  if (environment.server_path_variable) {
    const fs::path named =
        strip_verbatim_prefix(fs::path(std::string(trim_white_space(*environment.server_path_variable))));
    // A variable that names no regular file is passed over, and the search continues below.
    if (is_file(named)) server = named;
  }
  if (!server) {
    std::vector<fs::path> server_folders;
    if (scrcpy && scrcpy->path.has_parent_path()) {
      server_folders.push_back(scrcpy->path.parent_path());
      // Covers an install prefix: scrcpy in /usr/local/bin leads to /usr/local/share/scrcpy.
      // unique_folders then drops the repeat that comes from the system folders.
      server_folders.push_back(scrcpy->path.parent_path() / ".." / "share" / "scrcpy");
    }
    server_folders.insert(server_folders.end(), folders.begin(), folders.end());
    server_folders.insert(server_folders.end(), environment.system_server_dirs.begin(),
                          environment.system_server_dirs.end());
    server = folder_search(unique_folders(server_folders), kServerName);
  }
  if (server) info.server = ServerFileInfo{path_text(*server), true};

  if (!info.scrcpy) {
    warnings.emplace_back("scrcpy was not found. Add it to bin/, configure a custom path, or install it on PATH.");
  }
  if (!info.adb) {
    warnings.emplace_back("adb was not found. Add it to bin/, configure a custom path, or install it on PATH.");
  } else if (info.scrcpy) {
    // Both optionals hold a value here, since their info entries are filled just when the files
    // were found. Pairing or a tool from PATH silences the warning; a custom adb in /opt/tools
    // with a bundled scrcpy elsewhere raises it.
    const bool exempt = adb->source == kSourcePaired || adb->source == kSourcePath ||
                        scrcpy->source == kSourcePath || same_path(adb->path, scrcpy->path);
    if (!exempt) {
      warnings.emplace_back(
          "adb and scrcpy are resolved from different folders. Pair them in the same folder to avoid version "
          "mismatches.");
    }
  }
  // Without scrcpy the warning above already covers the case, and there would be no folder to name
  // as the expected place.
  if (!info.server && info.scrcpy) {
    const fs::path expected = scrcpy->path.has_parent_path() ? scrcpy->path.parent_path() / kServerName
                                                             : fs::path(kServerName);
    warnings.push_back(fmt::format(
        "scrcpy-server is missing (expected at {}). Download the matching server from the scrcpy release.",
        path_text(expected)));
  }
  // An unknown version gives no warning. 2.7 is reported, while 3.0 and later pass.
  if (info.scrcpy && info.scrcpy->version && !version_at_least(*info.scrcpy->version, 3, 0)) {
    warnings.push_back(fmt::format(
        "scrcpy {} detected. Velmaro targets scrcpy 3.0+, and some options may be unavailable.",
        *info.scrcpy->version));
  }
  info.warnings = std::move(warnings);
  co_return info;
}

}  // namespace velmaro::engine
