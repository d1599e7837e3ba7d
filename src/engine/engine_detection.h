#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "engine/engine_info.h"

namespace velmaro::inline engine {

// A version probe that has not ended by then yields no version, so a program
// that hangs cannot hold start-up or a command.
inline constexpr std::chrono::seconds kVersionProbeLimit{10};

// What detection takes from the configuration (`adbPath`, `scrcpyPath` of
// `EngineConfig`; `preferNoconsole` has no meaning here: there is one scrcpy
// build).
struct EngineSearchSettings {
  std::optional<std::string> adb_path;
  std::optional<std::string> scrcpy_path;
};

// Everything detection reads besides the files: gathered from the running
// program by `engine_environment`, given directly by tests.
struct EngineEnvironment {
  // Folders searched for the programs and the server, in order, before
  // canonicalisation and removal of repeats.
  std::vector<std::filesystem::path> search_dirs;
  // The folders of PATH, in order.
  std::vector<std::filesystem::path> path_dirs;
  // SCRCPY_SERVER_PATH when it is set and valid text.
  std::optional<std::string> server_path_variable;
  // The system's shared scrcpy folders, searched for the server last.
  std::vector<std::filesystem::path> system_server_dirs;
  std::chrono::seconds probe_limit = kVersionProbeLimit;
};

// The program's own "bin" folder: beside the executable. (The web assets are
// compiled into the program, so there is no resource folder to add.)
std::vector<std::filesystem::path> engine_search_dirs();

// The environment of this process: `dirs` (from `engine_search_dirs`), the
// executable's "bin" and its parent's "bin", and in a development build the
// "bin" folder of the source tree. Folders relative to the working folder are
// never searched; neither are empty or relative PATH entries.
EngineEnvironment engine_environment(std::vector<std::filesystem::path> dirs);

// Finds adb, scrcpy and the scrcpy-server file and asks both programs for
// their versions. Never fails: what is missing is a null entry and a warning.
boost::asio::awaitable<EngineInfo> resolve_engine(EngineSearchSettings settings, EngineEnvironment environment);

// Runs `program arg` and hands stdout, a line feed and stderr to `parser`.
// None when the program cannot start, or has not ended within `limit`.
boost::asio::awaitable<std::optional<std::string>> probe_tool_version(
    std::filesystem::path program, std::string arg,
    std::optional<std::string> (*parser)(std::string_view), std::chrono::seconds limit);

}  // namespace velmaro::engine
