#include "core/desktop_services.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/unicode.h"

namespace velmaro::inline core {
namespace {

constexpr std::uint64_t kDefaultTailLines = 250;
constexpr std::uint64_t kMaxTailLines = 5000;
// However long its lines, no more than this is read of a log's end.
constexpr std::size_t kMaxTailBytes = 32u << 20;

bool has_log_extension(const std::filesystem::path& name) {
  const std::string ext = name.extension().string();  // ".log"; empty for "log" and ".log"
  if (ext.size() != 4) return false;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return lower(ext[1]) == 'l' && lower(ext[2]) == 'o' && lower(ext[3]) == 'g';
}

Result<std::filesystem::path> newest_log(const std::filesystem::path& logs_dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(logs_dir, ec);
  if (ec) return AppError::io(ec);
  std::optional<std::filesystem::path> best;
  std::filesystem::file_time_type best_time{};
  for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return AppError::io(ec);
    const auto& entry = *it;
    if (!has_log_extension(entry.path().filename())) continue;
    auto time = entry.last_write_time(ec);
    if (ec) return AppError::io(ec);
    // Only a strictly later time replaces the choice: of equal times the first listed wins.
    if (!best || time > best_time) {
      best = entry.path();
      best_time = time;
    }
  }
  if (ec) return AppError::io(ec);
  if (!best) return AppError::not_found("No session log files found yet");
  return *best;
}

std::uint64_t count_asked(std::optional<std::uint64_t> lines) {
  return std::clamp<std::uint64_t>(lines.value_or(kDefaultTailLines), 1, kMaxTailLines);
}

// The bytes of the last `count` lines of a regular file, read from its end.
// Opened without waiting (a FIFO planted at the path must not hang the
// caller, the UI thread), and only a regular file is read: a device such as
// /dev/zero never ends, a folder has no lines.
Result<std::string> read_tail_lines(const std::filesystem::path& file, std::uint64_t count) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    return AppError::io(file.string() + ": " + std::strerror(e), std::error_code(e, std::generic_category()));
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    return AppError::io(file.string() + ": " + std::strerror(e), std::error_code(e, std::generic_category()));
  }
  if (!S_ISREG(st.st_mode)) {
    return AppError::io(file.string() + ": not a regular file", std::make_error_code(std::errc::invalid_argument));
  }

  // Whole lines in the window: those after its first line break (the part
  // before it may be cut), plus a last line without a line feed.
  std::vector<std::string> pieces;  // from the end backwards
  std::size_t size = 0;
  std::uint64_t breaks = 0;
  auto whole_lines = [&] {
    if (breaks == 0) return std::uint64_t{0};
    return breaks - 1 + (pieces.front().back() != '\n' ? 1 : 0);
  };
  std::uint64_t start = static_cast<std::uint64_t>(st.st_size);
  char chunk[65536];
  while (start > 0 && size < kMaxTailBytes && whole_lines() < count) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(start, sizeof chunk));
    const ssize_t n = ::pread(fd, chunk, want, static_cast<off_t>(start - want));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      return AppError::io("could not read " + file.string() + ": " + std::strerror(e),
                          std::error_code(e, std::generic_category()));
    }
    // The file shrank while it was read: what was read is the tail.
    if (static_cast<std::size_t>(n) != want) break;
    start -= want;
    pieces.emplace_back(chunk, want);
    size += want;
    breaks += static_cast<std::uint64_t>(std::count(chunk, chunk + want, '\n'));
  }
  std::string window;
  window.reserve(size);
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) window += *it;
  if (start > 0) {
    // The first line may be cut; it is not one of the lines asked for.
    const auto nl = window.find('\n');
    window.erase(0, nl == std::string::npos ? window.size() : nl + 1);
  }
  return window;
}

Result<void> open_maker_link(DesktopShell& shell, std::string_view link, std::string_view name) {
  auto opened = shell.open_url(link);
  if (!opened) return AppError::message("Could not open the " + std::string(name) + ": " + opened.error().text());
  return {};
}

}  // namespace

Result<void> reveal_path(DesktopShell& shell, std::string_view path) {
  if (is_blank(path)) return AppError::message("Path is empty");
  return reveal_in_explorer(shell, path);
}

Result<void> reveal_in_explorer(DesktopShell& shell, std::string_view path) {
  std::error_code ec;
  (void)std::filesystem::status(std::filesystem::path(path), ec);
  if (ec) return AppError::not_found("Path does not exist: " + std::string(path));
  return shell.reveal_path(path);
}

std::string get_logs_dir(const std::filesystem::path& app_data_dir) {
  return decode_utf8_lossy((app_data_dir / "logs").string());
}

Result<std::string> read_log_tail(const std::filesystem::path& logs_dir, std::optional<std::string> path,
                                  std::optional<std::uint64_t> lines) {
  std::filesystem::path file;
  if (path && !is_blank(*path)) {
    file = *path;
  } else {
    auto found = newest_log(logs_dir);
    if (!found) return std::move(found).error();
    file = std::move(*found);
  }

  auto tail_text = read_tail_lines(file, count_asked(lines));
  if (!tail_text) return std::move(tail_text).error();
  const std::string text = std::move(*tail_text);
  if (!is_valid_utf8(text)) return AppError::io("stream did not contain valid UTF-8");

  std::vector<std::string_view> all;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    all.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }

  const std::uint64_t count = count_asked(lines);
  std::size_t first = all.size() > count ? all.size() - static_cast<std::size_t>(count) : 0;
  std::string out;
  for (std::size_t i = first; i < all.size(); ++i) {
    if (i > first) out += '\n';
    out += all[i];
  }
  return out;
}

Result<std::string> get_pc_clipboard(DesktopShell& shell) {
  auto text = shell.clipboard_text();
  if (!text) return AppError::clipboard("PC clipboard is empty or unavailable: " + text.error().text());
  if (!*text)
    return AppError::clipboard(
        "PC clipboard is empty or unavailable: The clipboard contents were not available in the requested format "
        "or the clipboard is empty.");
  return std::move(**text);
}

Result<void> set_pc_clipboard(DesktopShell& shell, std::string_view text) {
  auto done = shell.set_clipboard_text(text);
  if (!done) return AppError::clipboard(done.error().text());
  return {};
}

std::optional<std::filesystem::path> first_existing_path(const std::vector<std::filesystem::path>& bases,
                                                         const std::vector<std::string>& names) {
  for (const auto& base : bases) {
    for (const auto& name : names) {
      auto candidate = base / name;
      std::error_code ec;
      if (std::filesystem::exists(candidate, ec)) return candidate;
    }
  }
  return std::nullopt;
}

Result<void> open_kestrane_labs_email(DesktopShell& shell) {
  return open_maker_link(shell, kMakerSupportEmail, "support email");
}

Result<void> open_kestrane_labs_website(DesktopShell& shell) {
  return open_maker_link(shell, kMakerWebsite, "website");
}

Result<void> open_development_support(DesktopShell& shell) {
  return open_maker_link(shell, kMakerSupportPage, "support page");
}

}  // namespace velmaro::core
