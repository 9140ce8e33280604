#include "media/base/video_adapter.h"

#include "gtest/gtest.h"

namespace cricket {
namespace {

constexpr int64_t kFrameNs = 1000000000LL / 30;

struct OutputCase {
  const char* name;
  int alignment;
  int request_width, request_height, mode;
  int in_width, in_height;
  int want_crop_width, want_crop_height, want_out_width, want_out_height;
};

class VideoAdapterOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(VideoAdapterOutputTest, AdaptsToRequest) {
  const OutputCase& c = GetParam();
  VideoAdapter adapter(c.alignment);
  if (c.request_width >= 0) adapter.OnOutputFormatRequest(c.request_width, c.request_height, 30, c.mode);
  int cw = 0, ch = 0, ow = 0, oh = 0;
  ASSERT_TRUE(adapter.AdaptFrameResolution(c.in_width, c.in_height, 0, &cw, &ch, &ow, &oh));
  EXPECT_EQ(cw, c.want_crop_width);
  EXPECT_EQ(ch, c.want_crop_height);
  EXPECT_EQ(ow, c.want_out_width);
  EXPECT_EQ(oh, c.want_out_height);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VideoAdapterOutputTest,
    ::testing::Values(
        OutputCase{"NoRequestKeepsSize", 1, -1, 0, 0, 640, 480, 640, 480, 640, 480},
        OutputCase{"Mode0LandscapeInput", 2, 1280, 720, 0, 1280, 720, 1280, 720, 1280, 720},
        OutputCase{"Mode0PortraitInput", 2, 1280, 720, 0, 720, 1280, 720, 1280, 720, 1280},
        OutputCase{"Mode1NotRotated", 2, 1280, 720, 1, 1280, 720, 404, 720, 720, 1280},
        OutputCase{"CapWide16x9", 2, 2560, 1440, 0, 2560, 1440, 2560, 1440, 1920, 1080},
        OutputCase{"CapWider", 2, 2560, 1080, 0, 2560, 1080, 2560, 1080, 1920, 810},
        OutputCase{"UpscaleSmallInput", 2, 2560, 1440, 0, 1280, 720, 1280, 720, 1920, 1080},
        OutputCase{"CropToAspect", 2, 640, 360, 0, 640, 480, 640, 360, 640, 360},
        OutputCase{"ClearedByZeroSide", 1, 0, 720, 0, 320, 180, 320, 180, 320, 180}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST(VideoAdapterTest, MaxPixelsStepsDown) {
  VideoAdapter adapter;
  rtc::VideoSinkWants wants;
  wants.max_pixel_count = 640 * 360 - 1;
  adapter.OnSinkWants(wants);
  int cw, ch, ow, oh;
  ASSERT_TRUE(adapter.AdaptFrameResolution(1280, 720, 0, &cw, &ch, &ow, &oh));
  // 3/4 gives 921600 * 9/16 = 518400 > max; 1/2 gives 230400 <= max.
  EXPECT_EQ(ow, 480);
  EXPECT_EQ(oh, 270);
  wants.max_pixel_count = 0;
  adapter.OnSinkWants(wants);
  EXPECT_FALSE(adapter.AdaptFrameResolution(1280, 720, kFrameNs, &cw, &ch, &ow, &oh));
}

TEST(VideoAdapterTest, TargetPixelsPicksClosestStep) {
  VideoAdapter adapter;
  rtc::VideoSinkWants wants;
  wants.target_pixel_count = 1280 * 720 * 9 / 16;
  adapter.OnSinkWants(wants);
  int cw, ch, ow, oh;
  ASSERT_TRUE(adapter.AdaptFrameResolution(1280, 720, 0, &cw, &ch, &ow, &oh));
  EXPECT_EQ(ow, 960);
  EXPECT_EQ(oh, 540);
}

TEST(VideoAdapterTest, FrameRateLimitHalvesThirtyFps) {
  VideoAdapter adapter;
  adapter.OnOutputFormatRequest(0, 0, 15, 0);
  int kept = 0;
  int cw, ch, ow, oh;
  for (int i = 0; i < 30; ++i) {
    if (adapter.AdaptFrameResolution(320, 180, i * kFrameNs, &cw, &ch, &ow, &oh)) ++kept;
  }
  EXPECT_EQ(kept, 15);
}

TEST(VideoAdapterTest, FrameRateLimitToleratesJitter) {
  VideoAdapter adapter;
  adapter.OnOutputFormatRequest(0, 0, 30, 0);
  int kept = 0;
  int cw, ch, ow, oh;
  for (int i = 0; i < 30; ++i) {
    const int64_t jitter = (i % 2 ? -3 : 3) * 1000000LL;
    if (adapter.AdaptFrameResolution(320, 180, i * kFrameNs + jitter, &cw, &ch, &ow, &oh)) ++kept;
  }
  EXPECT_EQ(kept, 30);
}

TEST(VideoAdapterTest, AlignmentRoundsOutput) {
  VideoAdapter adapter(16);
  int cw, ch, ow, oh;
  ASSERT_TRUE(adapter.AdaptFrameResolution(330, 190, 0, &cw, &ch, &ow, &oh));
  EXPECT_EQ(ow % 16, 0);
  EXPECT_EQ(oh % 16, 0);
  EXPECT_LE(cw, 330);
  EXPECT_LE(ch, 190);
}

}  // namespace
}  // namespace cricket
