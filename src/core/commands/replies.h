#pragma once

#include <string>
#include <string_view>

#include "core/json/codec.h"
#include "core/result.h"

// Reply writers: a command's value as one compact JSON text (no blanks, no
// line breaks, members in the type's declared order, absent values as null,
// texts escaped as JSON requires and otherwise written as they are).
//
// Every type the JSON layer can write is a reply type: texts, booleans,
// integers, optional values, lists, parsed values, and every record or
// enumeration with a description (json::Record / json::Enum next to the
// type). A reply type of another shape brings its own json::Codec.

namespace velmaro::inline core {

namespace commands::detail {
// The page reads the reply as UTF-8: a text that is not (a file name, a
// tool's output) has its malformed bytes replaced by U+FFFD rather than
// making the whole reply unreadable.
std::string valid_utf8(std::string text);
}  // namespace commands::detail

// A command that returns nothing answers the four characters null.
inline std::string to_reply_json(Unit) { return "null"; }

std::string to_reply_json(std::string_view text);

template <class T>
  requires requires(json::Writer& out, const T& value) { json::Codec<T>::write(out, value); }
std::string to_reply_json(const T& value) {
  return commands::detail::valid_utf8(json::to_compact(value));
}

}  // namespace velmaro::core
