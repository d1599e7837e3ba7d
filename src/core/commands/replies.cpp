#include "core/commands/replies.h"

#include "core/unicode.h"

namespace velmaro::inline core {

std::string commands::detail::valid_utf8(std::string text) {
  if (is_valid_utf8(text)) return text;
  return decode_utf8_lossy(text);
}

std::string to_reply_json(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  json::append_quoted(out, text);
  return commands::detail::valid_utf8(std::move(out));
}

}  // namespace velmaro::core
