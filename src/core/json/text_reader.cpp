#include "core/json/text_reader.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/messages.h"
#include "core/unicode.h"

namespace velmaro::json {

namespace {

bool is_blank(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a number text that does not fit a double is too large (not too
// small): the decimal place of its first significant digit, plus the exponent.
bool overflows(std::string_view number) {
  std::size_t i = 0;
  if (i < number.size() && number[i] == '-') ++i;
  long long magnitude = 0;
  bool significant = false;
  long long leading_fraction_zeros = 0;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    if (number[i] != '0') significant = true;
    if (significant) ++magnitude;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      if (!significant) {
        if (number[i] != '0') significant = true;
        else ++leading_fraction_zeros;
      }
    }
  }
  if (!significant) return false;
  if (magnitude == 0) magnitude = -leading_fraction_zeros;
  long long exponent = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    for (; i < number.size() && is_digit(number[i]); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
    }
  }
  return magnitude + (negative ? -exponent : exponent) > 0;
}

}  // namespace

std::string Error::text() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

TextReader::TextReader(std::string_view text) : text_(text) {}

TextReader::TextReader(std::string_view span, Position fixed) : text_(span), count_depth_(false), fixed_(fixed) {}

// Lines are counted from where the last call stopped: a read asks for places
// in order, so a whole read counts each byte once instead of once per place.
Position TextReader::position_of(std::size_t index) const {
  if (fixed_) return *fixed_;
  if (index > text_.size()) index = text_.size();
  if (index < counted_) {
    counted_ = 0;
    counted_line_ = 1;
    counted_line_start_ = 0;
  }
  const char* base = text_.data();
  while (counted_ < index) {
    const void* hit = std::memchr(base + counted_, '\n', index - counted_);
    if (hit == nullptr) {
      counted_ = index;
      break;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    ++counted_line_;
    counted_line_start_ = at + 1;
    counted_ = at + 1;
  }
  return Position{counted_line_, index - counted_line_start_};
}

Position TextReader::position() const { return position_of(pos_); }

Position TextReader::peek_position() const { return position_of(pos_ < text_.size() ? pos_ + 1 : pos_); }

bool TextReader::fail(std::string message) {
  if (!failed_) {
    failed_ = true;
    error_ = Error{std::move(message), std::nullopt};
  }
  return false;
}

bool TextReader::fail_here(std::string message) {
  if (!failed_) {
    failed_ = true;
    error_ = Error{std::move(message), position()};
  }
  return false;
}

bool TextReader::fail_at_peek(std::string message) {
  if (!failed_) {
    failed_ = true;
    error_ = Error{std::move(message), peek_position()};
  }
  return false;
}

bool TextReader::fix_position() {
  if (failed_ && !error_.position) error_.position = position();
  return false;
}

int TextReader::peek_non_blank() {
  while (pos_ < text_.size() && is_blank(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  return peek();
}

bool TextReader::finish() {
  if (peek_non_blank() != -1) return fail_at_peek("trailing characters");
  return true;
}

bool TextReader::enter_nesting() {
  if (!count_depth_) return true;
  if (--remaining_depth_ == 0) return fail_at_peek("recursion limit exceeded");
  return true;
}

void TextReader::leave_nesting() {
  if (count_depth_) ++remaining_depth_;
}

bool TextReader::open_bracket() {
  if (!enter_nesting()) return false;
  eat();
  first_ = true;
  return true;
}

bool TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return fail_here("EOF while parsing a value");
    char c = text_[pos_++];
    if (c != expected) return fail_here("expected ident");
  }
  return true;
}

bool TextReader::read_string(std::string& out, std::string_view expected) {
  int c = peek_non_blank();
  if (c == -1) return fail_at_peek("EOF while parsing a value");
  if (c != '"') return peek_invalid_type(expected);
  eat();
  return parse_string_body(out);
}

bool TextReader::read_bool(bool& out, std::string_view expected) {
  int c = peek_non_blank();
  if (c == -1) return fail_at_peek("EOF while parsing a value");
  if (c == 't') {
    eat();
    out = true;
    return parse_ident("rue");
  }
  if (c == 'f') {
    eat();
    out = false;
    return parse_ident("alse");
  }
  return peek_invalid_type(expected);
}

bool TextReader::read_number(Number& out, std::string_view expected) {
  int c = peek_non_blank();
  if (c == -1) return fail_at_peek("EOF while parsing a value");
  std::size_t start = pos_;
  if (c == '-') {
    eat();
    return parse_integer(false, start, out);
  }
  if (is_digit(c)) return parse_integer(true, start, out);
  return peek_invalid_type(expected);
}

bool TextReader::read_null_if_present(bool& is_null) {
  is_null = false;
  if (peek_non_blank() != 'n') return true;
  eat();
  if (!parse_ident("ull")) return false;
  is_null = true;
  return true;
}

bool TextReader::peek_invalid_type(std::string_view expected) {
  int c = peek_non_blank();
  std::string found;
  switch (c) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found = found_null();
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found = found_bool(true);
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found = found_bool(false);
      break;
    case '-': {
      std::size_t start = pos_;
      eat();
      Number n;
      if (!parse_integer(false, start, n)) return false;
      found = found_number(n);
      break;
    }
    case '"': {
      eat();
      std::string s;
      if (!parse_string_body(s)) return false;
      found = found_string(s);
      break;
    }
    case '[':
      found = found_sequence();
      break;
    case '{':
      found = found_map();
      break;
    default:
      if (is_digit(c)) {
        Number n;
        if (!parse_integer(true, pos_, n)) return false;
        found = found_number(n);
        break;
      }
      return fail_at_peek("expected value");
  }
  fail(invalid_type(found, expected));
  return fix_position();
}

// Reads the digits of a number whose sign (if any) was eaten; `start` is
// where the number's text begins.
bool TextReader::parse_integer(bool positive, std::size_t start, Number& out) {
  if (at_end()) return fail_here("EOF while parsing a value");
  unsigned char c = static_cast<unsigned char>(text_[pos_++]);
  std::uint64_t significand = 0;
  if (c == '0') {
    if (is_digit(peek())) return fail_at_peek("invalid number");
  } else if (c >= '1' && c <= '9') {
    significand = c - '0';
    while (is_digit(peek())) {
      unsigned digit = static_cast<unsigned>(peek() - '0');
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        // Too long for 64 bits: read on as a floating-point number.
        while (is_digit(peek())) eat();
        if (peek() == '.' || peek() == 'e' || peek() == 'E') break;
        return finish_float(positive, start, out);
      }
      eat();
      significand = significand * 10 + digit;
    }
  } else {
    return fail_here("invalid number");
  }

  if (peek() == '.') {
    eat();
    bool digits = false;
    while (is_digit(peek())) {
      eat();
      digits = true;
    }
    if (!digits) return fail_at_peek(at_end() ? "EOF while parsing a value" : "invalid number");
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    if (at_end()) return fail_here("EOF while parsing a value");
    if (!is_digit(peek())) {
      eat();
      return fail_here("invalid number");
    }
    while (is_digit(peek())) eat();
  }
  std::string_view text = text_.substr(start, pos_ - start);
  if (text.find_first_of(".eE") != std::string_view::npos) return finish_float(positive, start, out);

  if (positive) {
    out.kind = Number::Kind::Unsigned;
    out.u = significand;
    return true;
  }
  // As a signed 64-bit value; "-0" and magnitudes beyond it are floating point.
  auto neg = static_cast<std::int64_t>(0 - significand);
  if (neg >= 0) {
    out.kind = Number::Kind::Float;
    out.f = -static_cast<double>(significand);
    return true;
  }
  out.kind = Number::Kind::Signed;
  out.i = neg;
  return true;
}

bool TextReader::finish_float(bool positive, std::size_t start, Number& out) {
  std::string_view text = text_.substr(start, pos_ - start);
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (overflows(text)) return fail_here("number out of range");
    value = positive ? 0.0 : -0.0;
  } else if (ec != std::errc() || !std::isfinite(value)) {
    return fail_here("number out of range");
  }
  out.kind = Number::Kind::Float;
  out.f = value;
  return true;
}

bool TextReader::decode_hex(std::uint16_t& out) {
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return fail_here("EOF while parsing a string");
  }
  unsigned value = 0;
  bool good = true;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(static_cast<unsigned char>(text_[pos_ + k]));
    if (h < 0) good = false;
    value = value * 16 + static_cast<unsigned>(h < 0 ? 0 : h);
  }
  pos_ += 4;
  if (!good) return fail_here("invalid escape");
  out = static_cast<std::uint16_t>(value);
  return true;
}

bool TextReader::parse_unicode_escape(std::string& out) {
  std::uint16_t n = 0;
  if (!decode_hex(n)) return false;
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(out, n);
    return true;
  }
  // A leading surrogate: the trailing one must follow as another \u escape.
  if (at_end()) return fail_here("EOF while parsing a string");
  if (text_[pos_++] != '\\') return fail_here("unexpected end of hex escape");
  if (at_end()) return fail_here("EOF while parsing a string");
  if (text_[pos_++] != 'u') return fail_here("unexpected end of hex escape");
  std::uint16_t n2 = 0;
  if (!decode_hex(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  append_utf8(out, 0x10000 + ((static_cast<char32_t>(n) - 0xD800) << 10) + (static_cast<char32_t>(n2) - 0xDC00));
  return true;
}

bool TextReader::parse_string_body(std::string& out) {
  out.clear();
  std::size_t segment = pos_;
  for (;;) {
    if (at_end()) return fail_here("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      out.append(text_.substr(segment, pos_ - segment));
      ++pos_;
      break;
    }
    if (c == '\\') {
      out.append(text_.substr(segment, pos_ - segment));
      ++pos_;
      if (at_end()) return fail_here("EOF while parsing a string");
      char e = text_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u':
          if (!parse_unicode_escape(out)) return false;
          break;
        default:
          return fail_here("invalid escape");
      }
      segment = pos_;
      continue;
    }
    if (c < 0x20) {
      ++pos_;
      return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    ++pos_;
  }
  if (!is_valid_utf8(out)) return fail_here("invalid unicode code point");
  return true;
}

bool TextReader::begin_object(std::string_view expected) {
  int c = peek_non_blank();
  if (c == -1) return fail_at_peek("EOF while parsing a value");
  if (c != '{') return peek_invalid_type(expected);
  return open_bracket();
}

bool TextReader::next_key(bool& has, std::string& key) {
  bool first = first_;
  first_ = false;
  has = false;
  int c = peek_non_blank();
  if (c == -1) return fail_at_peek("EOF while parsing an object");
  if (c == '}') return true;
  if (first) {
    if (c != '"') return fail_at_peek("key must be a string");
  } else if (c == ',') {
    eat();
    int d = peek_non_blank();
    if (d == '}') return fail_at_peek("trailing comma");
    if (d == -1) return fail_at_peek("EOF while parsing a value");
    if (d != '"') return fail_at_peek("key must be a string");
  } else {
    return fail_at_peek("expected `,` or `}`");
  }
  eat();
  if (!parse_string_body(key)) return false;
  has = true;
  return true;
}

bool TextReader::read_colon() {
  int c = peek_non_blank();
  if (c == ':') {
    eat();
    return true;
  }
  if (c == -1) return fail_at_peek("EOF while parsing an object");
  return fail_at_peek("expected `:`");
}

bool TextReader::end_object() {
  first_ = false;
  int c = peek_non_blank();
  if (c == '}') {
    eat();
    leave_nesting();
    return true;
  }
  if (c == ',') return fail_at_peek("trailing comma");
  if (c == -1) return fail_at_peek("EOF while parsing an object");
  return fail_at_peek("trailing characters");
}

bool TextReader::begin_array(std::string_view expected) {
  int c = peek_non_blank();
  if (c == -1) return fail_at_peek("EOF while parsing a value");
  if (c != '[') return peek_invalid_type(expected);
  return open_bracket();
}

bool TextReader::next_element(bool& has) {
  bool first = first_;
  first_ = false;
  has = false;
  int c = peek_non_blank();
  if (c == -1) return fail_at_peek("EOF while parsing a list");
  if (c == ']') return true;
  if (first) {
    has = true;
    return true;
  }
  if (c != ',') return fail_at_peek("expected `,` or `]`");
  eat();
  int d = peek_non_blank();
  if (d == ']') return fail_at_peek("trailing comma");
  if (d == -1) return fail_at_peek("EOF while parsing a value");
  has = true;
  return true;
}

bool TextReader::end_array() {
  first_ = false;
  int c = peek_non_blank();
  if (c == ']') {
    eat();
    leave_nesting();
    return true;
  }
  if (c == ',') {
    eat();
    if (peek_non_blank() == ']') return fail_at_peek("trailing comma");
    return fail_at_peek("trailing characters");
  }
  if (c == -1) return fail_at_peek("EOF while parsing a list");
  return fail_at_peek("trailing characters");
}

void TextReader::close_after_error(char bracket) {
  if (!failed_ || error_.position) return;
  int c = peek_non_blank();
  if (c == bracket) {
    eat();
  } else if (bracket == ']' && c == ',') {
    eat();
    peek_non_blank();
  }
}

bool TextReader::skip_string_body() {
  for (;;) {
    if (at_end()) return fail_here("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      ++pos_;
      if (at_end()) return fail_here("EOF while parsing a string");
      char e = text_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        case 'u': {
          // Any four hex digits: a skipped text is not checked for pairing.
          std::uint16_t ignored = 0;
          if (!decode_hex(ignored)) return false;
          break;
        }
        default:
          return fail_here("invalid escape");
      }
      continue;
    }
    if (c < 0x20) {
      ++pos_;
      return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    ++pos_;
  }
}

bool TextReader::skip_number() {
  int c = at_end() ? 0 : static_cast<unsigned char>(text_[pos_++]);
  if (c == '0') {
    if (is_digit(peek())) return fail_at_peek("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) eat();
  } else {
    return fail_here("invalid number");
  }
  if (peek() == '.') {
    eat();
    bool digits = false;
    while (is_digit(peek())) {
      eat();
      digits = true;
    }
    if (!digits) return fail_at_peek("invalid number");
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    int d = at_end() ? 0 : static_cast<unsigned char>(text_[pos_++]);
    if (!is_digit(d)) return fail_here("invalid number");
    while (is_digit(peek())) eat();
  }
  return true;
}

// An explicit stack of open brackets, so a value nested a million deep costs
// a million bytes, not a million stack frames.
bool TextReader::skip_value() {
  std::vector<char> stack;
  for (;;) {
    // A value.
    int c = peek_non_blank();
    if (c == -1) return fail_at_peek("EOF while parsing a value");
    bool opened = false;
    switch (c) {
      case 'n': eat(); if (!parse_ident("ull")) return false; break;
      case 't': eat(); if (!parse_ident("rue")) return false; break;
      case 'f': eat(); if (!parse_ident("alse")) return false; break;
      case '-': eat(); if (!skip_number()) return false; break;
      case '"': eat(); if (!skip_string_body()) return false; break;
      case '[':
      case '{':
        eat();
        stack.push_back(static_cast<char>(c));
        opened = true;
        break;
      default:
        if (is_digit(c)) {
          if (!skip_number()) return false;
          break;
        }
        return fail_at_peek("expected value");
    }
    // What follows it: closing brackets, then a comma or the end.
    bool accept_comma = !opened;
    for (;;) {
      if (stack.empty()) return true;
      char frame = stack.back();
      int d = peek_non_blank();
      if (d == -1) return fail_at_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (d == ',' && accept_comma) {
        eat();
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        eat();
        stack.pop_back();
        accept_comma = true;
        continue;
      }
      if (accept_comma) return fail_at_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    // Inside an object a key and a colon come before the next value.
    if (stack.back() == '{') {
      int k = peek_non_blank();
      if (k == -1) return fail_at_peek("EOF while parsing an object");
      if (k != '"') return fail_at_peek("key must be a string");
      eat();
      if (!skip_string_body()) return false;
      int colon = peek_non_blank();
      if (colon == -1) return fail_at_peek("EOF while parsing an object");
      if (colon != ':') return fail_at_peek("expected `:`");
      eat();
    }
  }
}

bool TextReader::read_dom(nlohmann::json& out) {
  bool saved_first = first_;
  bool ok = read_dom_inner(out);
  first_ = saved_first;
  return ok;
}

bool TextReader::read_dom(nlohmann::ordered_json& out) {
  bool saved_first = first_;
  bool ok = read_dom_inner(out);
  first_ = saved_first;
  return ok;
}

template <class J>
bool TextReader::read_dom_inner(J& out) {
  int c = peek_non_blank();
  if (c == -1) return fail_at_peek("EOF while parsing a value");
  switch (c) {
    case 'n':
      eat();
      out = nullptr;
      return parse_ident("ull");
    case 't':
      eat();
      out = true;
      return parse_ident("rue");
    case 'f':
      eat();
      out = false;
      return parse_ident("alse");
    case '"': {
      eat();
      std::string s;
      if (!parse_string_body(s)) return false;
      out = std::move(s);
      return true;
    }
    case '[': {
      if (!open_bracket()) return false;
      out = J::array();
      for (;;) {
        bool has = false;
        if (!next_element(has)) return false;
        if (!has) break;
        J element;
        if (!read_dom_inner(element)) return false;
        out.push_back(std::move(element));
      }
      return end_array();
    }
    case '{': {
      if (!open_bracket()) return false;
      out = J::object();
      std::string key;
      for (;;) {
        bool has = false;
        if (!next_key(has, key)) return false;
        if (!has) break;
        if (!read_colon()) return false;
        J member;
        if (!read_dom_inner(member)) return false;
        out[key] = std::move(member);
      }
      return end_object();
    }
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    std::size_t start = pos_;
    bool positive = c != '-';
    if (!positive) eat();
    Number n;
    if (!parse_integer(positive, start, n)) return false;
    switch (n.kind) {
      case Number::Kind::Unsigned: out = n.u; break;
      case Number::Kind::Signed: out = n.i; break;
      case Number::Kind::Float: out = n.f; break;
    }
    return true;
  }
  return fail_at_peek("expected value");
}

namespace {

// A tree that keeps nothing: capture_value checks a value exactly as read_dom
// does (same errors, same places) without allocating its nodes.
struct DiscardedValue {
  static DiscardedValue array() { return {}; }
  static DiscardedValue object() { return {}; }
  template <class T>
  DiscardedValue& operator=(T&&) {
    return *this;
  }
  void push_back(DiscardedValue&&) {}
  DiscardedValue& operator[](const std::string&) { return *this; }
};

}  // namespace

bool TextReader::capture_value(std::string_view& span) {
  peek_non_blank();
  std::size_t start = pos_;
  bool saved_first = first_;
  DiscardedValue ignored;
  bool ok = read_dom_inner(ignored);
  first_ = saved_first;
  if (!ok) return false;
  span = text_.substr(start, pos_ - start);
  return true;
}

}  // namespace velmaro::json
