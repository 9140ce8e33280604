#include "modules/rtp_rtcp/source/receive_statistics_impl.h"

#include <cstdlib>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/time_utils.h"
#include "test/network/simulated_network.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 0x11223344;
constexpr int kClockRate = 90000;

RtpPacketReceived MakePacket(uint16_t seq, uint32_t timestamp, int64_t arrival_ms,
                             size_t payload = 100) {
  RtpPacketReceived packet(nullptr, arrival_ms);
  packet.SetSsrc(kSsrc);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(timestamp);
  packet.SetPayloadSize(payload);
  return packet;
}

struct SeqCase {
  const char* name;
  std::vector<uint16_t> seqs;
  uint32_t want_ext_highest;
  int64_t want_received;
  int64_t want_lost;
  int64_t want_duplicates;
  uint8_t want_fraction;
};

class SequenceTest : public ::testing::TestWithParam<SeqCase> {};

TEST_P(SequenceTest, CountsAsRfc3550) {
  const SeqCase& c = GetParam();
  auto stats = ReceiveStatistics::Create();
  int64_t t = 1000;
  for (uint16_t seq : c.seqs)
    stats->OnRtpPacket(MakePacket(seq, seq * 900u, t += 10), kClockRate, false);
  const StreamStatistician* stream = stats->GetStatistician(kSsrc);
  ASSERT_NE(stream, nullptr);
  RtpReceiveStats s = stream->GetStats();
  EXPECT_EQ(s.extended_highest_sequence_number, c.want_ext_highest);
  EXPECT_EQ(s.packets_received, c.want_received);
  EXPECT_EQ(s.cumulative_lost, c.want_lost);
  EXPECT_EQ(s.duplicate_packets, c.want_duplicates);
  std::vector<rtcp::ReportBlock> blocks = stats->RtcpReportBlocks(31);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].source_ssrc(), kSsrc);
  EXPECT_EQ(blocks[0].extended_high_seq_num(), c.want_ext_highest);
  EXPECT_EQ(blocks[0].cumulative_lost(), c.want_lost);
  EXPECT_EQ(blocks[0].fraction_lost(), c.want_fraction);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceTest,
    ::testing::Values(
        SeqCase{"InOrder", {1, 2, 3, 4}, 4, 4, 0, 0, 0},
        SeqCase{"Wrap", {65533, 65534, 65535, 0, 1}, 65537, 5, 0, 0, 0},
        SeqCase{"LossAcrossWrap", {65534, 1, 2}, 65538, 3, 2, 0, 2 * 256 / 5},
        SeqCase{"Reordered", {10, 12, 11, 13}, 13, 4, 0, 0, 0},
        // Duplicates do not hide a loss.
        SeqCase{"DuplicateMasksNothing", {10, 11, 11, 13}, 13, 3, 1, 1, 256 / 4},
        SeqCase{"LateAfterWrapBackwards", {0, 65535}, 0, 2, 0, 0, 0},
        SeqCase{"HalfLost", {0, 2, 4, 6}, 6, 4, 3, 0, 3 * 256 / 7},
        SeqCase{"OvertakesTheFirst", {11, 10, 12}, 12, 3, 0, 0, 0},
        SeqCase{"GapWithinDropout", {100, 2100}, 2100, 2, 1999, 0, 1999 * 256 / 2001},
        // A lone packet far ahead or far behind is ignored.
        SeqCase{"StrayFarAhead", {100, 101, 40000, 102}, 102, 3, 0, 0, 0},
        SeqCase{"StrayFarBehind", {3000, 3001, 1000, 3002}, 3002, 3, 0, 0, 0},
        // Two in a row restart the count; the extended number keeps rising.
        SeqCase{"Restart", {100, 101, 40000, 40001, 40002}, 40002, 4, 0, 0, 0},
        SeqCase{"RestartBehind", {5000, 5001, 10, 11, 12}, 65536 + 12, 4, 0, 0, 0}),
    [](const ::testing::TestParamInfo<SeqCase>& info) { return info.param.name; });

TEST(ReceiveStatisticsTest, FractionLostIsPerInterval) {
  auto stats = ReceiveStatistics::Create();
  for (uint16_t seq : {1, 3})  // 2 lost: 1 of 3 expected
    stats->OnRtpPacket(MakePacket(seq, 0, 10), kClockRate, false);
  EXPECT_EQ(stats->RtcpReportBlocks(1)[0].fraction_lost(), 256 / 3);
  for (uint16_t seq : {4, 5, 6, 7})  // none lost in this interval
    stats->OnRtpPacket(MakePacket(seq, 0, 20), kClockRate, false);
  rtcp::ReportBlock second = stats->RtcpReportBlocks(1)[0];
  EXPECT_EQ(second.fraction_lost(), 0);
  EXPECT_EQ(second.cumulative_lost(), 1);
}

TEST(ReceiveStatisticsTest, RetransmissionsCountedAndLeaveJitterAlone) {
  auto stats = ReceiveStatistics::Create();
  stats->OnRtpPacket(MakePacket(1, 900, 1000), kClockRate, false);
  stats->OnRtpPacket(MakePacket(3, 2700, 1020), kClockRate, false);
  // Seq 2 comes back 200 ms late through RTX.
  stats->OnRtpPacket(MakePacket(2, 1800, 1220), kClockRate, true);
  RtpReceiveStats s = stats->GetStatistician(kSsrc)->GetStats();
  EXPECT_EQ(s.retransmitted_packets, 1);
  EXPECT_EQ(s.cumulative_lost, 0);
  EXPECT_EQ(s.jitter, 0u);
}

TEST(ReceiveStatisticsTest, ManyStreamsTakeTurnsInReports) {
  auto stats = ReceiveStatistics::Create();
  for (uint32_t ssrc = 1; ssrc <= 40; ++ssrc) {
    RtpPacketReceived packet = MakePacket(1, 0, 10);
    packet.SetSsrc(ssrc);
    stats->OnRtpPacket(packet, kClockRate, false);
  }
  std::set<uint32_t> reported;
  for (int i = 0; i < 2; ++i) {
    std::vector<rtcp::ReportBlock> blocks = stats->RtcpReportBlocks(31);
    EXPECT_LE(blocks.size(), 31u);
    for (const auto& block : blocks)
      reported.insert(block.source_ssrc());
  }
  EXPECT_EQ(reported.size(), 40u);
}

TEST(ReceiveStatisticsTest, BitrateFromTheClock) {
  rtc::ScopedFakeClock clock;
  auto stats = ReceiveStatistics::Create();
  // 1000 bytes of packet every 10 ms: 800 kbps of RTP.
  for (int i = 0; i < 200; ++i) {
    RtpPacketReceived packet = MakePacket(static_cast<uint16_t>(i), 0, 0, 1000 - 12);
    stats->OnRtpPacket(packet, kClockRate, false);
    clock.AdvanceTime(10);
  }
  std::optional<int64_t> bps = stats->GetStatistician(kSsrc)->BitrateBps();
  ASSERT_TRUE(bps.has_value());
  EXPECT_NEAR(*bps, 800000, 16000);
}

// RFC 3550 A.8 written out plainly, in floating point.
class ReferenceJitter {
 public:
  void OnPacket(int64_t arrival_ms, uint32_t timestamp) {
    double arrival = static_cast<double>(arrival_ms * kClockRate / 1000);
    double transit = arrival - static_cast<double>(timestamp);
    if (have_) {
      double d = std::abs(transit - transit_);
      jitter_ += (d - jitter_) / 16.0;
    }
    transit_ = transit;
    have_ = true;
  }
  double jitter() const { return jitter_; }

 private:
  bool have_ = false;
  double transit_ = 0;
  double jitter_ = 0;
};

TEST(ReceiveStatisticsTest, JitterMatchesReferenceOverSimulatedLink) {
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = 40;
  config.delay_standard_deviation_ms = 8;
  config.loss_percent = 5;
  SimulatedNetwork network(config, 7);
  auto stats = ReceiveStatistics::Create();
  ReferenceJitter reference;
  constexpr int kPackets = 2000;
  std::vector<uint32_t> timestamps(kPackets);
  size_t delivered = 0;
  for (int64_t now_ms = 0; now_ms < kPackets * 10 + 1000; ++now_ms) {
    if (now_ms % 10 == 0 && now_ms / 10 < kPackets) {
      uint64_t id = static_cast<uint64_t>(now_ms / 10);
      timestamps[id] = static_cast<uint32_t>(id * 900);
      network.EnqueuePacket({200, now_ms * 1000, id});
    }
    for (const PacketDeliveryInfo& info : network.DequeueDeliverablePackets(now_ms * 1000)) {
      if (info.receive_time_us == PacketDeliveryInfo::kNotReceived)
        continue;
      int64_t arrival_ms = info.receive_time_us / 1000;
      uint32_t ts = timestamps[info.packet_id];
      stats->OnRtpPacket(MakePacket(static_cast<uint16_t>(info.packet_id), ts, arrival_ms),
                         kClockRate, false);
      reference.OnPacket(arrival_ms, ts);
      ++delivered;
    }
  }
  ASSERT_GT(delivered, 1000u);
  double got = stats->GetStatistician(kSsrc)->GetStats().jitter;
  // Jitter of a few ms at 90 kHz is hundreds of units; the integer form of
  // A.8 stays within a unit or two of the exact one.
  EXPECT_GT(reference.jitter(), 100.0);
  EXPECT_NEAR(got, reference.jitter(), 2.0);
}

}  // namespace
}  // namespace webrtc
