#include "modules/remote_bitrate_estimator/remote_bitrate_estimator_abs_send_time.h"

#include <algorithm>
#include <deque>

#include "gtest/gtest.h"
#include "modules/congestion_controller/test/simulated_bottleneck.h"
#include "modules/remote_bitrate_estimator/remb_sender.h"
#include "modules/rtp_rtcp/source/absolute_send_time.h"

namespace webrtc {
namespace {

class RecordingObserver : public RemoteBitrateObserver {
 public:
  void OnReceiveBitrateChanged(const std::vector<uint32_t>& ssrcs, uint32_t bitrate) override {
    ssrcs_ = ssrcs;
    bitrate_ = bitrate;
    ++calls_;
  }
  std::vector<uint32_t> ssrcs_;
  uint32_t bitrate_ = 0;
  int calls_ = 0;
};

// A sender at the rate the receiver last asked for by REMB, through the
// bottleneck, into the receive-side estimator.
class RembLoop {
 public:
  RembLoop(int64_t capacity_bps, int64_t start_bps)
      : link_(MakeLink(capacity_bps)), estimator_(&observer_), remb_sender_(0x1234),
        send_rate_bps_(start_bps) {}

  void RunFor(int64_t duration_ms) {
    const int64_t end = now_ms_ + duration_ms;
    while (now_ms_ < end) {
      ++now_ms_;
      budget_ = std::min(budget_ + send_rate_bps_ / 8000.0, 2400.0);
      while (budget_ >= 1200) {
        budget_ -= 1200;
        if (std::optional<int64_t> arrival = link_.Send(1200, now_ms_ * 1000))
          arrivals_.emplace_back(*arrival / 1000, AbsoluteSendTime::MsTo24Bits(now_ms_));
      }
      while (!arrivals_.empty() && arrivals_.front().first <= now_ms_) {
        estimator_.IncomingPacket(arrivals_.front().first, 1200, kSsrc, arrivals_.front().second);
        arrivals_.pop_front();
      }
      if (now_ms_ % 100 == 0) {
        estimator_.Process(now_ms_);
        std::vector<uint32_t> ssrcs;
        uint32_t bps = 0;
        if (estimator_.LatestEstimate(&ssrcs, &bps)) {
          if (std::optional<rtcp::Remb> remb = remb_sender_.OnEstimate(ssrcs, bps, now_ms_)) {
            ++rembs_;
            send_rate_bps_ = static_cast<int64_t>(remb->bitrate_bps());
          }
        }
        samples_.push_back(send_rate_bps_);
      }
    }
  }

  int64_t TakeMean() {
    int64_t sum = 0;
    for (int64_t v : samples_)
      sum += v;
    const int64_t mean = samples_.empty() ? send_rate_bps_ : sum / static_cast<int64_t>(samples_.size());
    samples_.clear();
    return mean;
  }

  static constexpr uint32_t kSsrc = 0x55;
  test::SimulatedBottleneck& link() { return link_; }
  RecordingObserver& observer() { return observer_; }
  int rembs() const { return rembs_; }

 private:
  static test::SimulatedBottleneck::Config MakeLink(int64_t capacity_bps) {
    test::SimulatedBottleneck::Config config;
    config.capacity_bps = capacity_bps;
    config.propagation_delay_ms = 30;
    config.queue_limit_bytes = 80000;
    return config;
  }

  test::SimulatedBottleneck link_;
  RecordingObserver observer_;
  RemoteBitrateEstimatorAbsSendTime estimator_;
  RembSender remb_sender_;
  int64_t send_rate_bps_;
  double budget_ = 0;
  int64_t now_ms_ = 0;
  std::deque<std::pair<int64_t, uint32_t>> arrivals_;  // (arrival ms, abs send time)
  std::vector<int64_t> samples_;
  int rembs_ = 0;
};

TEST(RemoteBitrateEstimatorAbsSendTimeTest, NoEstimateBeforeTraffic) {
  RecordingObserver observer;
  RemoteBitrateEstimatorAbsSendTime estimator(&observer);
  std::vector<uint32_t> ssrcs;
  uint32_t bps = 0;
  EXPECT_FALSE(estimator.LatestEstimate(&ssrcs, &bps));
  EXPECT_EQ(observer.calls_, 0);
}

TEST(RemoteBitrateEstimatorAbsSendTimeTest, RembSettlesBelowTheRateLimit) {
  const struct {
    int64_t capacity_bps;
    int64_t start_bps;
  } cases[] = {
      {500000, 300000},    // climbs
      {2000000, 300000},   // climbs further
      {800000, 3000000},   // starts far above: REMB brings the sender down
  };
  for (const auto& c : cases) {
    RembLoop loop(c.capacity_bps, c.start_bps);
    loop.RunFor(35000);
    loop.TakeMean();
    loop.RunFor(15000);
    const int64_t mean = loop.TakeMean();
    EXPECT_GT(mean, c.capacity_bps * 8 / 10) << c.capacity_bps << " from " << c.start_bps;
    EXPECT_LT(mean, c.capacity_bps * 105 / 100) << c.capacity_bps << " from " << c.start_bps;
    EXPECT_GT(loop.rembs(), 10);
    EXPECT_EQ(loop.observer().ssrcs_, std::vector<uint32_t>{RembLoop::kSsrc});
  }
}

TEST(RemoteBitrateEstimatorAbsSendTimeTest, RembBacksOffWhenTheLinkNarrows) {
  RembLoop loop(2000000, 1500000);
  loop.RunFor(20000);
  loop.link().SetCapacity(500000);
  loop.RunFor(10000);
  loop.TakeMean();
  loop.RunFor(10000);
  EXPECT_LT(loop.TakeMean(), 650000);
}

TEST(RemoteBitrateEstimatorAbsSendTimeTest, AbsSendTimeWrapIsSeamless) {
  RecordingObserver observer;
  RemoteBitrateEstimatorAbsSendTime estimator(&observer);
  // Start 2 s before the 64 s wrap of the 24-bit field, at a steady rate
  // on an idle link: no overuse may appear at the wrap.
  const int64_t start_ms = 62000;
  for (int64_t t = 0; t < 6000; t += 10) {
    estimator.IncomingPacket(1000 + t, 1000, 9, AbsoluteSendTime::MsTo24Bits(start_ms + t));
    EXPECT_NE(estimator.detector_state(), BandwidthUsage::kBwOverusing) << "at " << t;
  }
  EXPECT_GT(observer.calls_, 0);
}

TEST(RemoteBitrateEstimatorAbsSendTimeTest, SendTimeConversionTable) {
  const struct {
    int64_t ticks;
    int64_t us;
  } cases[] = {
      {0, 0},
      {1 << 18, 1000000},
      {1 << 17, 500000},
      {-(1 << 18), -1000000},
      {1, 3},  // 3.8 us, rounded down
      // Far beyond any honest stream; a hostile one gets here by jumping.
      {int64_t{1} << 50, (int64_t{1} << 32) * 1000000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RemoteBitrateEstimatorAbsSendTime::SendTimeTicksToUs(c.ticks), c.us) << c.ticks;
}

TEST(RemoteBitrateEstimatorAbsSendTimeTest, HostileSendTimesKeepAValidEstimate) {
  RecordingObserver observer;
  RemoteBitrateEstimatorAbsSendTime estimator(&observer);
  uint32_t send_time = 0;
  for (int64_t t = 0; t < 20000; t += 5) {
    // Every packet claims to be sent half a wrap later than the last.
    send_time = (send_time + 0x7FFFFF) & 0xFFFFFF;
    estimator.IncomingPacket(t, 1200, 3, send_time);
  }
  std::vector<uint32_t> ssrcs;
  uint32_t bps = 0;
  ASSERT_TRUE(estimator.LatestEstimate(&ssrcs, &bps));
  EXPECT_GE(bps, static_cast<uint32_t>(kDefaultMinBitrateBps));
  EXPECT_LE(bps, static_cast<uint32_t>(kDefaultMaxBitrateBps));
}

TEST(RemoteBitrateEstimatorAbsSendTimeTest, SilentStreamsAreForgotten) {
  RecordingObserver observer;
  RemoteBitrateEstimatorAbsSendTime estimator(&observer);
  for (int64_t t = 0; t < 1000; t += 10) {
    estimator.IncomingPacket(t, 1000, 1, AbsoluteSendTime::MsTo24Bits(t));
    estimator.IncomingPacket(t, 1000, 2, AbsoluteSendTime::MsTo24Bits(t));
  }
  estimator.RemoveStream(2);
  estimator.Process(1000 + RemoteBitrateEstimatorAbsSendTime::kStreamTimeoutMs + 1);
  std::vector<uint32_t> ssrcs;
  uint32_t bps = 0;
  if (estimator.LatestEstimate(&ssrcs, &bps)) {
    EXPECT_TRUE(ssrcs.empty());
    EXPECT_EQ(bps, 0u);
  }
}

}  // namespace
}  // namespace webrtc
