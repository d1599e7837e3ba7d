#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/shell.h"

namespace velmaro::inline core {

// The maker's addresses, opened by the three link commands.
inline constexpr std::string_view kMakerSupportEmail = "mailto:support@kestranelabs.com";
inline constexpr std::string_view kMakerWebsite = "https://kestranelabs.com";
inline constexpr std::string_view kMakerSupportPage = "https://kestranelabs.com/payment/";

// `reveal_path`: refuses a blank path, checks that it exists, then shows it in the file manager.
Result<void> reveal_path(DesktopShell& shell, std::string_view path);
// The body after the blank check: the path is used exactly as given.
Result<void> reveal_in_explorer(DesktopShell& shell, std::string_view path);

// `get_logs_dir`: "logs" under the application data folder, neither created nor checked.
std::string get_logs_dir(const std::filesystem::path& app_data_dir);

// `read_log_tail`: the last `lines` lines (default 250, kept within 1..5000) of
// `path`, or of the newest "*.log" in `logs_dir` when no path is given.
Result<std::string> read_log_tail(const std::filesystem::path& logs_dir, std::optional<std::string> path,
                                  std::optional<std::uint64_t> lines);

Result<std::string> get_pc_clipboard(DesktopShell& shell);
Result<void> set_pc_clipboard(DesktopShell& shell, std::string_view text);

// The first base/name join that exists (bases outer, names inner).
std::optional<std::filesystem::path> first_existing_path(const std::vector<std::filesystem::path>& bases,
                                                         const std::vector<std::string>& names);

// The maker links. Their failure is a plain text: "Could not open the {}: {}".
Result<void> open_kestrane_labs_email(DesktopShell& shell);
Result<void> open_kestrane_labs_website(DesktopShell& shell);
Result<void> open_development_support(DesktopShell& shell);

}  // namespace velmaro::core
