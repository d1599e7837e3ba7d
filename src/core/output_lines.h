#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmaro::inline core {

// Cuts a child's output stream into lines as it arrives: a line ends at a line
// feed, which is removed together with a carriage return just before it; any
// other carriage return stays. The rest of the stream after the last line feed
// is one more line at the end. Lines come out as UTF-8, each invalid sequence
// replaced by U+FFFD (a sequence split between two reads is decoded whole).
class OutputLineSplitter {
 public:
  void append(std::string_view bytes) { pending_.append(bytes); }
  // The next complete line, or none until more bytes arrive.
  std::optional<std::string> next_line();
  // At the end of the stream: the unterminated rest, if there is any.
  std::optional<std::string> finish();

 private:
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of pending_ known to hold no line feed
};

}  // namespace velmaro::core
