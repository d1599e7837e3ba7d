#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace velmaro::json {

// Line from 1; column = bytes of that line read so far.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// The one error of a read. Content errors ("invalid type: …") are made
// without a place; the reader gives them the place where it stopped.
struct Error {
  std::string message;
  std::optional<Position> position;

  // "{message} at line {} column {}" when placed, else the message alone.
  std::string text() const;
};

// A JSON number as read from text: a non-negative integer, a negative integer,
// or anything with a fraction or an exponent (and "-0", and integers beyond 64 bits).
struct Number {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};

// Pull reader over JSON text that keeps the place of every error. Each call
// returns false once an error is stored; the first error wins and the read is
// over. The operations follow one rule for where an error is placed: syntax
// errors at the byte that broke the rule (that byte counted), content errors
// after the value they are about.
//
// Codecs (codec.h) use the structural calls: begin_object / next_key /
// read_colon / end_object, begin_array / next_element / end_array, the scalar
// readers, skip_value for unknown keys, read_dom and capture_value.
class TextReader {
 public:
  explicit TextReader(std::string_view text);

  // A reader over `span`, a value already captured from another reader: every
  // error it reports carries `fixed`, the place the outer reader stood after
  // that value. It counts no nesting (the capture did).
  TextReader(std::string_view span, Position fixed);

  // ---- state
  bool failed() const { return failed_; }
  const Error& error() const { return error_; }
  Position position() const;       // after the bytes read
  Position peek_position() const;  // after the next byte too

  // ---- errors
  bool fail(std::string message);           // content error, placed later by fix_position
  bool fail_here(std::string message);      // placed after the bytes read
  bool fail_at_peek(std::string message);   // placed after the next byte
  // Gives a content error without a place the present one; returns false.
  bool fix_position();

  // ---- bytes
  // Skips blanks (space, tab, line feed, carriage return) and answers the next
  // byte without reading it, or -1 at the end.
  int peek_non_blank();
  void eat() { ++pos_; }
  bool at_end() const { return pos_ >= text_.size(); }

  // After the top-level value only blanks may follow ("trailing characters").
  bool finish();

  // ---- nesting (every object or array read counts one level; 127 allowed)
  bool enter_nesting();
  void leave_nesting();
  // At a "{" or "[": counts the level and eats the bracket; next_key or
  // next_element then reads the first member or element.
  bool open_bracket();

  // ---- scalars (each skips leading blanks)
  // Reads null, true or false exactly after the first letter was eaten:
  // rest is "ull", "rue" or "alse".
  bool parse_ident(std::string_view rest);
  // The next value must be a string; else an invalid-type error naming
  // `expected` (or a syntax error).
  bool read_string(std::string& out, std::string_view expected);
  bool read_bool(bool& out, std::string_view expected);
  bool read_number(Number& out, std::string_view expected);
  // True in `is_null` when the next value is null (then read); else nothing is read.
  bool read_null_if_present(bool& is_null);
  // Consumes the value that is not of the expected kind and stores
  // "invalid type: {found}, expected {}" placed after it (before it for an
  // array or object; "expected value" when no value starts here).
  bool peek_invalid_type(std::string_view expected);
  // Reads a string whose opening quote was already eaten.
  bool parse_string_body(std::string& out);

  // ---- structure
  // Next value must be an object: counts a level and eats "{".
  bool begin_object(std::string_view expected);
  // Before each member: `has` false at "}" (not eaten). On true the key is read.
  bool next_key(bool& has, std::string& key);
  bool read_colon();
  // Eats the "}" after the last member and leaves the level.
  bool end_object();

  bool begin_array(std::string_view expected);
  // Before each element: `has` false at "]" (not eaten).
  bool next_element(bool& has);
  // Eats the "]" after the elements read and leaves the level; more elements
  // give "trailing characters" ("trailing comma" for a lone comma).
  bool end_array();

  // After a content error inside an object or array, reads the closing
  // bracket when it stands next, as a finished read would, so the error is
  // placed after it.
  void close_after_error(char bracket);

  // Reads over one well-formed value of any kind without building it; nesting
  // is not counted and depth costs no stack.
  bool skip_value();

  // Reads one value into a tree (a repeated key keeps the later value);
  // nesting is counted.
  bool read_dom(nlohmann::json& out);
  bool read_dom(nlohmann::ordered_json& out);  // members kept in text order

  // Reads one value (checked like read_dom) and answers its text, for a
  // second pass with TextReader(span, position()).
  bool capture_value(std::string_view& span);

 private:
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  Position position_of(std::size_t index) const;
  bool parse_integer(bool positive, std::size_t start, Number& out);
  bool finish_float(bool positive, std::size_t start, Number& out);
  bool parse_unicode_escape(std::string& out);
  bool decode_hex(std::uint16_t& out);
  bool skip_string_body();
  bool skip_number();
  template <class J>
  bool read_dom_inner(J& out);

  std::string_view text_;
  std::size_t pos_ = 0;
  int remaining_depth_ = 128;
  bool count_depth_ = true;
  bool first_ = false;  // the next member or element is the first of its object or array
  std::optional<Position> fixed_;
  // Where position_of last stopped counting lines (see there).
  mutable std::size_t counted_ = 0;
  mutable std::size_t counted_line_ = 1;
  mutable std::size_t counted_line_start_ = 0;
  bool failed_ = false;
  Error error_;
};

}  // namespace velmaro::json
