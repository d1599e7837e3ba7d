#include "keymaps/keymap_validation.h"

#include <set>
#include <string_view>

#include <fmt/format.h>

#include "core/unicode.h"

namespace velmaro::keymaps {

namespace {

struct Checker {
  bool normalized = true;
  std::set<std::string> keys_seen;  // exact texts: case and blanks count
  std::vector<std::string> problems;

  // The first binding that uses a key owns it.
  void key(const std::string& key, std::size_t n) {
    if (is_blank(key)) {
      problems.push_back(fmt::format("Binding {}: key is required", n));
      return;
    }
    if (!keys_seen.insert(key).second) {
      problems.push_back(fmt::format("Binding {}: key '{}' is assigned more than once", n, key));
    }
  }

  void point(float x, float y, std::size_t n) {
    if (normalized) {
      if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)) {
        problems.push_back(fmt::format("Binding {}: normalized coordinates must be between 0.0 and 1.0", n));
      }
    } else if (x < 0.0f || y < 0.0f) {
      problems.push_back(fmt::format("Binding {}: absolute coordinates cannot be negative", n));
    }
  }

  void operator()(const TapBinding& b, std::size_t n) {
    key(b.key, n);
    point(b.x, b.y, n);
  }

  void operator()(const SwipeBinding& b, std::size_t n) {
    key(b.key, n);
    point(b.x1, b.y1, n);
    point(b.x2, b.y2, n);
    if (b.duration_ms < 10 || b.duration_ms > 10000) {
      problems.push_back(fmt::format("Binding {}: swipe duration must be 10-10000 ms", n));
    }
  }

  void operator()(const JoystickBinding& b, std::size_t n) {
    const std::string* four[] = {&b.keys.up, &b.keys.down, &b.keys.left, &b.keys.right};
    for (const std::string* k : four) key(*k, n);
    const std::set<std::string> distinct{b.keys.up, b.keys.down, b.keys.left, b.keys.right};
    if (distinct.size() != 4) problems.push_back(fmt::format("Binding {}: joystick needs four distinct keys", n));
    point(b.center_x, b.center_y, n);
    if (!(b.radius > 0.0f) || (normalized && b.radius > 2.0f)) {
      problems.push_back(fmt::format("Binding {}: joystick radius is invalid", n));
    }
  }

  void operator()(const AimBinding& b, std::size_t n) {
    key(b.key, n);
    point(b.center_x, b.center_y, n);
    if (!(b.sensitivity >= 0.05f && b.sensitivity <= 10.0f)) {
      problems.push_back(fmt::format("Binding {}: aim sensitivity must be 0.05-10", n));
    }
  }
};

}  // namespace

std::vector<std::string> validate_keymap(const KeymapProfile& profile) {
  Checker check;
  check.normalized = profile.coordinate_mode == CoordinateMode::Normalized;
  if (is_blank(profile.name)) check.problems.emplace_back("Profile name is required");
  if (profile.bindings.empty()) check.problems.emplace_back("Add at least one key binding");
  std::size_t n = 0;
  for (const KeymapBinding& binding : profile.bindings) {
    ++n;
    std::visit([&](const auto& b) { check(b, n); }, binding);
  }
  return std::move(check.problems);
}

std::string joined_problems(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

}  // namespace velmaro::keymaps
