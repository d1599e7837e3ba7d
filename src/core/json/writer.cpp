#include "core/json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace velmaro::json {

namespace {

// Lays out the shortest digits the way the readers' found parts and the
// writers show a float: plain up to `max_int_digits` integer digits, "0.000ddd"
// down to `min_exp`, else "d.ddde-7".
template <class F>
std::string format_shortest(F value, int max_int_digits, int min_exp) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out += "0.0";
    return out;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  // "d.ddde+XX" -> digits "dddd", exponent XX.
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int length = static_cast<int>(digits.size());
  int kk = exponent + 1;  // 10^(kk-1) <= value < 10^kk
  int k = kk - length;
  if (k >= 0 && kk <= max_int_digits) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_int_digits) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > min_exp && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace

std::string format_f32(float value) { return format_shortest(value, 13, -6); }

std::string format_f64(double value) { return format_shortest(value, 16, -5); }

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.substr(run));
  out.push_back('"');
}

Writer::Writer(Style style) : style_(style) { out_.reserve(128); }

void Writer::newline_indent(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (frames_.empty()) return;
  Frame& f = frames_.back();
  if (!f.empty) out_.push_back(',');
  f.empty = false;
  if (style_ == Style::Pretty) newline_indent(frames_.size());
}

void Writer::key(std::string_view name) {
  Frame& f = frames_.back();
  if (!f.empty) out_.push_back(',');
  f.empty = false;
  if (style_ == Style::Pretty) newline_indent(frames_.size());
  append_quoted(out_, name);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  frames_.push_back(Frame{});
}

void Writer::end_object() {
  bool empty = frames_.back().empty;
  frames_.pop_back();
  if (!empty && style_ == Style::Pretty) newline_indent(frames_.size());
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  frames_.push_back(Frame{});
}

void Writer::end_array() {
  bool empty = frames_.back().empty;
  frames_.pop_back();
  if (!empty && style_ == Style::Pretty) newline_indent(frames_.size());
  out_.push_back(']');
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::string(std::string_view value) {
  before_value();
  append_quoted(out_, value);
}

void Writer::unsigned_integer(std::uint64_t value) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void Writer::signed_integer(std::int64_t value) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void Writer::f32(float value) {
  if (!std::isfinite(value)) return null();
  before_value();
  out_ += format_f32(value);
}

void Writer::f64(double value) {
  if (!std::isfinite(value)) return null();
  before_value();
  out_ += format_f64(value);
}

void Writer::dom(const nlohmann::json& value) { dom_of(value); }
void Writer::dom(const nlohmann::ordered_json& value) { dom_of(value); }

template <class J>
void Writer::dom_of(const J& value) {
  switch (value.type()) {
    case nlohmann::detail::value_t::null:
    case nlohmann::detail::value_t::discarded:
      return null();
    case nlohmann::detail::value_t::boolean:
      return boolean(value.template get<bool>());
    case nlohmann::detail::value_t::number_unsigned:
      return unsigned_integer(value.template get<std::uint64_t>());
    case nlohmann::detail::value_t::number_integer:
      return signed_integer(value.template get<std::int64_t>());
    case nlohmann::detail::value_t::number_float:
      return f64(value.template get<double>());
    case nlohmann::detail::value_t::string:
      return string(value.template get_ref<const std::string&>());
    case nlohmann::detail::value_t::array:
      begin_array();
      for (const auto& e : value) dom_of(e);
      return end_array();
    case nlohmann::detail::value_t::object:
      begin_object();
      for (auto it = value.begin(); it != value.end(); ++it) {
        key(it.key());
        dom_of(it.value());
      }
      return end_object();
    case nlohmann::detail::value_t::binary:
      begin_array();
      for (auto b : value.get_binary()) unsigned_integer(b);
      return end_array();
  }
}

}  // namespace velmaro::json
