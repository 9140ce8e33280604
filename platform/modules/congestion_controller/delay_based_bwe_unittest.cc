#include "modules/congestion_controller/delay_based_bwe.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

// Feedback every 50 ms for packets sent every 5 ms, each arriving
// `extra_delay_ms` later than the one before relative to its send time.
struct DelayCase {
  const char* name;
  double extra_delay_ms;
  bool with_acked_bitrate;
  bool expect_lower;  // else: at least the start
};

TEST(DelayBasedBweTest, DirectionTable) {
  const DelayCase cases[] = {
      {"steady delay climbs", 0.0, true, false},
      {"growing queue backs off from the acked rate", 1.0, true, true},
      {"growing queue without acked rate halves", 1.0, false, true},
      {"draining queue holds or climbs", -0.2, true, false},
  };
  constexpr int64_t kStartBps = 1000000;
  for (const DelayCase& c : cases) {
    DelayBasedBwe bwe;
    bwe.SetStartBitrate(kStartBps);
    int64_t seq = 0;
    double arrival_ms = 100;
    for (int64_t now = 50; now <= 3000; now += 50) {
      TransportPacketsFeedback fb;
      fb.feedback_time_ms = now;
      for (int i = 0; i < 10; ++i) {
        PacketResult p;
        p.sent.sequence_number = seq;
        p.sent.size_bytes = 600;
        p.sent.send_time_ms = seq * 5;
        arrival_ms += 5 + c.extra_delay_ms;
        p.arrival_time_ms = static_cast<int64_t>(arrival_ms);
        fb.packets.push_back(p);
        ++seq;
      }
      bwe.IncomingPacketFeedback(fb, c.with_acked_bitrate ? std::optional<int64_t>(960000)
                                                          : std::nullopt,
                                 now);
    }
    ASSERT_TRUE(bwe.LatestEstimate()) << c.name;
    if (c.expect_lower) {
      EXPECT_LT(*bwe.LatestEstimate(), kStartBps * 9 / 10) << c.name;
    } else {
      EXPECT_GE(*bwe.LatestEstimate(), kStartBps) << c.name;
    }
  }
}

TEST(DelayBasedBweTest, FeedbackWithoutArrivalsChangesNothing) {
  DelayBasedBwe bwe;
  bwe.SetStartBitrate(500000);
  TransportPacketsFeedback fb;
  PacketResult lost;
  lost.sent.sequence_number = 1;
  fb.packets.push_back(lost);
  DelayBasedBwe::Result r = bwe.IncomingPacketFeedback(fb, 400000, 100);
  EXPECT_FALSE(r.updated);
  EXPECT_EQ(bwe.LatestEstimate(), 500000);
}

}  // namespace
}  // namespace webrtc
