/*
 * Turns instants into UTC or local text and into epoch milliseconds. The text forms first split an
 * instant into whole seconds, which the C library breaks into calendar fields, and a nanosecond
 * rest that supplies any fraction digits. The forms without an argument read the system clock and
 * pass the instant on.
 */
#include "core/time_stamps.h"

#include <ctime>

#include <fmt/format.h>

namespace velmaro::inline core {

namespace {

using std::chrono::floor;
using std::chrono::nanoseconds;
using std::chrono::seconds;

struct Split {
  std::time_t secs;
  std::int64_t nanos;  // 0 .. 999'999'999
};

Split split(SystemTime at) {
  // Rounding down keeps the rest non-negative before 1970 too: -0.25 s splits into -1 and
  // 750'000'000.
  const auto whole = floor<seconds>(at);
  return {static_cast<std::time_t>(whole.time_since_epoch().count()),
          std::chrono::duration_cast<nanoseconds>(at - whole).count()};
}

std::tm utc_tm(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::tm local_tm(std::time_t t) {
  std::tm tm{};
  // The _r form fills the caller's struct, so threads do not overwrite a shared one.
  localtime_r(&t, &tm);
  return tm;
}

std::string compact_local(SystemTime at, char separator) {
  const std::tm tm = local_tm(split(at).secs);
  return fmt::format("{:04}{:02}{:02}{}{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, separator,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace

std::int64_t epoch_millis(SystemTime at) {
  // Rounds down, not toward zero: half a millisecond before the epoch gives -1.
  return floor<std::chrono::milliseconds>(at).time_since_epoch().count();
}

std::int64_t now_epoch_millis() { return epoch_millis(std::chrono::system_clock::now()); }

std::string format_rfc3339_utc(SystemTime at) {
  const Split s = split(at);
  const std::tm tm = utc_tm(s.secs);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (s.nanos != 0) {
    // The coarsest unit that divides evenly wins: 120'000'000 gives ".120" and 120'500'000 gives
    // ".120500". Zero padding keeps 5 ms as ".005".
    if (s.nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", s.nanos / 1'000'000);
    } else if (s.nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", s.nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", s.nanos);
    }
  }
  out += "+00:00";
  return out;
}

std::string now_iso_string() { return format_rfc3339_utc(std::chrono::system_clock::now()); }

std::string timestamp_for_file(SystemTime at) { return compact_local(at, '-'); }
std::string timestamp_for_file() { return timestamp_for_file(std::chrono::system_clock::now()); }

std::string timestamp_for_recording(SystemTime at) { return compact_local(at, '_'); }
std::string timestamp_for_recording() { return timestamp_for_recording(std::chrono::system_clock::now()); }

std::string timestamp_for_log(SystemTime at) {
  const Split s = split(at);
  const std::tm tm = local_tm(s.secs);
  // The division cuts instead of rounding, so 999'999'999 stays ".999" and never spills into the
  // next second.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, s.nanos / 1'000'000);
}

}  // namespace velmaro::core
