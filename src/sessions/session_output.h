#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine_log.h"
#include "core/process_runner.h"

namespace velmaro::inline sessions {

// The newest lines of one output stream of a session, for the exit report.
class OutputCapture {
 public:
  static constexpr std::size_t kMaxLines = 200;

  void append(std::string line);
  std::vector<std::string> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

std::vector<std::string> snapshot_output_lines(const OutputCapture& capture);

// "session-{id}.log", shared by the two output streams of a session. Opened
// for appending, never truncated; a failed write is ignored.
class SessionLogFile {
 public:
  // None when the file cannot be opened (its folder is created first).
  static std::shared_ptr<SessionLogFile> open(const std::filesystem::path& path);
  ~SessionLogFile();
  SessionLogFile(const SessionLogFile&) = delete;
  SessionLogFile& operator=(const SessionLogFile&) = delete;

  // "[{RFC 3339 UTC}] [{stream}] {line}\n"
  void write_line(std::string_view stream, std::string_view line);
  // For a launch that failed after opening the file: removes it again when
  // this open created it.
  void discard();

 private:
  SessionLogFile(int fd, std::filesystem::path path, bool created) : fd_(fd), path_(std::move(path)), created_(created) {}
  std::mutex mutex_;
  int fd_;
  std::filesystem::path path_;
  bool created_;
};

// What happens to each output line of a session: it goes to the stream's
// capture, to the engine log as "[{stream}] {line}" (with the session id, its
// level read from the line) and to the session log file.
struct SessionOutputSink {
  std::string session_id;
  std::shared_ptr<EngineLogger> logger;
  std::shared_ptr<SessionLogFile> log_file;  // none when it could not be opened
  std::shared_ptr<OutputCapture> stdout_capture = std::make_shared<OutputCapture>();
  std::shared_ptr<OutputCapture> stderr_capture = std::make_shared<OutputCapture>();

  void read_session_output(OutputStream stream, std::string line) const;
};

// "error" when the lower-cased line holds "error" or "failed", else "warn"
// when it holds "warn", else "info".
std::string_view output_line_level(std::string_view line);

}  // namespace velmaro::sessions
