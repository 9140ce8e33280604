#include "rtc_base/helpers.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace rtc {
namespace {

TEST(HelpersTest, UuidIsVersion4) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string uuid = CreateRandomUuid();
    EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(HelpersTest, RandomStringHasLengthAndAlphabet) {
  std::string s = CreateRandomString(64);
  ASSERT_EQ(s.size(), 64u);
  for (char c : s) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << c;
  EXPECT_NE(CreateRandomNonZeroId(), 0u);
  double d = CreateRandomDouble();
  EXPECT_GE(d, 0.0);
  EXPECT_LT(d, 1.0);
}

}  // namespace
}  // namespace rtc
