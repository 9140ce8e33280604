#include "modules/remote_bitrate_estimator/inter_arrival.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

struct Packet {
  int64_t send_ms;
  int64_t arrival_ms;
  size_t size;
};

TEST(InterArrivalTest, GroupsPacketsSentTogether) {
  InterArrival ia;
  InterArrival::Deltas d;
  // Group 1: sent 0..4 ms. Group 2: sent 20..22 ms. Group 3 starts at 40.
  const Packet packets[] = {{0, 100, 100},  {2, 103, 100},  {4, 106, 100},
                            {20, 125, 200}, {22, 130, 200}, {40, 150, 50}};
  int computed = 0;
  for (const Packet& p : packets) {
    if (ia.ComputeDeltas(p.send_ms * 1000, p.arrival_ms * 1000, p.arrival_ms * 1000, p.size, &d))
      ++computed;
  }
  // Only group 3's first packet closes group 2, which has a predecessor.
  ASSERT_EQ(computed, 1);
  EXPECT_EQ(d.send_delta_us, 18000);     // 22 - 4
  EXPECT_EQ(d.arrival_delta_us, 24000);  // 130 - 106
  EXPECT_EQ(d.size_delta_bytes, 100);    // 400 - 300
}

TEST(InterArrivalTest, IgnoresPacketsSentBeforeTheCurrentGroup) {
  InterArrival ia;
  InterArrival::Deltas d;
  EXPECT_FALSE(ia.ComputeDeltas(10000, 100000, 100000, 100, &d));
  EXPECT_FALSE(ia.ComputeDeltas(30000, 120000, 120000, 100, &d));
  EXPECT_FALSE(ia.ComputeDeltas(5000, 121000, 121000, 100, &d));  // old
  EXPECT_TRUE(ia.ComputeDeltas(50000, 140000, 140000, 100, &d));
  EXPECT_EQ(d.send_delta_us, 20000);
  EXPECT_EQ(d.size_delta_bytes, 0);
}

TEST(InterArrivalTest, QueuedBurstJoinsTheGroup) {
  InterArrival ia;
  InterArrival::Deltas d;
  ASSERT_FALSE(ia.ComputeDeltas(0, 100000, 100000, 100, &d));
  // Sent 10 ms later but arriving 1 ms after: it drained from a queue with
  // the first, so it is the same group.
  ASSERT_FALSE(ia.ComputeDeltas(10000, 101000, 101000, 100, &d));
  ASSERT_FALSE(ia.ComputeDeltas(30000, 130000, 130000, 100, &d));
  ASSERT_TRUE(ia.ComputeDeltas(60000, 160000, 160000, 100, &d));
  EXPECT_EQ(d.send_delta_us, 20000);  // 30 - 10
  EXPECT_EQ(d.size_delta_bytes, -100);
}

TEST(InterArrivalTest, ResetsAfterRepeatedReordering) {
  InterArrival ia;
  InterArrival::Deltas d;
  int64_t send = 0;
  int64_t arrival = 1000000;
  ia.ComputeDeltas(send, arrival, arrival, 100, &d);
  for (int i = 0; i < 2; ++i) {
    send += 20000;
    arrival += 20000;
    ia.ComputeDeltas(send, arrival, arrival, 100, &d);
  }
  // Groups now arriving earlier and earlier are refused, never negative.
  for (int i = 0; i < 5; ++i) {
    send += 20000;
    arrival -= 30000;
    EXPECT_FALSE(ia.ComputeDeltas(send, arrival, arrival, 100, &d));
  }
}

}  // namespace
}  // namespace webrtc
