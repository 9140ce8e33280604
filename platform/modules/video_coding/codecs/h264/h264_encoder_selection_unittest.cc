#include <string>

#include "gtest/gtest.h"
#include "modules/video_coding/codecs/h264/h264_encoder_impl.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

struct SelectionCase {
  const char* trials;
  const char* implementation;
};

class H264EncoderSelectionTest : public ::testing::TestWithParam<SelectionCase> {
 protected:
  ~H264EncoderSelectionTest() override { field_trial::InitFieldTrialsFromString(nullptr); }
};

TEST_P(H264EncoderSelectionTest, TrialPicksEncoder) {
  field_trial::InitFieldTrialsFromString(GetParam().trials);
  H264EncoderImpl encoder(SdpVideoFormat("H264"));
  EXPECT_STREQ(encoder.concrete_encoder()->ImplementationName(), GetParam().implementation);
  VideoEncoder::EncoderInfo info = encoder.GetEncoderInfo();
  EXPECT_EQ(info.implementation_name, GetParam().implementation);
  EXPECT_FALSE(info.is_hardware_accelerated);
  EXPECT_FALSE(info.supports_native_handle);
  EXPECT_TRUE(info.supports_simulcast);
  ASSERT_TRUE(info.scaling_settings.thresholds);
  EXPECT_EQ(info.scaling_settings.thresholds->low, 24);
  EXPECT_EQ(info.scaling_settings.thresholds->high, 37);
}

INSTANTIATE_TEST_SUITE_P(
    Table, H264EncoderSelectionTest,
    ::testing::Values(SelectionCase{"", "OpenH264"},
                      SelectionCase{"Zelk-X264/Enabled/", "ZMTH264Encoder"},
                      SelectionCase{"Zelk-X264/Enabled-1/", "ZMTH264Encoder"},
                      SelectionCase{"Zelk-X264/Disabled/", "OpenH264"},
                      SelectionCase{"Zelk-X264/true/", "OpenH264"},
                      SelectionCase{"Other/Enabled/", "OpenH264"}));

TEST(H264EncoderSelectionTest2, ChoiceIsMadeOnceAtConstruction) {
  field_trial::InitFieldTrialsFromString("Zelk-X264/Enabled/");
  H264EncoderImpl encoder(SdpVideoFormat("h264"));
  field_trial::InitFieldTrialsFromString(nullptr);
  EXPECT_EQ(encoder.GetEncoderInfo().implementation_name, "ZMTH264Encoder");
}

TEST(H264EncoderSelectionTest2, QpThresholdsOfBase) {
  H264EncoderImpl encoder(SdpVideoFormat("H264"));
  std::optional<VideoEncoder::QpThresholds> thresholds;
  encoder.concrete_encoder()->GetQpThresholds(&thresholds);
  ASSERT_TRUE(thresholds);
  EXPECT_EQ(thresholds->low, 24);
  EXPECT_EQ(thresholds->high, 37);
}

TEST(H264EncoderSelectionDeathTest, NonH264NameIsFatal) {
  EXPECT_DEATH(H264EncoderImpl(SdpVideoFormat("VP8")), "EqualsIgnoreCase");
}

}  // namespace
}  // namespace webrtc
