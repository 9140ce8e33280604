#include "api/video_codecs/h264_profile_level_id.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

struct Case {
  const char* text;
  bool valid;
  H264Profile profile;
  H264Level level;
};

class H264ProfileLevelIdTest : public ::testing::TestWithParam<Case> {};

TEST_P(H264ProfileLevelIdTest, Parses) {
  const Case& c = GetParam();
  std::optional<H264ProfileLevelId> id = ParseH264ProfileLevelId(c.text);
  ASSERT_EQ(id.has_value(), c.valid) << c.text;
  if (!c.valid) return;
  EXPECT_EQ(id->profile, c.profile);
  EXPECT_EQ(id->level, c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Table, H264ProfileLevelIdTest,
    ::testing::Values(Case{"42e01f", true, H264Profile::kProfileConstrainedBaseline, H264Level::kLevel3_1},
                      Case{"42001f", true, H264Profile::kProfileBaseline, H264Level::kLevel3_1},
                      Case{"4d0032", true, H264Profile::kProfileMain, H264Level::kLevel5},
                      Case{"640c2a", true, H264Profile::kProfileConstrainedHigh, H264Level::kLevel4_2},
                      Case{"640028", true, H264Profile::kProfileHigh, H264Level::kLevel4},
                      Case{"42f00b", true, H264Profile::kProfileConstrainedBaseline, H264Level::kLevel1_b},
                      Case{"42e0ff", false, H264Profile::kProfileBaseline, H264Level::kLevel1},
                      Case{"12e01f", false, H264Profile::kProfileBaseline, H264Level::kLevel1},
                      Case{"42e01", false, H264Profile::kProfileBaseline, H264Level::kLevel1},
                      Case{"42e01g", false, H264Profile::kProfileBaseline, H264Level::kLevel1}));

TEST(H264ProfileLevelIdTest, ToStringRoundTrips) {
  for (const char* text : {"42e01f", "42001f", "4d0032", "640c2a", "640028", "42f00b"}) {
    std::optional<H264ProfileLevelId> id = ParseH264ProfileLevelId(text);
    ASSERT_TRUE(id);
    EXPECT_EQ(H264ProfileLevelIdToString(*id).value_or(""), text);
  }
  EXPECT_FALSE(H264ProfileLevelIdToString(
      H264ProfileLevelId(H264Profile::kProfileHigh, H264Level::kLevel1_b)));
}

}  // namespace
}  // namespace webrtc
