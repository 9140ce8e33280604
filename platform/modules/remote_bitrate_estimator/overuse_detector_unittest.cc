#include "modules/remote_bitrate_estimator/overuse_detector.h"

#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

struct DetectCase {
  const char* name;
  std::vector<double> trends;  // one sample per 5 ms
  BandwidthUsage expected;
};

TEST(OveruseDetectorTest, VerdictTable) {
  const DetectCase cases[] = {
      {"inside the threshold", {1, 2, -3, 5, 0}, BandwidthUsage::kBwNormal},
      {"one sample above is not enough", {20}, BandwidthUsage::kBwNormal},
      {"two samples over 10 ms, rising", {20, 21, 22, 23}, BandwidthUsage::kBwOverusing},
      {"above but falling", {30, 25, 20, 15}, BandwidthUsage::kBwNormal},
      {"below minus the threshold", {-20}, BandwidthUsage::kBwUnderusing},
      {"back inside resets", {20, 21, 22, 23, 0}, BandwidthUsage::kBwNormal},
  };
  for (const DetectCase& c : cases) {
    OveruseDetector detector;
    int64_t now = 0;
    for (double t : c.trends) {
      now += 5;
      detector.Detect(t, 5.0, now);
    }
    EXPECT_EQ(detector.State(), c.expected) << c.name;
  }
}

TEST(OveruseDetectorTest, ThresholdAdaptsWithinBounds) {
  OveruseDetector detector;
  int64_t now = 0;
  // A long steady trend just above the threshold pulls it up slowly.
  for (int i = 0; i < 2000; ++i)
    detector.Detect(detector.threshold() + 5, 5.0, now += 5);
  EXPECT_GT(detector.threshold(), OveruseDetector::kInitialThreshold);
  EXPECT_LE(detector.threshold(), OveruseDetector::kMaxThreshold);
  for (int i = 0; i < 2000; ++i)
    detector.Detect(0, 5.0, now += 5);
  EXPECT_NEAR(detector.threshold(), OveruseDetector::kMinThreshold, 1e-6);
}

TEST(OveruseDetectorTest, SpikesDoNotMoveTheThreshold) {
  OveruseDetector detector;
  detector.Detect(0, 5.0, 0);
  detector.Detect(500, 5.0, 100);
  EXPECT_DOUBLE_EQ(detector.threshold(), OveruseDetector::kInitialThreshold);
}

}  // namespace
}  // namespace webrtc
