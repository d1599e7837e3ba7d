#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/messages.h"
#include "core/json/text_reader.h"
#include "core/json/writer.h"

namespace velmaro::json {

// ---------------------------------------------------------------------------
// Outcome of a read: the whole value or one error text.

template <class T>
class [[nodiscard]] Parsed {
 public:
  Parsed(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  static Parsed failure(std::string error) { return Parsed(std::in_place_index<1>, std::move(error)); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  template <std::size_t I, class A>
  Parsed(std::in_place_index_t<I> i, A&& a) : v_(i, std::forward<A>(a)) {}
  std::variant<T, std::string> v_;
};

// ---------------------------------------------------------------------------
// Codec<T>: how one C++ type is read from text, read from a parsed value and
// written. Specialised below for the built-in kinds, for every type with a
// Record<T> or Enum<T> description, and by hand for anything else (tagged
// unions). Each specialisation has
//   static bool read(TextReader& in, T& out);                        // false: error in `in`
//   static bool read(const nlohmann::json& in, T& out, std::string& error);
//   static void write(Writer& out, const T& value);
// `out` is unspecified after a failed read; callers drop it.

template <class T, class Enable = void>
struct Codec;

// Record<T>: the one description of a record, used by both readers and the
// writer. Specialise with
//   static constexpr std::string_view name = "EngineConfig";   // "struct EngineConfig" in errors
//   static constexpr auto fields = std::tuple{field("adbPath", &EngineConfig::adbPath), …};
// Fields are in declaration order (key order of the writer, element order of
// the array form). A key missing from the input keeps the value the record has
// when built by `T{}`, or by `static T defaults()` when the description has one.
// Optional: `static constexpr std::string_view description` replaces
// "struct {name}" in errors.
template <class T>
struct Record;

// Enum<E>: the names of an enumeration in declaration order; the value of a
// name is its index. Specialise with
//   static constexpr std::array<std::string_view, 2> names{"admin", "user"};
template <class E>
struct Enum;

template <class T>
concept DescribedRecord = requires {
  Record<T>::name;
  Record<T>::fields;
};

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires { Enum<E>::names; };

// One field of a record. C is the codec of the member (Codec<M> unless a
// field needs its own reading rule).
template <class Owner, class M, class C>
struct Field {
  std::string_view key;
  M Owner::*member;
  bool required = false;
  bool omit_when_absent = false;  // an absent optional is left out when written

  using owner_type = Owner;
  using member_type = M;
  using codec = C;

  // Must be present in the object form; the array form must reach it.
  constexpr Field as_required() const {
    Field f = *this;
    f.required = true;
    return f;
  }
  constexpr Field omitted_when_absent() const {
    Field f = *this;
    f.omit_when_absent = true;
    return f;
  }
};

template <class Owner, class M>
constexpr Field<Owner, M, Codec<M>> field(std::string_view key, M Owner::*member) {
  return {key, member};
}
template <class Owner, class M>
constexpr Field<Owner, M, Codec<M>> required(std::string_view key, M Owner::*member) {
  return {key, member, true};
}
// A field read and written by its own codec C.
template <class C, class Owner, class M>
constexpr Field<Owner, M, C> field_with(std::string_view key, M Owner::*member) {
  return {key, member};
}

// ---------------------------------------------------------------------------
// Entry points.

// One whole document: the value, then only blanks. Errors end with
// " at line {} column {}".
template <class T>
Parsed<T> from_text(std::string_view text);

// A value the dispatcher already parsed (members in byte-wise key order, no
// repeated keys). Errors carry no place.
template <class T>
Parsed<T> from_value(const nlohmann::json& value);

template <class T>
void write(Writer& out, const T& value) {
  Codec<T>::write(out, value);
}

template <class T>
std::string to_compact(const T& value) {
  Writer w(Writer::Style::Compact);
  Codec<T>::write(w, value);
  return w.take();
}

template <class T>
std::string to_pretty(const T& value) {
  Writer w(Writer::Style::Pretty);
  Codec<T>::write(w, value);
  return w.take();
}

// ---------------------------------------------------------------------------
// Built-in kinds.

template <>
struct Codec<bool> {
  static bool read(TextReader& in, bool& out) { return in.read_bool(out, "a boolean"); }
  static bool read(const nlohmann::json& in, bool& out, std::string& error) {
    if (!in.is_boolean()) {
      error = invalid_type(found_value(in), "a boolean");
      return false;
    }
    out = in.get<bool>();
    return true;
  }
  static void write(Writer& out, bool value) { out.boolean(value); }
};

template <>
struct Codec<std::string> {
  static bool read(TextReader& in, std::string& out) { return in.read_string(out, "a string"); }
  static bool read(const nlohmann::json& in, std::string& out, std::string& error) {
    if (!in.is_string()) {
      error = invalid_type(found_value(in), "a string");
      return false;
    }
    out = in.get_ref<const std::string&>();
    return true;
  }
  static void write(Writer& out, const std::string& value) { out.string(value); }
};

namespace detail {

template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_signed_v<I>) {
    if constexpr (sizeof(I) == 1) return "i8";
    else if constexpr (sizeof(I) == 2) return "i16";
    else if constexpr (sizeof(I) == 4) return "i32";
    else return "i64";
  } else {
    if constexpr (sizeof(I) == 1) return "u8";
    else if constexpr (sizeof(I) == 2) return "u16";
    else if constexpr (sizeof(I) == 4) return "u32";
    else return "u64";
  }
}

// A number into an integer type: whole numbers only, within range.
template <class I>
bool integer_from_number(const Number& n, I& out, std::string& error) {
  constexpr auto name = integer_name<I>();
  using L = std::numeric_limits<I>;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u > static_cast<std::uint64_t>(L::max())) {
        error = invalid_value(found_unsigned(n.u), name);
        return false;
      }
      out = static_cast<I>(n.u);
      return true;
    case Number::Kind::Signed:
      if constexpr (std::is_unsigned_v<I>) {
        error = invalid_value(found_signed(n.i), name);
        return false;
      } else {
        if (n.i < static_cast<std::int64_t>(L::min())) {
          error = invalid_value(found_signed(n.i), name);
          return false;
        }
        out = static_cast<I>(n.i);
        return true;
      }
    case Number::Kind::Float:
      error = invalid_type(found_float(n.f), name);
      return false;
  }
  return false;
}

// nlohmann's numbers as the text reader's.
bool number_of_value(const nlohmann::json& v, Number& out);

}  // namespace detail

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>> {
  static bool read(TextReader& in, I& out) {
    Number n;
    if (!in.read_number(n, detail::integer_name<I>())) return false;
    std::string error;
    if (!detail::integer_from_number(n, out, error)) {
      in.fail(std::move(error));
      return in.fix_position();
    }
    return true;
  }
  static bool read(const nlohmann::json& in, I& out, std::string& error) {
    Number n;
    if (!detail::number_of_value(in, n)) {
      error = invalid_type(found_value(in), detail::integer_name<I>());
      return false;
    }
    return detail::integer_from_number(n, out, error);
  }
  static void write(Writer& out, I value) {
    if constexpr (std::is_signed_v<I>) out.signed_integer(value);
    else out.unsigned_integer(value);
  }
};

namespace detail {
// Any number narrowed to the nearest 32-bit float; a value the float cannot
// hold (1e39) is refused rather than kept as an infinity that would be
// written as null and then refused on the next read.
bool f32_from_number(const Number& n, float& out, std::string& error);
}  // namespace detail

template <>
struct Codec<float> {
  static bool read(TextReader& in, float& out) {
    Number n;
    if (!in.read_number(n, "f32")) return false;
    std::string error;
    if (!detail::f32_from_number(n, out, error)) {
      in.fail(std::move(error));
      return in.fix_position();
    }
    return true;
  }
  static bool read(const nlohmann::json& in, float& out, std::string& error) {
    Number n;
    if (!detail::number_of_value(in, n)) {
      error = invalid_type(found_value(in), "f32");
      return false;
    }
    return detail::f32_from_number(n, out, error);
  }
  static void write(Writer& out, float value) { out.f32(value); }
};

template <class U>
struct Codec<std::optional<U>> {
  static bool read(TextReader& in, std::optional<U>& out) {
    bool is_null = false;
    if (!in.read_null_if_present(is_null)) return false;
    if (is_null) {
      out.reset();
      return true;
    }
    U value{};
    if (!Codec<U>::read(in, value)) return false;
    out = std::move(value);
    return true;
  }
  static bool read(const nlohmann::json& in, std::optional<U>& out, std::string& error) {
    if (in.is_null()) {
      out.reset();
      return true;
    }
    U value{};
    if (!Codec<U>::read(in, value, error)) return false;
    out = std::move(value);
    return true;
  }
  static void write(Writer& out, const std::optional<U>& value) {
    if (value) Codec<U>::write(out, *value);
    else out.null();
  }
};

template <class U>
struct Codec<std::vector<U>> {
  static bool read(TextReader& in, std::vector<U>& out) {
    if (!in.begin_array("a sequence")) return false;
    out.clear();
    for (;;) {
      bool has = false;
      if (!in.next_element(has)) return false;
      if (!has) break;
      U element{};
      if (!Codec<U>::read(in, element)) return false;
      out.push_back(std::move(element));
    }
    return in.end_array();
  }
  static bool read(const nlohmann::json& in, std::vector<U>& out, std::string& error) {
    if (!in.is_array()) {
      error = invalid_type(found_value(in), "a sequence");
      return false;
    }
    out.clear();
    out.reserve(in.size());
    for (const auto& e : in) {
      U element{};
      if (!Codec<U>::read(e, element, error)) return false;
      out.push_back(std::move(element));
    }
    return true;
  }
  static void write(Writer& out, const std::vector<U>& value) {
    out.begin_array();
    for (const auto& e : value) Codec<U>::write(out, e);
    out.end_array();
  }
};

// A map from text keys; in text a repeated key keeps the later value.
template <class U>
struct Codec<std::map<std::string, U>> {
  static bool read(TextReader& in, std::map<std::string, U>& out) {
    if (!in.begin_object("a map")) return false;
    out.clear();
    std::string key;
    for (;;) {
      bool has = false;
      if (!in.next_key(has, key)) return false;
      if (!has) break;
      if (!in.read_colon()) return false;
      U element{};
      if (!Codec<U>::read(in, element)) return false;
      out.insert_or_assign(key, std::move(element));
    }
    return in.end_object();
  }
  static bool read(const nlohmann::json& in, std::map<std::string, U>& out, std::string& error) {
    if (!in.is_object()) {
      error = invalid_type(found_value(in), "a map");
      return false;
    }
    out.clear();
    for (auto it = in.begin(); it != in.end(); ++it) {
      U element{};
      if (!Codec<U>::read(it.value(), element, error)) return false;
      out.emplace(it.key(), std::move(element));
    }
    return true;
  }
  static void write(Writer& out, const std::map<std::string, U>& value) {
    out.begin_object();
    for (const auto& [k, v] : value) {
      out.key(k);
      Codec<U>::write(out, v);
    }
    out.end_object();
  }
};

// Any JSON value, kept as a tree (a value of no fixed shape, or a record
// whose type lives elsewhere). In text a repeated key keeps the later value.
template <>
struct Codec<nlohmann::json> {
  static bool read(TextReader& in, nlohmann::json& out) { return in.read_dom(out); }
  static bool read(const nlohmann::json& in, nlohmann::json& out, std::string&) {
    out = in;
    return true;
  }
  static void write(Writer& out, const nlohmann::json& value) { out.dom(value); }
};

// The same, keeping the members in the order they were given (in text).
nlohmann::ordered_json to_ordered(const nlohmann::json& value);

template <>
struct Codec<nlohmann::ordered_json> {
  static bool read(TextReader& in, nlohmann::ordered_json& out) { return in.read_dom(out); }
  static bool read(const nlohmann::json& in, nlohmann::ordered_json& out, std::string&) {
    out = to_ordered(in);
    return true;
  }
  static void write(Writer& out, const nlohmann::ordered_json& value) { out.dom(value); }
};

// ---------------------------------------------------------------------------
// Enumerations: a name, or a one-key object whose value is null.

namespace detail {
bool enum_index_of(std::span<const std::string_view> names, std::string_view name, std::size_t& index,
                   std::string& error);
bool enum_read_text(TextReader& in, std::span<const std::string_view> names, std::size_t& index);
bool enum_read_value(const nlohmann::json& in, std::span<const std::string_view> names, std::size_t& index,
                     std::string& error);
}  // namespace detail

template <DescribedEnum E>
constexpr std::string_view enum_name(E value) {
  return Enum<E>::names[static_cast<std::size_t>(value)];
}

// The value of an exact name, or the unknown-variant error.
template <DescribedEnum E>
Parsed<E> enum_from_name(std::string_view name) {
  std::size_t index = 0;
  std::string error;
  if (!detail::enum_index_of(Enum<E>::names, name, index, error)) return Parsed<E>::failure(std::move(error));
  return static_cast<E>(index);
}

template <DescribedEnum E>
struct Codec<E> {
  static bool read(TextReader& in, E& out) {
    std::size_t index = 0;
    if (!detail::enum_read_text(in, Enum<E>::names, index)) return false;
    out = static_cast<E>(index);
    return true;
  }
  static bool read(const nlohmann::json& in, E& out, std::string& error) {
    std::size_t index = 0;
    if (!detail::enum_read_value(in, Enum<E>::names, index, error)) return false;
    out = static_cast<E>(index);
    return true;
  }
  static void write(Writer& out, E value) { out.string(enum_name(value)); }
};

// ---------------------------------------------------------------------------
// Records: the object form or the array form of their fields.

template <DescribedRecord T>
T record_defaults() {
  if constexpr (requires { Record<T>::defaults(); }) return Record<T>::defaults();
  else return T{};
}

// "struct {name}" in errors, or the description's own `description` text
// when it has one (e.g. "struct variant KeymapBinding::Tap").
template <DescribedRecord T>
std::string record_description() {
  if constexpr (requires { Record<T>::description; }) return std::string(Record<T>::description);
  else return "struct " + std::string(Record<T>::name);
}

template <DescribedRecord T>
struct Codec<T> {
  static constexpr std::size_t N = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

  static bool read(TextReader& in, T& out) {
    int c = in.peek_non_blank();
    if (c == -1) return in.fail_at_peek("EOF while parsing a value");
    if (c == '{') {
      if (!in.open_bracket()) return false;
      out = record_defaults<T>();
      if (!read_members(in, out)) {
        in.close_after_error('}');
        return in.fix_position();
      }
      return in.end_object();
    }
    if (c == '[') {
      if (!in.open_bracket()) return false;
      out = record_defaults<T>();
      if (!read_elements(in, out)) {
        in.close_after_error(']');
        return in.fix_position();
      }
      return in.end_array();
    }
    return in.peek_invalid_type(record_description<T>());
  }

  static bool read(const nlohmann::json& in, T& out, std::string& error) {
    if (in.is_object()) {
      out = record_defaults<T>();
      std::array<bool, N> seen{};
      for (auto it = in.begin(); it != in.end(); ++it) {
        std::size_t idx = index_of(it.key());
        if (idx == N) continue;
        if (!read_field_value(idx, it.value(), out, error, std::make_index_sequence<N>{})) return false;
        seen[idx] = true;
      }
      return check_required(seen, error);
    }
    if (in.is_array()) {
      out = record_defaults<T>();
      std::size_t i = 0;
      for (; i < N && i < in.size(); ++i) {
        if (!read_field_value(i, in[i], out, error, std::make_index_sequence<N>{})) return false;
      }
      if (i < N) {
        std::size_t missing = first_required_from(i);
        if (missing < N) {
          error = invalid_length(missing, length_description());
          return false;
        }
      }
      if (in.size() > N) {
        error = invalid_length(in.size(), "fewer elements in array");
        return false;
      }
      return true;
    }
    error = invalid_type(found_value(in), record_description<T>());
    return false;
  }

  static void write(Writer& out, const T& value) {
    out.begin_object();
    std::apply([&](const auto&... f) { (write_field(out, value, f), ...); }, Record<T>::fields);
    out.end_object();
  }

  // The members of an object whose "{" was read, up to its "}" (not read).
  static bool read_members(TextReader& in, T& out) {
    std::array<bool, N> seen{};
    std::string key;
    for (;;) {
      bool has = false;
      if (!in.next_key(has, key)) return false;
      if (!has) break;
      std::size_t idx = index_of(key);
      if (idx == N) {
        if (!in.read_colon() || !in.skip_value()) return false;
        continue;
      }
      if (seen[idx]) return in.fail(duplicate_field(key));
      if (!in.read_colon()) return false;
      if (!read_field_text(idx, in, out, std::make_index_sequence<N>{})) return false;
      seen[idx] = true;
    }
    std::string error;
    if (!check_required(seen, error)) return in.fail(std::move(error));
    return true;
  }

  // The elements of an array whose "[" was read, as the fields in order; the
  // "]" (or what follows the last field) is not read.
  static bool read_elements(TextReader& in, T& out) {
    for (std::size_t i = 0; i < N; ++i) {
      bool has = false;
      if (!in.next_element(has)) return false;
      if (!has) {
        std::size_t missing = first_required_from(i);
        if (missing < N) return in.fail(invalid_length(missing, length_description()));
        return true;
      }
      if (!read_field_text(i, in, out, std::make_index_sequence<N>{})) return false;
    }
    return true;
  }

  static std::size_t index_of(std::string_view key) {
    static constexpr auto keys = std::apply(
        [](const auto&... f) { return std::array<std::string_view, N>{f.key...}; }, Record<T>::fields);
    for (std::size_t i = 0; i < N; ++i) {
      if (keys[i] == key) return i;
    }
    return N;
  }

  static std::string length_description() {
    return record_description<T>() + " with " + std::to_string(N) + " elements";
  }

 private:
  static std::size_t first_required_from(std::size_t from) {
    static constexpr auto req = std::apply(
        [](const auto&... f) { return std::array<bool, N>{f.required...}; }, Record<T>::fields);
    for (std::size_t i = from; i < N; ++i) {
      if (req[i]) return i;
    }
    return N;
  }

  static bool check_required(const std::array<bool, N>& seen, std::string& error) {
    static constexpr auto req = std::apply(
        [](const auto&... f) { return std::array<bool, N>{f.required...}; }, Record<T>::fields);
    for (std::size_t i = 0; i < N; ++i) {
      if (req[i] && !seen[i]) {
        error = missing_field(key_at(i));
        return false;
      }
    }
    return true;
  }

  static std::string_view key_at(std::size_t i) {
    static constexpr auto keys = std::apply(
        [](const auto&... f) { return std::array<std::string_view, N>{f.key...}; }, Record<T>::fields);
    return keys[i];
  }

  template <std::size_t I>
  static bool read_one_text(TextReader& in, T& out) {
    const auto& f = std::get<I>(Record<T>::fields);
    using C = typename std::remove_cvref_t<decltype(f)>::codec;
    return C::read(in, out.*(f.member));
  }
  template <std::size_t... I>
  static bool read_field_text(std::size_t idx, TextReader& in, T& out, std::index_sequence<I...>) {
    bool ok = false;
    (void)((idx == I ? (ok = read_one_text<I>(in, out), true) : false) || ...);
    return ok;
  }

  template <std::size_t I>
  static bool read_one_value(const nlohmann::json& in, T& out, std::string& error) {
    const auto& f = std::get<I>(Record<T>::fields);
    using C = typename std::remove_cvref_t<decltype(f)>::codec;
    return C::read(in, out.*(f.member), error);
  }
  template <std::size_t... I>
  static bool read_field_value(std::size_t idx, const nlohmann::json& in, T& out, std::string& error,
                               std::index_sequence<I...>) {
    bool ok = false;
    (void)((idx == I ? (ok = read_one_value<I>(in, out, error), true) : false) || ...);
    return ok;
  }

  template <class F>
  static void write_field(Writer& out, const T& value, const F& f) {
    const auto& member = value.*(f.member);
    if constexpr (requires { member.has_value(); }) {
      if (f.omit_when_absent && !member.has_value()) return;
    }
    out.key(f.key);
    F::codec::write(out, member);
  }
};

// ---------------------------------------------------------------------------

template <class T>
Parsed<T> from_text(std::string_view text) {
  TextReader in(text);
  T value{};
  if (!Codec<T>::read(in, value) || !in.finish()) return Parsed<T>::failure(in.error().text());
  return Parsed<T>(std::move(value));
}

template <class T>
Parsed<T> from_value(const nlohmann::json& value) {
  T out{};
  std::string error;
  if (!Codec<T>::read(value, out, error)) return Parsed<T>::failure(std::move(error));
  return Parsed<T>(std::move(out));
}

}  // namespace velmaro::json
