#include "test/network/simulated_network.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/time_utils.h"
#include "rtc_base/thread.h"
#include "test/network/simulated_packet_pipe.h"
#include "test/network/simulated_two_way_link.h"

namespace webrtc {
namespace {

constexpr uint64_t kSeed = 42;
constexpr size_t kPacketSize = 1000;

struct Outcome {
  size_t sent = 0;
  size_t accepted = 0;
  size_t lost = 0;
  std::vector<int64_t> delays_us;  // of delivered packets
  std::vector<uint64_t> order;     // ids of delivered packets, in arrival order
  int64_t last_arrival_us = 0;
};

// Sends `count` packets, one every `interval_us`, and collects every fate.
Outcome RunLink(const BuiltInNetworkBehaviorConfig& config, size_t count, int64_t interval_us,
            uint64_t seed = kSeed) {
  SimulatedNetwork network(config, seed);
  Outcome out;
  std::vector<int64_t> send_times(count);
  int64_t now_us = 0;
  auto collect = [&](int64_t t) {
    for (const PacketDeliveryInfo& info : network.DequeueDeliverablePackets(t)) {
      if (info.receive_time_us == PacketDeliveryInfo::kNotReceived) {
        ++out.lost;
        continue;
      }
      EXPECT_LE(info.receive_time_us, t);
      out.delays_us.push_back(info.receive_time_us - send_times[info.packet_id]);
      out.order.push_back(info.packet_id);
      out.last_arrival_us = info.receive_time_us;
    }
  };
  for (size_t i = 0; i < count; ++i) {
    send_times[i] = now_us;
    ++out.sent;
    if (network.EnqueuePacket({kPacketSize, now_us, i}))
      ++out.accepted;
    now_us += interval_us;
    collect(now_us);
  }
  // Drain; bounded because every packet has a finite delivery time.
  for (int i = 0; i < 100000 && network.NextDeliveryTimeUs(); ++i)
    collect(*network.NextDeliveryTimeUs());
  EXPECT_EQ(network.packets_in_flight(), 0u);
  return out;
}

double Mean(const std::vector<int64_t>& v) {
  double sum = 0;
  for (int64_t x : v)
    sum += static_cast<double>(x);
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double Deviation(const std::vector<int64_t>& v) {
  const double mean = Mean(v);
  double sum = 0;
  for (int64_t x : v)
    sum += (static_cast<double>(x) - mean) * (static_cast<double>(x) - mean);
  return v.size() < 2 ? 0 : std::sqrt(sum / static_cast<double>(v.size() - 1));
}

struct LossCase {
  int loss_percent;
  int burst;
};

class SimulatedNetworkLossTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(SimulatedNetworkLossTest, LossMatchesSetting) {
  BuiltInNetworkBehaviorConfig config;
  config.loss_percent = GetParam().loss_percent;
  config.avg_burst_loss_length = GetParam().burst;
  const Outcome out = RunLink(config, 20000, 1000);
  const double measured = 100.0 * static_cast<double>(out.lost) / static_cast<double>(out.sent);
  EXPECT_NEAR(measured, GetParam().loss_percent, 1.0 + 0.1 * GetParam().loss_percent);
  EXPECT_EQ(out.lost + out.delays_us.size(), out.sent);
}

INSTANTIATE_TEST_SUITE_P(Settings, SimulatedNetworkLossTest,
                         ::testing::Values(LossCase{0, 0}, LossCase{1, 0}, LossCase{5, 0},
                                           LossCase{20, 0}, LossCase{10, 3}, LossCase{100, 0}));

TEST(SimulatedNetworkTest, BurstLossHasTheConfiguredMeanLength) {
  BuiltInNetworkBehaviorConfig config;
  config.loss_percent = 10;
  config.avg_burst_loss_length = 4;
  SimulatedNetwork network(config, kSeed);
  for (uint64_t i = 0; i < 40000; ++i)
    ASSERT_TRUE(network.EnqueuePacket({100, static_cast<int64_t>(i) * 1000, i}));
  std::vector<PacketDeliveryInfo> all = network.DequeueDeliverablePackets(int64_t{1} << 40);
  ASSERT_EQ(all.size(), 40000u);
  size_t bursts = 0, lost = 0;
  bool previous_lost = false;
  for (const PacketDeliveryInfo& p : all) {
    const bool is_lost = p.receive_time_us == PacketDeliveryInfo::kNotReceived;
    if (is_lost) {
      ++lost;
      if (!previous_lost)
        ++bursts;
    }
    previous_lost = is_lost;
  }
  ASSERT_GT(bursts, 0u);
  EXPECT_NEAR(static_cast<double>(lost) / static_cast<double>(bursts), 4.0, 0.6);
}

TEST(SimulatedNetworkTest, DelayAndJitterMatchSettings) {
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = 50;
  config.delay_standard_deviation_ms = 10;
  config.allow_reordering = true;
  const Outcome out = RunLink(config, 10000, 1000);
  ASSERT_EQ(out.delays_us.size(), 10000u);
  EXPECT_NEAR(Mean(out.delays_us), 50000.0, 1000.0);
  EXPECT_NEAR(Deviation(out.delays_us), 10000.0, 1000.0);
  // With reordering allowed and 1 ms spacing, jitter of 10 ms reorders.
  bool reordered = false;
  for (size_t i = 1; i < out.order.size(); ++i)
    reordered |= out.order[i] < out.order[i - 1];
  EXPECT_TRUE(reordered);
}

TEST(SimulatedNetworkTest, WithoutReorderingArrivalsKeepTheSendOrder) {
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = 30;
  config.delay_standard_deviation_ms = 15;
  const Outcome out = RunLink(config, 5000, 1000);
  ASSERT_EQ(out.order.size(), 5000u);
  for (size_t i = 1; i < out.order.size(); ++i)
    ASSERT_LT(out.order[i - 1], out.order[i]);
  // Never earlier than the fixed delay minus the jitter cut at zero.
  for (int64_t d : out.delays_us)
    ASSERT_GE(d, 0);
}

TEST(SimulatedNetworkTest, FixedDelayIsExact) {
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = 80;
  const Outcome out = RunLink(config, 100, 20000);
  for (int64_t d : out.delays_us)
    EXPECT_EQ(d, 80000);
}

TEST(SimulatedNetworkTest, RateLimitMatchesCapacity) {
  BuiltInNetworkBehaviorConfig config;
  config.link_capacity_kbps = 800;  // 100 packets of 1000 bytes per second
  // Offer twice the capacity with an unlimited queue: the link drains at
  // its rate.
  const Outcome out = RunLink(config, 1000, 5000);
  ASSERT_EQ(out.delays_us.size(), 1000u);
  const double seconds = static_cast<double>(out.last_arrival_us) / 1e6;
  const double kbps = 1000.0 * kPacketSize * 8 / seconds / 1000.0;
  EXPECT_NEAR(kbps, 800.0, 8.0);
}

TEST(SimulatedNetworkTest, FullQueueDropsOnArrival) {
  BuiltInNetworkBehaviorConfig config;
  config.link_capacity_kbps = 800;  // 10 ms per packet
  config.queue_length_packets = 10;
  // Offered at twice the rate, about half is dropped once the queue fills.
  const Outcome out = RunLink(config, 2000, 5000);
  const size_t dropped = out.sent - out.accepted;
  EXPECT_NEAR(static_cast<double>(dropped), 1000.0, 30.0);
  EXPECT_EQ(out.delays_us.size(), out.accepted);
  // A full queue of 10 packets holds at most 10 x 10 ms.
  for (int64_t d : out.delays_us)
    ASSERT_LE(d, 110000);
}

TEST(SimulatedNetworkTest, SameSeedSameOutcomeOtherSeedOther) {
  BuiltInNetworkBehaviorConfig config;
  config.loss_percent = 10;
  config.queue_delay_ms = 20;
  config.delay_standard_deviation_ms = 5;
  config.allow_reordering = true;
  const Outcome a = RunLink(config, 2000, 1000, 7);
  const Outcome b = RunLink(config, 2000, 1000, 7);
  const Outcome c = RunLink(config, 2000, 1000, 8);
  EXPECT_EQ(a.order, b.order);
  EXPECT_EQ(a.delays_us, b.delays_us);
  EXPECT_NE(a.order, c.order);
}

TEST(SimulatedPacketPipeTest, DeliversBytesOnTheFakeClock) {
  rtc::ScopedFakeClock clock;
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = 40;
  config.loss_percent = 10;
  std::vector<std::vector<uint8_t>> received;
  std::vector<int64_t> arrivals;
  SimulatedPacketPipe pipe(config, kSeed, [&](std::vector<uint8_t> packet, int64_t at_us) {
    received.push_back(std::move(packet));
    arrivals.push_back(at_us);
  });
  const int64_t start_us = rtc::TimeMicros();
  for (uint8_t i = 0; i < 200; ++i) {
    const uint8_t bytes[3] = {i, 0xAB, static_cast<uint8_t>(~i)};
    pipe.Send(bytes, sizeof(bytes));
  }
  clock.AdvanceTime(39);
  pipe.Process();
  EXPECT_TRUE(received.empty());
  ASSERT_EQ(pipe.TimeUntilNextProcessMs(), 1);
  clock.AdvanceTime(1);
  pipe.Process();
  EXPECT_EQ(pipe.stats().delivered + pipe.stats().lost, 200u);
  EXPECT_EQ(received.size(), pipe.stats().delivered);
  EXPECT_GT(pipe.stats().lost, 0u);
  for (size_t i = 0; i < received.size(); ++i) {
    ASSERT_EQ(received[i].size(), 3u);
    EXPECT_EQ(received[i][1], 0xAB);
    EXPECT_EQ(received[i][2], static_cast<uint8_t>(~received[i][0]));
    EXPECT_EQ(arrivals[i], start_us + 40000);
  }
  EXPECT_FALSE(pipe.TimeUntilNextProcessMs());
}

// Each packet goes where it says, after the link's delay, driven by the
// thread's delayed tasks on the fake clock; a new config applies to what is
// sent from then on, and tasks left after the link is gone do nothing.
TEST(SimulatedTwoWayLinkTest, CarriesEachPacketToItsReceiverOnTheThread) {
  rtc::ScopedFakeClock clock;
  std::unique_ptr<rtc::Thread> thread = rtc::Thread::Create();
  ASSERT_TRUE(thread->Start());
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = 30;
  auto link = std::make_unique<SimulatedTwoWayLink>(thread.get(), config, kSeed);
  std::vector<std::pair<char, uint8_t>> got;  // (receiver, first byte)
  auto to = [&](char who) {
    return [&got, who](std::vector<uint8_t> p, int64_t) { got.emplace_back(who, p[0]); };
  };
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    link->Send(true, {1}, to('a'));
    link->Send(false, {2}, to('b'));
    link->Send(true, {3}, to('c'));
  });
  clock.AdvanceTime(29);
  EXPECT_TRUE(thread->Invoke<bool>(RTC_FROM_HERE, [&] { return got.empty(); }));
  clock.AdvanceTime(1);
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    EXPECT_EQ((std::vector<std::pair<char, uint8_t>>{{'a', 1}, {'c', 3}, {'b', 2}}), got);
    EXPECT_EQ(2u, link->stats(true).delivered);
    EXPECT_EQ(1u, link->stats(false).delivered);
    BuiltInNetworkBehaviorConfig dead = config;
    dead.loss_percent = 100;
    link->SetConfig(dead);
    link->Send(true, {4}, to('d'));
    link->Send(false, {5}, to('e'));
  });
  clock.AdvanceTime(30);
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    EXPECT_EQ(3u, got.size());
    EXPECT_EQ(1u, link->stats(true).lost);
    EXPECT_EQ(1u, link->stats(false).lost);
    link->SetConfig(config);
    link->Send(true, {6}, to('f'));
    link.reset();
  });
  clock.AdvanceTime(30);
  EXPECT_EQ(3u, thread->Invoke<size_t>(RTC_FROM_HERE, [&] { return got.size(); }));
  thread->Stop();
}

// RTP packets are counted per SSRC and direction, each delivered or lost
// once; RTCP, DTLS and STUN are not.
TEST(SimulatedTwoWayLinkTest, CountsRtpPacketsPerSsrc) {
  using SsrcStats = SimulatedTwoWayLink::SsrcStats;
  rtc::ScopedFakeClock clock;
  std::unique_ptr<rtc::Thread> thread = rtc::Thread::Create();
  ASSERT_TRUE(thread->Start());
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = 10;
  config.loss_percent = 30;
  SimulatedTwoWayLink link(thread.get(), config, kSeed);
  size_t delivered = 0;
  uint16_t seq = 0;
  auto rtp = [&seq](uint8_t pt, uint32_t ssrc) {
    std::vector<uint8_t> p(20, 0);
    p[0] = 0x80;
    p[1] = pt;
    p[2] = seq >> 8;
    p[3] = seq & 0xFF;
    p[8] = ssrc >> 24;
    p[9] = (ssrc >> 16) & 0xFF;
    p[10] = (ssrc >> 8) & 0xFF;
    p[11] = ssrc & 0xFF;
    return p;
  };
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    auto count = [&](std::vector<uint8_t>, int64_t) { ++delivered; };
    for (int i = 0; i < 200; ++i, ++seq) {
      link.Send(true, rtp(111, 0x01020304), count);
      link.Send(true, rtp(96 | 0x80, 0xA0B0C0D0), count);  // marker bit set
      link.Send(false, rtp(111, 0x01020304), count);
      link.Send(true, rtp(200, 0x01020304), count);  // RTCP sender report
      link.Send(true, std::vector<uint8_t>(20, 0x16), count);  // DTLS
      link.Send(true, std::vector<uint8_t>(20, 0x00), count);  // STUN
    }
  });
  // A packet lost on entry is due at once, so the link has a process task
  // of its own queued; run it before moving the clock, or it would schedule
  // the deliveries after the step's marker and race the checks below.
  thread->Invoke<void>(RTC_FROM_HERE, [] {});
  clock.AdvanceTime(10);
  // A retransmission of every packet of one SSRC repairs most losses.
  size_t lost_first = 0;
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    lost_first = link.ssrc_stats(false).at(0x01020304).lost;
    auto count = [&](std::vector<uint8_t>, int64_t) { ++delivered; };
    for (seq = 0; seq < 200; ++seq) link.Send(false, rtp(111, 0x01020304), count);
  });
  thread->Invoke<void>(RTC_FROM_HERE, [] {});
  clock.AdvanceTime(10);
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    const SsrcStats& again = link.ssrc_stats(false).at(0x01020304);
    EXPECT_EQ(400u, again.sent);
    EXPECT_EQ(200u, again.unique_sent);
    // Lost twice: about 30 % of 30 %.
    EXPECT_LT(again.unique_sent - again.unique_delivered, lost_first / 2);
  });
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    const auto& out = link.ssrc_stats(true);
    ASSERT_EQ(2u, out.size());
    size_t rtp_delivered = 0;
    for (const auto& [ssrc, s] : out) {
      EXPECT_EQ(200u, s.sent) << ssrc;
      EXPECT_EQ(s.sent, s.delivered + s.lost) << ssrc;
      EXPECT_GT(s.lost, 30u) << ssrc;
      EXPECT_LT(s.lost, 90u) << ssrc;
      rtp_delivered += s.delivered;
    }
    const auto& in = link.ssrc_stats(false);
    ASSERT_EQ(1u, in.size());
    EXPECT_EQ(400u, in.at(0x01020304).sent);
    EXPECT_EQ(400u, in.at(0x01020304).delivered + in.at(0x01020304).lost);
    rtp_delivered += in.at(0x01020304).delivered;
    EXPECT_EQ(1000u, link.stats(true).sent);  // RTCP, DTLS and STUN pass too
    EXPECT_EQ(200u, out.at(0x01020304).unique_sent);
    EXPECT_EQ(out.at(0x01020304).delivered, out.at(0x01020304).unique_delivered);
    EXPECT_EQ(delivered, link.stats(true).delivered + link.stats(false).delivered);
    EXPECT_GT(delivered, rtp_delivered);
    EXPECT_LE(out.at(0x01020304).lost + out.at(0xA0B0C0D0).lost, link.stats(true).lost);
  });
  thread->Stop();
}

}  // namespace
}  // namespace webrtc
