#include "core/time_stamps.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

using namespace std::chrono;

SystemTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, nanoseconds frac = nanoseconds{0}) {
  return time_point_cast<SystemTime::duration>(sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} +
                                               seconds{s} + frac);
}

// Local-time stamps depend on TZ; each test that reads them sets one.
class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~LocalZone() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

TEST(Rfc3339, FractionDigitsAreTheFewestThatShowEveryDigit) {
  struct Case {
    nanoseconds frac;
    const char* text;
  };
  const Case cases[] = {
      {nanoseconds{0}, "2026-01-02T03:04:05+00:00"},
      {milliseconds{120}, "2026-01-02T03:04:05.120+00:00"},
      {milliseconds{1}, "2026-01-02T03:04:05.001+00:00"},
      {microseconds{123456}, "2026-01-02T03:04:05.123456+00:00"},
      {microseconds{1}, "2026-01-02T03:04:05.000001+00:00"},
      {nanoseconds{123456789}, "2026-01-02T03:04:05.123456789+00:00"},
      {nanoseconds{100}, "2026-01-02T03:04:05.000000100+00:00"},
      {nanoseconds{999999999}, "2026-01-02T03:04:05.999999999+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339_utc(at(2026, 1, 2, 3, 4, 5, c.frac)), c.text);
}

TEST(Rfc3339, IsUtcWhateverTheLocalZone) {
  LocalZone zone("XYZ-05:30");
  EXPECT_EQ(format_rfc3339_utc(at(1999, 12, 31, 23, 59, 59)), "1999-12-31T23:59:59+00:00");
  EXPECT_EQ(format_rfc3339_utc(SystemTime{}), "1970-01-01T00:00:00+00:00");
}

TEST(Rfc3339, NowNeverEndsInZ) {
  const std::string now = now_iso_string();
  EXPECT_TRUE(now.ends_with("+00:00")) << now;
  const auto dot = now.find('.');
  const std::size_t digits = dot == std::string::npos ? 0 : now.size() - 6 - dot - 1;
  EXPECT_TRUE(digits == 0 || digits == 3 || digits == 6 || digits == 9) << now;
}

TEST(LocalStamps, FileRecordingAndLogForms) {
  LocalZone zone("XYZ-05:30");  // UTC+05:30
  const SystemTime t = at(2026, 1, 2, 20, 4, 5, milliseconds{42});
  EXPECT_EQ(timestamp_for_file(t), "20260103-013405");
  EXPECT_EQ(timestamp_for_recording(t), "20260103_013405");
  EXPECT_EQ(timestamp_for_log(t), "2026-01-03 01:34:05.042");
  EXPECT_EQ(timestamp_for_log(at(2026, 3, 9, 1, 35, 2)), "2026-03-09 07:05:02.000");
}

TEST(EpochMillis, CutsTheSubMillisecondPart) {
  EXPECT_EQ(epoch_millis(at(2026, 1, 2, 3, 4, 5, microseconds{678999})), 1767323045678);
  EXPECT_EQ(epoch_millis(SystemTime{}), 0);
  const auto now = now_epoch_millis();
  EXPECT_GT(now, 0);
  EXPECT_EQ(std::to_string(now).size(), 13u);
}

}  // namespace
}  // namespace velmaro
