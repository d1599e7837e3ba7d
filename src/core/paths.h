#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace velmaro::inline core {

// Removes the verbatim prefix `\\?\` from a drive path (`\\?\C:\x` -> `C:\x`)
// or a network path (`\\?\UNC\host\share` -> `\\host\share`); any other path is
// returned as given. Paths of this system never carry the prefix, but paths
// handed over from Windows-made configurations may.
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path);

// The canonical absolute form (links and relative parts resolved) for display
// and comparison; the path itself when it cannot be resolved.
std::filesystem::path canonical_display_path(const std::filesystem::path& path);

// Whether two files lie in the same folder. False when either has no parent.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The folders of this process's PATH, in order; none when it is unset.
std::vector<std::filesystem::path> search_path_folders();

// The first `folder / name` that `usable` accepts, over `folders` in order.
// Empty and relative folders are skipped: they would search the working folder.
std::optional<std::filesystem::path> find_in_search_path(
    const std::vector<std::filesystem::path>& folders, std::string_view name,
    const std::function<bool(const std::filesystem::path&)>& usable);

}  // namespace velmaro::core
