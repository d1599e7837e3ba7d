#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmaro::inline core {

// The first name in `folder` that nothing occupies (a dangling link counts as
// taken): `file_name` itself, then "{stem}-1{.ext}", "{stem}-2{.ext}", … up to
// `limit`, the extension being what follows the last dot. Null when all are
// taken. Shared by session recordings and screenshots, so both number alike.
std::optional<std::filesystem::path> free_numbered_path(const std::filesystem::path& folder,
                                                        std::string_view file_name, int limit = 999);

}  // namespace velmaro::core
