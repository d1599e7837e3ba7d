#pragma once

// The one strict JSON layer: every record of the program (configuration,
// presets, keymaps, requests, command arguments) is read and written through
// it, so the reading rules and the error texts are the same everywhere.
//
// Describe a record once, next to its type; both readers and both writers use
// the description:
//
//   enum class AppMode : std::uint8_t { Admin, User };
//   template <> struct json::Enum<AppMode> {
//     static constexpr std::array<std::string_view, 2> names{"admin", "user"};
//   };
//
//   struct WindowGeometry { std::int32_t x = 0, y = 0; std::uint32_t width = 0, height = 0; };
//   template <> struct json::Record<WindowGeometry> {
//     static constexpr std::string_view name = "WindowGeometry";
//     static constexpr auto fields = std::tuple{
//         json::required("x", &WindowGeometry::x), json::required("y", &WindowGeometry::y),
//         json::required("width", &WindowGeometry::width), json::required("height", &WindowGeometry::height)};
//   };
//
//   json::Parsed<WindowGeometry> g = json::from_text<WindowGeometry>(R"({"x":1,"y":2,"width":3})");
//   // !g.ok(), g.error() == "missing field `height` at line 1 column 23"
//   json::Parsed<WindowGeometry> h = json::from_value<WindowGeometry>(nlohmann::json::parse("[1,2,3,4]"));
//   std::string compact = json::to_compact(h.value());   // {"x":1,"y":2,"width":3,"height":4}
//   std::string pretty = json::to_pretty(h.value());     // indented by two spaces
//
// What the description gives:
// - object form (exact keys; unknown keys skipped, their value still checked
//   in text; a repeated known key is "duplicate field `k`" in text; missing
//   keys keep the value of `T{}` — or of `Record<T>::defaults()` — except
//   required ones: "missing field `k`");
// - array form (fields in order; a short array keeps the defaults, unless it
//   stops before a required field: "invalid length i, expected struct T with
//   N elements"; a long one is "trailing characters" in text, "invalid length
//   n, expected fewer elements in array" from a value);
// - enumerations as a name or {"name": null}; std::optional<U> takes null;
//   integers are checked against their width ("u16", "i32", …); f32 takes any
//   number but refuses one the float cannot hold (1e39: invalid value).
//
// Member types: bool, std::string, integers, float, std::optional<U>,
// std::vector<U>, std::map<std::string, U>, nlohmann::json (any value kept as
// a tree), described records and enums. A type with another shape (a tagged
// union, a list with its own element rule) specialises json::Codec<T> by hand
// with the TextReader calls; field_with<C>(key, member) gives one field its own
// codec C. For a value that must be taken whole before it can be read (a
// union tagged by one of its members), TextReader::capture_value gives its
// text, and TextReader(span, outer.position()) reads it again with every error
// placed where the outer reader stood; Codec<R>::read_members and
// read_elements read a described record's members or remaining elements from
// there.
//
// Writers put the keys in the description's order: to_compact for replies and
// events, to_pretty (two blanks per level) for files. Floats in the shortest
// text that reads back as the same float, "1.0" for one, null if not finite.

#include "core/json/codec.h"
#include "core/json/messages.h"
#include "core/json/text_reader.h"
#include "core/json/writer.h"
