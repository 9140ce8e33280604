#include "gtest/gtest.h"
#include "modules/video_coding/codecs/h264/include/h264.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr char kSvcOn[] =
    "Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-SVC/Enabled/";

class H264FormatTest : public ::testing::Test {
 protected:
  ~H264FormatTest() override { field_trial::InitFieldTrialsFromString(nullptr); }
};

TEST_F(H264FormatTest, SupportedCodecsInOrder) {
  std::vector<SdpVideoFormat> formats = SupportedH264Codecs();
  ASSERT_EQ(formats.size(), 4u);
  const char* ids[] = {"42001f", "42001f", "42e01f", "42e01f"};
  const char* modes[] = {"1", "0", "1", "0"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(formats[i].name, "H264");
    EXPECT_EQ(formats[i].parameters.at("profile-level-id"), ids[i]);
    EXPECT_EQ(formats[i].parameters.at("packetization-mode"), modes[i]);
    EXPECT_EQ(formats[i].parameters.at("level-asymmetry-allowed"), "1");
    EXPECT_EQ(formats[i].parameters.count("scalability-mode"), 0u);
  }
}

struct SvcCase {
  const char* mode_trial;
  const char* want;
};

class H264SvcFormatTest : public H264FormatTest, public ::testing::WithParamInterface<SvcCase> {};

TEST_P(H264SvcFormatTest, ScalabilityModeFromTrial) {
  field_trial::InitFieldTrialsFromString(
      (std::string(kSvcOn) + GetParam().mode_trial).c_str());
  for (const SdpVideoFormat& format : SupportedH264Codecs()) {
    EXPECT_EQ(format.parameters.at("scalability-mode"), GetParam().want);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, H264SvcFormatTest,
                         ::testing::Values(SvcCase{"Zelk-VideoSVCMode/mode:L1T3/", "L1T3"},
                                           SvcCase{"Zelk-VideoSVCMode/mode:S1T4/", "L1T4"},
                                           SvcCase{"Zelk-VideoSVCMode/mode:L1T2/", "L1T2"},
                                           SvcCase{"", "L1T4"}));

TEST(H264ScalabilityModeTest, Supported) {
  EXPECT_EQ(GetH264ScalabilityModes(), (std::vector<std::string>{"L1T1", "L1T2", "L1T3", "L1T4"}));
  EXPECT_TRUE(IsSupportedH264ScalabilityMode("L1T3"));
  EXPECT_FALSE(IsSupportedH264ScalabilityMode("S1T4"));
  EXPECT_FALSE(IsSupportedH264ScalabilityMode(""));
}

}  // namespace
}  // namespace webrtc
