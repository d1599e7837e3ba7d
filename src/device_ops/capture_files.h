#pragma once

// Writing a capture to the PC without ever leaving a partial file under the
// final name: the bytes go to a hidden temporary file in the same folder,
// which is synced and then renamed.

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace velmaro::device_ops {

// Writes to `first_choice`, or to the first free of "{stem}-1.{ext}",
// "{stem}-2.{ext}", … up to 999 when it is taken; a name is taken atomically,
// so two captures of one second never replace each other. Returns the path
// written. Io on any failure (a full disk, an unwritable folder), with the
// temporary file removed.
Result<std::filesystem::path> write_capture_to_free_name(const std::filesystem::path& first_choice,
                                                         std::string_view bytes);

// Writes to exactly `path`, replacing a file there (the user chose it).
Result<void> write_capture_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmaro::device_ops
