#include "core/output_lines.h"

#include "core/unicode.h"

namespace velmaro::inline core {

std::optional<std::string> OutputLineSplitter::next_line() {
  const std::size_t lf = pending_.find('\n', scanned_);
  if (lf == std::string::npos) {
    scanned_ = pending_.size();
    return std::nullopt;
  }
  std::size_t end = lf;
  if (end > 0 && pending_[end - 1] == '\r') --end;
  std::string line = decode_utf8_lossy(std::string_view(pending_).substr(0, end));
  pending_.erase(0, lf + 1);
  scanned_ = 0;
  return line;
}

std::optional<std::string> OutputLineSplitter::finish() {
  if (pending_.empty()) return std::nullopt;
  std::string line = decode_utf8_lossy(pending_);
  pending_.clear();
  scanned_ = 0;
  return line;
}

}  // namespace velmaro::core
