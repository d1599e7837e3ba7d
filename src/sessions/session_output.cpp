/*
 * Spreads the output lines of a session over a bounded capture per stream, the engine log and an
 * optional log file. read_session_output is the entry point and the other pieces serve it. The
 * captures and the log file lock their own mutexes, so lines from the two streams can arrive at
 * the same time.
 */
#include "sessions/session_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "core/time_stamps.h"
#include "core/unicode.h"
#include "platform/log_file.h"

namespace velmaro::inline sessions {

void OutputCapture::append(std::string line) {
  std::lock_guard lock(mutex_);
  // Added first and trimmed after: the 201st line pushes out the first.
  lines_.push_back(std::move(line));
  while (lines_.size() > kMaxLines) lines_.pop_front();
}

std::vector<std::string> OutputCapture::snapshot() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

std::vector<std::string> snapshot_output_lines(const OutputCapture& capture) { return capture.snapshot(); }

std::shared_ptr<SessionLogFile> SessionLogFile::open(const std::filesystem::path& path) {
  std::error_code ec;
  // The error is not checked because a folder that is really missing makes the open below fail,
  // which returns null.
  std::filesystem::create_directories(path.parent_path(), ec);
  bool created = false;
  auto fd = platform::open_private_file(path, platform::PrivateOpen::Append, &created);
  if (!fd) return nullptr;
  // The constructor is private, so make_shared cannot be used. From here the object owns the
  // descriptor and closes it in its destructor.
  return std::shared_ptr<SessionLogFile>(new SessionLogFile(*fd, path, created));
}

SessionLogFile::~SessionLogFile() { ::close(fd_); }

void SessionLogFile::discard() {
  // A file that was there before this open may hold earlier lines, so it is kept.
  if (!created_) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

void SessionLogFile::write_line(std::string_view stream, std::string_view line) {
  // Formatted before locking, so the mutex covers only the write and lines of the two streams do
  // not mix.
  const std::string text =
      fmt::format("[{}] [{}] {}\n", format_rfc3339_utc(std::chrono::system_clock::now()), stream, line);
  std::lock_guard lock(mutex_);
  platform::write_all(fd_, text);
}

std::string_view output_line_level(std::string_view line) {
  // ASCII lower-casing gives the same answer as full lower-casing here: no
  // other character lower-cases into the letters of these words.
  const std::string lower = ascii_lower(line);
  // Tested before "warn", so "Warning: push failed" counts as an error.
  if (lower.find("error") != std::string::npos || lower.find("failed") != std::string::npos) return "error";
  if (lower.find("warn") != std::string::npos) return "warn";
  return "info";
}

void SessionOutputSink::read_session_output(OutputStream stream, std::string line) const {
  const std::string_view name = stream == OutputStream::Stdout ? "stdout" : "stderr";
  (stream == OutputStream::Stdout ? stdout_capture : stderr_capture)->append(line);
  emit_scrcpy_log(*logger, session_id, output_line_level(line), fmt::format("[{}] {}", name, line));
  if (log_file) log_file->write_line(name, line);
}

}  // namespace velmaro::sessions
