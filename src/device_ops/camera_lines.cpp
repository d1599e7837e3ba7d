#include "device_ops/camera_lines.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/unicode.h"

namespace velmaro::device_ops {

namespace {

const RE2& log_prefix() {
  static const RE2 re(R"((?i)^\s*(?:\[[^\]]+\]\s*)?(?:INFO|DEBUG|WARN|ERROR)?\s*:?\s*)");
  return re;
}
const RE2& camera_id() {
  static const RE2 re(R"((?i)(?:--camera-id\s*=\s*|camera\s*id\s*[:=]\s*|\bid\s*[:=]\s*)([0-9A-Za-z_.-]+))");
  return re;
}
const RE2& facing_word() {
  static const RE2 re(R"((?i)\b(front|back|external)\b)");
  return re;
}
const RE2& size_pair() {
  static const RE2 re(R"(\b(\d{3,5})\s*[xX]\s*(\d{3,5})\b)");
  return re;
}

std::string camera_label(const CameraInfo& camera) {
  const std::string id = camera.id.value_or("");
  return camera.facing ? fmt::format("Camera {} ({})", id, *camera.facing) : fmt::format("Camera {}", id);
}

bool read_u32(std::string_view digits, std::uint32_t& out) {
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return ec == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

std::vector<CameraInfo> parse_camera_list(std::string_view text) {
  std::vector<CameraInfo> found;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    RE2::Replace(&line, log_prefix(), "");
    const std::string cleaned(trim_white_space(line));
    if (cleaned.empty()) continue;

    std::optional<std::string> facing;
    std::string word;
    if (RE2::PartialMatch(cleaned, facing_word(), &word)) facing = ascii_lower(word);

    std::string id;
    if (RE2::PartialMatch(cleaned, camera_id(), &id)) {
      CameraInfo camera{id, facing, {}};
      camera.label = camera_label(camera);
      found.push_back(std::move(camera));
    } else if (facing && !found.empty()) {
      found.back().facing = facing;
      found.back().label = camera_label(found.back());
    }
    if (end == text.size()) break;
  }

  std::vector<CameraInfo> unique;
  for (auto& camera : found) {
    const bool seen = std::any_of(unique.begin(), unique.end(), [&](const CameraInfo& kept) {
      return kept.id == camera.id && kept.facing == camera.facing;
    });
    if (!seen) unique.push_back(std::move(camera));
  }
  return unique;
}

std::vector<CameraSize> parse_camera_sizes(std::string_view text) {
  std::vector<CameraSize> sizes;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  re2::StringPiece rest(text.data(), text.size());
  re2::StringPiece width_text, height_text;
  while (RE2::FindAndConsume(&rest, size_pair(), &width_text, &height_text)) {
    std::uint32_t width = 0, height = 0;
    if (!read_u32(std::string_view(width_text.data(), width_text.size()), width) ||
        !read_u32(std::string_view(height_text.data(), height_text.size()), height)) {
      continue;
    }
    if (width < 240 || width > 7680 || height < 240 || height > 7680) continue;
    if (!seen.insert({width, height}).second) continue;
    sizes.push_back(CameraSize{width, height, fmt::format("{}x{}", width, height)});
  }
  std::stable_sort(sizes.begin(), sizes.end(), [](const CameraSize& a, const CameraSize& b) {
    return std::uint64_t{a.width} * a.height > std::uint64_t{b.width} * b.height;
  });
  return sizes;
}

}  // namespace velmaro::device_ops
