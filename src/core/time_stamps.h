#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velmaro::inline core {

using SystemTime = std::chrono::system_clock::time_point;

// Each function has a form that takes the instant, so callers with an injected
// clock (and tests) get the same text as the ones that read the clock.

// Whole milliseconds since the Unix epoch, the sub-millisecond part cut off.
std::int64_t epoch_millis(SystemTime at);
std::int64_t now_epoch_millis();

// UTC as RFC 3339 with the offset "+00:00" (never "Z") and 0, 3, 6 or 9
// fraction digits: the fewest that show every non-zero sub-second digit.
// 2026-01-02T03:04:05.120+00:00, 2026-01-02T03:04:05+00:00.
std::string format_rfc3339_utc(SystemTime at);
std::string now_iso_string();

// Local time as "%Y%m%d-%H%M%S", for names of screenshots, recordings and the
// quarantined configuration file.
std::string timestamp_for_file(SystemTime at);
std::string timestamp_for_file();

// Local time as "%Y%m%d_%H%M%S", for recordings of a session's mirrored feed.
std::string timestamp_for_recording(SystemTime at);
std::string timestamp_for_recording();

// Local time as "%Y-%m-%d %H:%M:%S.mmm", the stamp of the plain-text log files.
std::string timestamp_for_log(SystemTime at);

}  // namespace velmaro::core
