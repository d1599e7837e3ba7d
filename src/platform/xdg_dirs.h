#pragma once

#include <filesystem>
#include <optional>

#include "core/result.h"

// The user's folders, read afresh from the environment at every call, so a
// change of HOME or XDG_* (tests set them) takes effect at once.

namespace velmaro::platform {

// $HOME, else the password database's home folder; none when neither is known.
std::optional<std::filesystem::path> home_dir();

// $XDG_CONFIG_HOME, else ~/.config, else "." — followed by "Velmaro".
std::filesystem::path config_dir();

// The session logs: "logs" in the configuration folder.
std::filesystem::path logs_dir();

// The XDG user folders as `xdg-user-dir PICTURES` / `VIDEOS` find them in
// user-dirs.dirs, else the home folder, else ".". Without "Velmaro".
std::filesystem::path pictures_dir();
std::filesystem::path videos_dir();

// The folder of the single-instance lock and socket and of the adb, relay and
// bridge logs: $XDG_RUNTIME_DIR when it names a folder, else a folder of our
// own in the system temporary folder, "velmaro-{uid}" (created 0700, checked
// to be this user's and closed to others), so nobody else can plant a link, a
// FIFO or a file where we write.
Result<std::filesystem::path> user_temp_dir();

}  // namespace velmaro::platform
