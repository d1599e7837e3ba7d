#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velmaro::json {

// Shortest decimal text that reads back as the same value, always with a
// fraction or an exponent: 1.0f -> "1.0", 0.1f -> "0.1", 1e20f -> "1e20",
// 1e-7f -> "1e-7". Not finite: "NaN", "inf", "-inf" (writers put null instead).
std::string format_f32(float value);
std::string format_f64(double value);

// Appends `s` as a JSON string: quote and backslash escaped, \b \t \n \f \r,
// other control characters as \u00XX (lower-case hex), every other byte as is.
void append_quoted(std::string& out, std::string_view s);

// Appends JSON in members' given order. Compact: no blanks at all. Pretty:
// every member and element on its own line, two blanks per level, ": "
// between key and value, "{}" / "[]" when empty, no line break at the end.
class Writer {
 public:
  enum class Style : std::uint8_t { Compact, Pretty };

  explicit Writer(Style style = Style::Compact);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The member's key; the next call writes its value.
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void string(std::string_view value);
  void unsigned_integer(std::uint64_t value);
  void signed_integer(std::int64_t value);
  void f32(float value);  // null when not finite
  void f64(double value);  // null when not finite
  // A parsed value, objects in their own member order.
  void dom(const nlohmann::json& value);
  void dom(const nlohmann::ordered_json& value);

  Style style() const { return style_; }
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_indent(std::size_t depth);
  template <class J>
  void dom_of(const J& value);

  struct Frame {
    bool empty = true;
  };
  Style style_;
  std::string out_;
  std::vector<Frame> frames_;
  bool after_key_ = false;
};

}  // namespace velmaro::json
