#pragma once

// A union tagged by its member "type": a std::variant of described records,
// read and written through the JSON layer like any other member type.
//
//   using Shape = std::variant<Circle, Square>;
//   template <> struct json::Tagged<Shape> {
//     static constexpr std::string_view description = "internally tagged enum Shape";
//     static constexpr std::array<std::string_view, 2> tags{"circle", "square"};  // the variant's order
//   };
//   // Record<Circle>::description = "struct variant Shape::Circle", every field required.
//
// Object form: "type" anywhere, the other members as the record's (unknown
// ones skipped). Array form: the tag, then the record's fields in order; too
// few is "invalid length {i}, expected struct variant … with {N} elements",
// too many "invalid length {n}, expected {N} elements in sequence". The value
// is taken whole first, so in text every error is placed after it. Written
// with "type" first.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/json/codec.h"

namespace velmaro::json {

template <class V>
struct Tagged;

template <class V>
concept TaggedUnion = requires {
  Tagged<V>::tags;
  Tagged<V>::description;
};

namespace detail {

inline constexpr std::string_view kTagKey = "type";
inline constexpr std::string_view kTagExpected = "variant identifier";

// The members of a described record, without its braces.
template <DescribedRecord R>
void write_record_members(Writer& out, const R& value) {
  std::apply(
      [&](const auto&... f) {
        ((out.key(f.key), std::remove_cvref_t<decltype(f)>::codec::write(out, value.*(f.member))), ...);
      },
      Record<R>::fields);
}

}  // namespace detail

template <TaggedUnion V>
struct Codec<V> {
  static constexpr std::size_t K = std::variant_size_v<V>;

  static bool read(TextReader& in, V& out) {
    int c = in.peek_non_blank();
    if (c == -1) return in.fail_at_peek("EOF while parsing a value");
    if (c != '{' && c != '[') return in.peek_invalid_type(Tagged<V>::description);
    std::string_view span;
    if (!in.capture_value(span)) return false;
    std::string error;
    if (!read_captured(span, in.position(), out, error)) {
      in.fail(std::move(error));
      return in.fix_position();
    }
    return true;
  }

  static bool read(const nlohmann::json& in, V& out, std::string& error) {
    std::size_t index = 0;
    if (in.is_object()) {
      auto tag = in.find(detail::kTagKey);
      if (tag == in.end()) {
        error = missing_field(detail::kTagKey);
        return false;
      }
      if (!tag_index(*tag, index, error)) return false;
      return read_alternative_value(index, in, out, error);
    }
    if (in.is_array()) {
      if (in.empty()) {
        error = missing_field(detail::kTagKey);
        return false;
      }
      if (!tag_index(in[0], index, error)) return false;
      const std::size_t given = in.size() - 1;
      const std::size_t fields = field_count(index);
      nlohmann::json rest = nlohmann::json::array();
      for (std::size_t i = 1; i < in.size() && i <= fields; ++i) rest.push_back(in[i]);
      if (!read_alternative_value(index, rest, out, error)) return false;
      if (given > fields) {
        error = too_many(given, fields);
        return false;
      }
      return true;
    }
    error = invalid_type(found_value(in), Tagged<V>::description);
    return false;
  }

  static void write(Writer& out, const V& value) {
    out.begin_object();
    out.key(detail::kTagKey);
    out.string(Tagged<V>::tags[value.index()]);
    std::visit([&](const auto& alternative) { detail::write_record_members(out, alternative); }, value);
    out.end_object();
  }

 private:
  static std::string too_many(std::size_t given, std::size_t fields) {
    return invalid_length(given, std::to_string(fields) + " elements in sequence");
  }

  static bool tag_index(const nlohmann::json& tag, std::size_t& index, std::string& error) {
    if (!tag.is_string()) {
      error = invalid_type(found_value(tag), detail::kTagExpected);
      return false;
    }
    return detail::enum_index_of(Tagged<V>::tags, tag.get_ref<const std::string&>(), index, error);
  }

  // Text already checked to be one well-formed object or array; every error
  // is placed at `after`.
  static bool read_captured(std::string_view span, Position after, V& out, std::string& error) {
    TextReader body(span, after);
    const bool object = body.peek_non_blank() == '{';
    std::string tag;
    if (object) {
      if (!find_tag(span, after, tag, error)) return false;
      std::size_t index = 0;
      if (!detail::enum_index_of(Tagged<V>::tags, tag, index, error)) return false;
      if (!body.open_bracket() || !read_alternative_members(index, body, out) || !body.end_object()) {
        error = body.error().message;
        return false;
      }
      return true;
    }
    bool has = false;
    if (!body.open_bracket() || !body.next_element(has)) {
      error = body.error().message;
      return false;
    }
    if (!has) {
      error = missing_field(detail::kTagKey);
      return false;
    }
    if (!body.read_string(tag, detail::kTagExpected)) {
      error = body.error().message;
      return false;
    }
    std::size_t index = 0;
    if (!detail::enum_index_of(Tagged<V>::tags, tag, index, error)) return false;
    if (!read_alternative_elements(index, body, out)) {
      error = body.error().message;
      return false;
    }
    // Elements beyond the record's fields are counted, then refused.
    const std::size_t fields = field_count(index);
    std::size_t given = fields;
    for (;;) {
      if (!body.next_element(has)) {
        error = body.error().message;
        return false;
      }
      if (!has) break;
      if (!body.skip_value()) {
        error = body.error().message;
        return false;
      }
      ++given;
    }
    if (given > fields) {
      error = too_many(given, fields);
      return false;
    }
    return true;
  }

  // The one "type" member of an object, read as a string.
  static bool find_tag(std::string_view span, Position after, std::string& tag, std::string& error) {
    TextReader scan(span, after);
    bool seen = false;
    std::string key;
    if (!scan.open_bracket()) {
      error = scan.error().message;
      return false;
    }
    for (;;) {
      bool has = false;
      if (!scan.next_key(has, key)) break;
      if (!has) {
        if (!seen) error = missing_field(detail::kTagKey);
        return seen;
      }
      if (!scan.read_colon()) break;
      if (key == detail::kTagKey) {
        if (seen) {
          error = duplicate_field(detail::kTagKey);
          return false;
        }
        if (!scan.read_string(tag, detail::kTagExpected)) break;
        seen = true;
      } else if (!scan.skip_value()) {
        break;
      }
    }
    error = scan.error().message;
    return false;
  }

  template <std::size_t I = 0>
  static std::size_t field_count(std::size_t index) {
    if constexpr (I == K) {
      return 0;
    } else {
      using A = std::variant_alternative_t<I, V>;
      if (index == I) return std::tuple_size_v<std::remove_cvref_t<decltype(Record<A>::fields)>>;
      return field_count<I + 1>(index);
    }
  }

  template <std::size_t I = 0>
  static bool read_alternative_members(std::size_t index, TextReader& body, V& out) {
    if constexpr (I == K) {
      return false;
    } else {
      using A = std::variant_alternative_t<I, V>;
      if (index != I) return read_alternative_members<I + 1>(index, body, out);
      A alternative = record_defaults<A>();
      if (!Codec<A>::read_members(body, alternative)) return false;
      out = std::move(alternative);
      return true;
    }
  }

  template <std::size_t I = 0>
  static bool read_alternative_elements(std::size_t index, TextReader& body, V& out) {
    if constexpr (I == K) {
      return false;
    } else {
      using A = std::variant_alternative_t<I, V>;
      if (index != I) return read_alternative_elements<I + 1>(index, body, out);
      A alternative = record_defaults<A>();
      if (!Codec<A>::read_elements(body, alternative)) return false;
      out = std::move(alternative);
      return true;
    }
  }

  template <std::size_t I = 0>
  static bool read_alternative_value(std::size_t index, const nlohmann::json& in, V& out, std::string& error) {
    if constexpr (I == K) {
      return false;
    } else {
      using A = std::variant_alternative_t<I, V>;
      if (index != I) return read_alternative_value<I + 1>(index, in, out, error);
      A alternative{};
      if (!Codec<A>::read(in, alternative, error)) return false;
      out = std::move(alternative);
      return true;
    }
  }
};

}  // namespace velmaro::json
