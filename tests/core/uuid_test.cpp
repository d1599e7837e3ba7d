#include "core/uuid.h"

#include <string>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(NewUuidV4, IsAHyphenatedLowerCaseVersion4UuidAndNeverRepeats) {
  const std::string a = new_uuid_v4();
  ASSERT_EQ(a.size(), 36u) << a;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-') << a;
    } else {
      EXPECT_NE(std::string("0123456789abcdef").find(a[i]), std::string::npos) << a;
    }
  }
  EXPECT_EQ(a[14], '4') << a;                                           // version 4
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos) << a;  // RFC 4122 variant
  EXPECT_NE(a, new_uuid_v4());
}

}  // namespace
}  // namespace velmaro
