#include "device_ops/device_names.h"

#include <cmath>

#include <fmt/format.h>

#include "core/text_sanitizers.h"
#include "core/unicode.h"
#include "device_ops/model.h"

namespace velmaro::device_ops {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_drive(std::string_view part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// The extension of the last component by the usual rule, or none.
std::optional<std::string> extension_of(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::string display_name_of_path_text(std::string_view path) {
  std::string_view rest = path;
  for (;;) {
    while (!rest.empty() && is_separator(rest.back())) rest.remove_suffix(1);
    std::size_t cut = rest.size();
    while (cut > 0 && !is_separator(rest[cut - 1])) --cut;
    std::string_view last = rest.substr(cut);
    if (last == ".") {  // "a/." names a
      rest = rest.substr(0, cut);
      continue;
    }
    if (last.empty() || last == ".." || (cut == 0 && is_drive(last))) return decode_utf8_lossy(path);
    return decode_utf8_lossy(last);
  }
}

std::string display_name_of_path(const fs::path& path) { return display_name_of_path_text(path.native()); }

std::string remote_push_name(const fs::path& local) {
  std::string name = decode_utf8_lossy(local.filename().native());
  if (name == "." || name == ".." || trim_white_space(name).empty()) return "Velmaro-file";
  return name;
}

std::string media_scan_command(std::string_view remote_path) {
  return "am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d " +
         quote_device_shell_arg(fmt::format("file://{}", remote_path));
}

bool has_apk_extension(const fs::path& path) {
  auto extension = extension_of(path);
  return extension && ascii_lower(*extension) == "apk";
}

fs::path with_file_extension(const fs::path& path, std::string_view extension) {
  auto current = extension_of(path);
  if (current && ascii_lower(decode_utf8_lossy(*current)) == extension) return path;
  fs::path out = path;
  if (current) {
    out.replace_extension(std::string(extension));
  } else {
    out += "." + std::string(extension);
  }
  return out;
}

std::string capture_file_name(std::string_view serial, std::string_view extension, SystemTime at) {
  return fmt::format("Velmaro-{}-{}.{}", safe_file_stem(serial), timestamp_for_file(at), extension);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> scaled_screenshot_size(
    std::uint32_t width, std::uint32_t height, std::optional<std::uint32_t> max_width) {
  if (!max_width || *max_width == 0 || *max_width >= width) return std::nullopt;
  const double exact = static_cast<double>(*max_width) * static_cast<double>(height) / static_cast<double>(width);
  double rounded = std::round(exact);  // halves away from zero
  if (rounded > 4294967295.0) rounded = 4294967295.0;
  if (rounded < 1.0) rounded = 1.0;
  return std::pair{*max_width, static_cast<std::uint32_t>(rounded)};
}

bool is_screenrecord_format(std::string_view format) {
  return format == "mp4" || format == "webm" || format == "3gpp";
}

std::string recording_remote_path(std::string_view local_file_name, std::string_view token) {
  const std::size_t dot = local_file_name.rfind('.');
  std::string stem(local_file_name.substr(0, dot));
  std::string extension(dot == std::string_view::npos ? std::string_view() : local_file_name.substr(dot + 1));
  auto plain = [](std::string text) {
    for (char& c : text) {
      const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
      if (!keep) c = '_';
    }
    return text;
  };
  std::string name = plain(stem) + "-" + plain(std::string(token));
  if (!extension.empty()) name += "." + plain(extension);
  return std::string(kDeviceDownloadDir) + name;
}

std::string screenrecord_command(std::string_view format, std::string_view remote_path) {
  return fmt::format("screenrecord --bit-rate 8000000 --time-limit 180 --output-format {} {}", format,
                     quote_device_shell_arg(remote_path));
}

std::string stop_screenrecord_command(std::string_view remote_path) {
  std::string pattern = "screenrecord.*";
  for (char c : remote_path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain) {
      pattern += c;
    } else {
      pattern += '[';
      pattern += c;
      pattern += ']';
    }
  }
  return "pkill -INT -f " + quote_device_shell_arg(pattern);
}

std::string remove_device_file_command(std::string_view remote_path) {
  return "rm -f " + quote_device_shell_arg(remote_path);
}

}  // namespace velmaro::device_ops
