// Rate control of both H.264 encoders, judged from the encoded sizes over
// synthetic 30 fps timestamps (never wall time).

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modules/video_coding/codecs/h264/h264_rate_test_util.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace webrtc {
namespace {

enum class Kind { kX264, kOpenH264 };

std::unique_ptr<H264BaseEncoder> MakeEncoder(Kind kind) {
  if (kind == Kind::kX264) return CreateX264Encoder();
  return CreateOpenH264Encoder(SdpVideoFormat("H264", {{"packetization-mode", "1"}}));
}

struct RateCase {
  std::string name;
  Kind kind;
  bool grain;
  int first_kbps;
  int second_kbps;  // from frame 90 on
  // Band of the rate over frames 120..180 relative to `second_kbps`.
  double low;
  double high;
};

class H264RateControlTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(H264RateControlTest, EncodedRateFollowsTarget) {
  const RateCase& c = GetParam();
  std::unique_ptr<H264BaseEncoder> encoder = MakeEncoder(c.kind);
  EncodedFrameCollector collector;
  encoder->set_encoded_image_callback(&collector);
  const VideoCodec codec = RateTestCodec();
  ASSERT_EQ(encoder->InitEncode(&codec, kRateSettings), WEBRTC_VIDEO_CODEC_OK);
  SetRate(encoder.get(), codec, c.first_kbps, kRateFps);
  for (int i = 0; i < 180; ++i) {
    if (i == 90) SetRate(encoder.get(), codec, c.second_kbps, kRateFps);
    const std::vector<VideoFrameType> types{i == 0 ? VideoFrameType::kVideoFrameKey
                                                   : VideoFrameType::kVideoFrameDelta};
    ASSERT_EQ(encoder->Encode(RateTestFrame(i, c.grain), &types), WEBRTC_VIDEO_CODEC_OK);
  }
  ASSERT_GT(collector.images.size(), 150u);
  const double kbps = Kbps(collector, 120, 180);
  EXPECT_GE(kbps, c.low * c.second_kbps);
  EXPECT_LE(kbps, c.high * c.second_kbps);
  if (c.first_kbps != c.second_kbps && c.grain) {
    // Before the change the first target held.
    const double before = Kbps(collector, 30, 90);
    EXPECT_GE(before, 0.7 * c.first_kbps);
    EXPECT_LE(before, 1.3 * c.first_kbps);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, H264RateControlTest,
    ::testing::Values(
        RateCase{"X264Grain500", Kind::kX264, true, 500, 500, 0.7, 1.3},
        RateCase{"OpenH264Grain500", Kind::kOpenH264, true, 500, 500, 0.7, 1.3},
        RateCase{"X264GrainDown", Kind::kX264, true, 1000, 200, 0.6, 1.4},
        RateCase{"OpenH264GrainDown", Kind::kOpenH264, true, 1000, 200, 0.6, 1.4},
        RateCase{"X264GrainUp", Kind::kX264, true, 200, 800, 0.7, 1.3},
        RateCase{"OpenH264GrainUp", Kind::kOpenH264, true, 200, 800, 0.7, 1.3},
        // The plain pattern is quality-bound: it may fall far below the
        // target but must never spend more.
        RateCase{"X264Plain500", Kind::kX264, false, 500, 500, 0.0, 1.3},
        RateCase{"OpenH264Plain500", Kind::kOpenH264, false, 500, 500, 0.0, 1.3}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

}  // namespace
}  // namespace webrtc
