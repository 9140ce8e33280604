#include "modules/video_coding/fec_controller_default.h"

#include <cmath>

#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr uint32_t kBitrate = 1000000;

// Remembers what it was asked for and answers with fixed sent rates.
class RecordingCallback : public VCMProtectionCallback {
 public:
  int ProtectionRequest(const FecProtectionParams* delta,
                        const FecProtectionParams* key,
                        uint32_t* video,
                        uint32_t* nack,
                        uint32_t* fec) override {
    ++calls;
    delta_params = *delta;
    key_params = *key;
    *video = video_bps;
    *nack = nack_bps;
    *fec = fec_bps;
    return 0;
  }
  int calls = 0;
  FecProtectionParams delta_params;
  FecProtectionParams key_params;
  uint32_t video_bps = 0;
  uint32_t nack_bps = 0;
  uint32_t fec_bps = 0;
};

class FecControllerDefaultTest : public ::testing::Test {
 protected:
  void SetUp() override { clock_.AdvanceTime(10000); }
  void TearDown() override { field_trial::InitFieldTrialsFromString(nullptr); }

  std::unique_ptr<FecControllerDefault> Make(const char* trials, int layers = 1) {
    field_trial::InitFieldTrialsFromString(trials);
    auto controller = std::make_unique<FecControllerDefault>();
    controller->SetProtectionCallback(&callback_);
    controller->SetProtectionMethod(true, true);
    controller->SetEncodingData(640, 480, layers, 1200);
    return controller;
  }

  rtc::ScopedFakeClock clock_;
  RecordingCallback callback_;
};

TEST_F(FecControllerDefaultTest, RedundancyModeDeltaRateByRttAndLoss) {
  struct Case {
    int64_t rtt;
    uint8_t loss;
    int want;
  };
  const Case cases[] = {
      {30, 70, 153}, {30, 20, 0},  {30, 127, 255},  {50, 64, 153},  {50, 63, 0},
      {51, 35, 153}, {51, 34, 51}, {200, 127, 255}, {300, 10, 153}, {300, 25, 255},
  };
  for (const Case& c : cases) {
    auto controller = Make("Zelk-FECRedundancy/Enabled/");
    ASSERT_TRUE(controller->redundancy_mode());
    controller->UpdateFecRates(kBitrate, 30, c.loss, {}, c.rtt);
    EXPECT_EQ(callback_.delta_params.fec_rate, c.want)
        << "rtt " << c.rtt << " loss " << int{c.loss};
  }
}

TEST_F(FecControllerDefaultTest, RedundancyModeHoldsForASecond) {
  auto controller = Make("Zelk-FECRedundancy/Enabled/");
  callback_.video_bps = 750000;
  callback_.fec_bps = 250000;
  EXPECT_EQ(controller->UpdateFecRates(kBitrate, 30, 70, {}, 30), 750000u);
  EXPECT_EQ(callback_.calls, 1);
  clock_.AdvanceTime(500);
  // Nothing computed: the first call's 25 % overhead again.
  EXPECT_EQ(controller->UpdateFecRates(2000000, 30, 0, {}, 30), 1500000u);
  EXPECT_EQ(callback_.calls, 1);
  clock_.AdvanceTime(500);
  controller->UpdateFecRates(kBitrate, 30, 70, {}, 30);
  EXPECT_EQ(callback_.calls, 2);
}

TEST_F(FecControllerDefaultTest, RedundancyModeAveragesRtt) {
  auto controller = Make("Zelk-FECRedundancy/Enabled/");
  controller->UpdateFecRates(kBitrate, 30, 40, {}, 300);  // average 300
  EXPECT_EQ(callback_.delta_params.fec_rate, 255);
  clock_.AdvanceTime(1000);
  controller->UpdateFecRates(kBitrate, 30, 40, {}, 40);  // (300 + 40) / 2 = 170
  EXPECT_EQ(callback_.delta_params.fec_rate, 153);
}

TEST_F(FecControllerDefaultTest, LossProportionalMode) {
  struct Case {
    uint8_t loss;
    int layers;
    int64_t rtt;
    int want;
  };
  const Case cases[] = {
      {128, 1, 40, 257},  // 128 x 255 / 127
      {128, 3, 40, 200}, {128, 3, 80, 255},  {128, 3, 150, 257},
      {255, 1, 40, 383},  // divisor 1: 65025, capped
      {255, 2, 40, 200}, {255, 2, 100, 255}, {0, 1, 40, 0},
  };
  for (const Case& c : cases) {
    auto controller = Make("", c.layers);
    controller->SetFecMode(FecControllerDefault::kLossProportionalMode);
    controller->UpdateFecRates(kBitrate, 30, c.loss, {}, c.rtt);
    EXPECT_EQ(callback_.delta_params.fec_rate, c.want) << int{c.loss} << " " << c.layers;
    EXPECT_EQ(callback_.key_params.fec_rate, c.want) << int{c.loss} << " " << c.layers;
  }
  EXPECT_EQ(FecControllerDefault::LossProportionalRate(255, 1, 0), 383);
}

TEST_F(FecControllerDefaultTest, MinMediaPacketsAndFramesFromTheLoss) {
  struct Case {
    uint8_t loss;
    int want_min_media;
  };
  for (const Case& c : {Case{102, 16}, Case{103, 10}, Case{0, 16}}) {
    auto controller = Make("");
    controller->UpdateFecRates(kBitrate, 30, c.loss, {}, 200);
    EXPECT_EQ(callback_.delta_params.min_media_packets, c.want_min_media) << int{c.loss};
    EXPECT_EQ(callback_.key_params.min_media_packets, c.want_min_media) << int{c.loss};
    EXPECT_EQ(callback_.delta_params.max_fec_frames, 3);
  }
}

TEST_F(FecControllerDefaultTest, OverheadIsCappedAt80Percent) {
  struct Case {
    uint32_t video, nack, fec;
    double want_share;
  };
  const Case cases[] = {
      {10, 45, 45, 0.2},  // 90 % overhead: capped
      {600, 200, 200, 0.6},
      {0, 0, 0, 1.0},  // nothing sent yet
  };
  for (const Case& c : cases) {
    auto controller = Make("");
    callback_.video_bps = c.video;
    callback_.nack_bps = c.nack;
    callback_.fec_bps = c.fec;
    EXPECT_NEAR(controller->UpdateFecRates(kBitrate, 30, 10, {}, 50), c.want_share * kBitrate, 1.0);
  }
}

TEST_F(FecControllerDefaultTest, NoProtectionLeavesTheBitrate) {
  auto controller = Make("");
  controller->SetProtectionMethod(false, false);
  EXPECT_EQ(controller->UpdateFecRates(kBitrate, 30, 100, {}, 50), kBitrate);
  EXPECT_EQ(callback_.calls, 0);
}

TEST_F(FecControllerDefaultTest, FecVersionTwoKeepsTheMaxFilter) {
  struct Case {
    const char* trials;
    int want_second;
  };
  // Loss 100, then 0 a second and a half later: the average filter gives
  // 90 (rate 90 x 255 / 165), the max filter keeps 100 (100 x 255 / 155).
  const Case cases[] = {
      {"Zelk-FECRedundancy/Enabled/", 139},
      {"Zelk-FECRedundancy/Enabled/Zelk-FECVersion/Enabled-version:2.0/", 164},
      {"", 164},
  };
  for (const Case& c : cases) {
    auto controller = Make(c.trials);
    controller->SetFecMode(FecControllerDefault::kLossProportionalMode);
    controller->UpdateFecRates(kBitrate, 30, 100, {}, 300);
    EXPECT_EQ(callback_.delta_params.fec_rate, 164) << c.trials;
    clock_.AdvanceTime(1500);
    controller->UpdateFecRates(kBitrate, 30, 0, {}, 300);
    EXPECT_EQ(callback_.delta_params.fec_rate, c.want_second) << c.trials;
  }
}

TEST_F(FecControllerDefaultTest, EncodedFramesSetPacketsPerFrame) {
  auto controller = Make("");
  controller->SetProtectionMethod(true, false);
  // Frames of 10 packets at ~10 % loss give factor 63 (one packet: 103).
  for (int i = 0; i < 5; ++i)
    controller->UpdateWithEncodedData(12000, VideoFrameType::kVideoFrameDelta);
  controller->UpdateWithEncodedData(12000, VideoFrameType::kVideoFrameKey);
  controller->UpdateFecRates(kBitrate, 30, 26, {}, 50);
  EXPECT_EQ(callback_.delta_params.fec_rate, 63);
  EXPECT_EQ(callback_.key_params.fec_rate, 95);
  EXPECT_EQ(callback_.delta_params.max_fec_frames, 1);
}

}  // namespace
}  // namespace webrtc
