/*
 * Lowers the process's own soft descriptor limit to 64, calls raise_open_file_limit and compares
 * the limits it reports with what getrlimit says afterwards.
 */
#include "core/open_file_limit.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // With a hard limit of 64 or less, a soft limit of 64 could not be raised and the EXPECT_GT
  // below would fail.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max <= 64) GTEST_SKIP() << "the hard limit leaves no room";
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

  const OpenFileLimit raised = raise_open_file_limit();
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(raised.before, 64u);
  EXPECT_EQ(raised.now, now.rlim_cur);
  EXPECT_GT(now.rlim_cur, 64u);
  if (saved.rlim_max != RLIM_INFINITY) EXPECT_EQ(now.rlim_cur, saved.rlim_max);

  // Already at the hard limit: nothing to do.
  const OpenFileLimit again = raise_open_file_limit();
  EXPECT_EQ(again.before, again.now);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace velmaro
