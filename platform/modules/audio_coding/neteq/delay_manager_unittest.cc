#include "modules/audio_coding/neteq/delay_manager.h"

#include <gtest/gtest.h>

#include <random>

namespace webrtc {
namespace {

constexpr int kRate = 48000;
constexpr uint32_t kPacketSamples = 960;  // 20 ms

// Feeds `n` packets sent every 20 ms with the given extra delay per packet.
template <typename DelayFn>
void Feed(DelayManager* dm, int n, DelayFn delay_ms, uint16_t first_seq = 0,
          uint32_t first_ts = 0) {
  for (int i = 0; i < n; ++i) {
    dm->Update(static_cast<uint16_t>(first_seq + i), first_ts + i * kPacketSamples,
               1000 + i * 20 + delay_ms(i));
  }
}

TEST(DelayManagerTest, StartsAtTheStartTarget) {
  DelayManager dm(DelayManager::Config(), kRate);
  EXPECT_EQ(80, dm.TargetLevelMs());
}

TEST(DelayManagerTest, SteadyArrivalGivesOnePacketAndTheMargin) {
  DelayManager dm(DelayManager::Config(), kRate);
  Feed(
      &dm, 200, [](int) { return 0; }, 65500, 0xFFFF0000u);
  EXPECT_EQ(20, dm.PacketDurationMs());
  EXPECT_EQ(30, dm.TargetLevelMs());
}

TEST(DelayManagerTest, JitterRaisesTargetAndItFallsBackAfterwards) {
  DelayManager dm(DelayManager::Config(), kRate);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> jitter(0, 100);
  Feed(&dm, 200, [&](int) { return jitter(rng); });
  EXPECT_GE(dm.TargetLevelMs(), 100);
  EXPECT_LE(dm.TargetLevelMs(), 135);
  // The window forgets the jitter.
  Feed(
      &dm, 200, [](int) { return 0; }, 200, 200 * kPacketSamples);
  EXPECT_EQ(30, dm.TargetLevelMs());
}

TEST(DelayManagerTest, ReorderedPacketsCountByTheirOwnTimestamp) {
  DelayManager dm(DelayManager::Config(), kRate);
  // Every other packet swaps with the next one: each late one is 20 ms
  // behind, the early one on time.
  for (int i = 0; i < 200; i += 2) {
    dm.Update(static_cast<uint16_t>(i + 1), (i + 1) * kPacketSamples, 1000 + (i + 1) * 20);
    dm.Update(static_cast<uint16_t>(i), i * kPacketSamples, 1000 + (i + 1) * 20);
  }
  EXPECT_EQ(50, dm.TargetLevelMs());
}

TEST(DelayManagerTest, MinimumAndMaximumBoundTheTarget) {
  struct Case {
    int min_ms, max_ms;
    bool min_ok, max_ok;
    int want;
  } cases[] = {
      {100, 0, true, true, 100}, {0, 25, true, true, 25},   {-1, 0, false, true, 30},
      {0, -5, true, false, 30},  {50, 40, true, false, 50},
  };
  for (const Case& c : cases) {
    DelayManager dm(DelayManager::Config(), kRate);
    Feed(&dm, 50, [](int) { return 0; });
    EXPECT_EQ(c.min_ok, dm.SetMinimumDelay(c.min_ms)) << c.min_ms;
    EXPECT_EQ(c.max_ok, dm.SetMaximumDelay(c.max_ms)) << c.max_ms;
    EXPECT_EQ(c.want, dm.TargetLevelMs()) << c.min_ms << " " << c.max_ms;
  }
}

}  // namespace
}  // namespace webrtc
