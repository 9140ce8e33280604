#include "modules/rtp_rtcp/source/rtcp_sender.h"

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_compound_parser.h"
#include "modules/rtp_rtcp/source/rtcp_receiver.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/time_utils.h"
#include "test/network/simulated_network.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSenderSsrc = 0xA0A0A0A0;
constexpr uint32_t kReceiverSsrc = 0xB0B0B0B0;
constexpr int kClockRate = 90000;

// RFC 3550 A.8 in floating point, for comparison with ours.
class ReferenceJitter {
 public:
  void OnPacket(int64_t arrival_ms, uint32_t timestamp) {
    double transit = static_cast<double>(arrival_ms * kClockRate / 1000) - timestamp;
    if (have_)
      jitter_ += (std::abs(transit - transit_) - jitter_) / 16.0;
    transit_ = transit;
    have_ = true;
  }
  double jitter() const { return jitter_; }

 private:
  bool have_ = false;
  double transit_ = 0;
  double jitter_ = 0;
};

// RTCP over a simulated link that keeps the bytes of what is in flight.
class RtcpLink {
 public:
  explicit RtcpLink(int delay_ms) : network_(Config(delay_ms), 3) {}

  void Send(const Bytes& bytes) {
    in_flight_[next_id_] = bytes;
    network_.EnqueuePacket({bytes.size(), rtc::TimeMicros(), next_id_++});
  }
  void Deliver(RtcpReceiver* to) {
    for (const PacketDeliveryInfo& info : network_.DequeueDeliverablePackets(rtc::TimeMicros())) {
      Bytes bytes = std::move(in_flight_[info.packet_id]);
      in_flight_.erase(info.packet_id);
      if (info.receive_time_us != PacketDeliveryInfo::kNotReceived)
        to->IncomingPacket(bytes.data(), bytes.size());
    }
  }

 private:
  static BuiltInNetworkBehaviorConfig Config(int delay_ms) {
    BuiltInNetworkBehaviorConfig config;
    config.queue_delay_ms = delay_ms;
    return config;
  }

  SimulatedNetwork network_;
  std::map<uint64_t, Bytes> in_flight_;
  uint64_t next_id_ = 0;
};

class BlockRecorder : public RtcpReceiverObserver {
 public:
  void OnReportBlocks(const std::vector<rtcp::ReportBlock>& got, int64_t) override {
    for (const auto& block : got)
      blocks.push_back(block);
  }
  std::vector<rtcp::ReportBlock> blocks;
};

struct LinkCase {
  const char* name;
  int loss_percent;
  int burst;
  int delay_ms;
  int jitter_ms;
  uint64_t seed;
  // B sends media too, so its blocks ride SRs rather than RRs.
  bool receiver_sends;
};

class RtcpOverSimulatedLinkTest : public ::testing::TestWithParam<LinkCase> {};

// A sends media and SRs to B; B reports on it with RRs. The reports must
// say what the link did.
TEST_P(RtcpOverSimulatedLinkTest, ReportsMatchGroundTruth) {
  const LinkCase& c = GetParam();
  rtc::ScopedFakeClock clock;
  clock.AdvanceTime(1000);

  BuiltInNetworkBehaviorConfig media_config;
  media_config.loss_percent = c.loss_percent;
  media_config.avg_burst_loss_length = c.burst;
  media_config.queue_delay_ms = c.delay_ms;
  media_config.delay_standard_deviation_ms = c.jitter_ms;
  SimulatedNetwork media(media_config, c.seed);
  RtcpLink a_to_b(c.delay_ms);
  RtcpLink b_to_a(c.delay_ms);

  BlockRecorder a_blocks;
  RtcpReceiver a_receiver({{kSenderSsrc}, &a_blocks});
  RtcpReceiver b_receiver({{kReceiverSsrc}, nullptr});
  auto b_stats = ReceiveStatistics::Create();

  RtcpSender::Config a_config;
  a_config.ssrc = kSenderSsrc;
  a_config.cname = "a";
  a_config.rtcp_receiver = &a_receiver;
  a_config.transport = [&](const Bytes& bytes) { a_to_b.Send(bytes); };
  RtcpSender a_sender(a_config);
  a_sender.SetSending(true);

  ReferenceJitter reference;
  std::vector<double> jitter_at_report;
  RtcpSender::Config b_config;
  b_config.ssrc = kReceiverSsrc;
  b_config.cname = "b";
  b_config.remote_ssrc = kSenderSsrc;
  b_config.receive_statistics = b_stats.get();
  b_config.rtcp_receiver = &b_receiver;
  b_config.transport = [&](const Bytes& bytes) {
    jitter_at_report.push_back(reference.jitter());
    b_to_a.Send(bytes);
  };
  RtcpSender b_sender(b_config);
  b_sender.SetSending(c.receiver_sends);

  // Start near the top so that the sequence number wraps.
  constexpr uint16_t kFirstSeq = 65000;
  constexpr int kPackets = 3000;  // one per 10 ms: 30 s
  std::vector<uint32_t> timestamps(kPackets);
  std::set<uint64_t> lost_ids;
  std::optional<uint64_t> first_delivered;
  for (int tick = 0; tick < kPackets * 10 + 2000; ++tick) {
    if (tick % 10 == 0 && tick / 10 < kPackets) {
      uint64_t id = static_cast<uint64_t>(tick / 10);
      timestamps[id] = static_cast<uint32_t>(1234 + id * 900);
      a_sender.OnSentRtpPacket(timestamps[id], rtc::TimeMillis(), 200);
      media.EnqueuePacket({212, rtc::TimeMicros(), id});
    }
    for (const PacketDeliveryInfo& info : media.DequeueDeliverablePackets(rtc::TimeMicros())) {
      if (info.receive_time_us == PacketDeliveryInfo::kNotReceived) {
        lost_ids.insert(info.packet_id);
        continue;
      }
      if (!first_delivered)
        first_delivered = info.packet_id;
      int64_t arrival_ms = info.receive_time_us / 1000;
      RtpPacketReceived packet(nullptr, arrival_ms);
      packet.SetSsrc(kSenderSsrc);
      packet.SetSequenceNumber(static_cast<uint16_t>(kFirstSeq + info.packet_id));
      packet.SetTimestamp(timestamps[info.packet_id]);
      packet.SetPayloadSize(200);
      b_stats->OnRtpPacket(packet, kClockRate, false);
      reference.OnPacket(arrival_ms, timestamps[info.packet_id]);
    }
    a_to_b.Deliver(&b_receiver);
    b_to_a.Deliver(&a_receiver);
    a_sender.Process();
    b_sender.Process();
    clock.AdvanceTime(1);
  }
  ASSERT_TRUE(first_delivered.has_value());
  if (c.loss_percent > 0) {
    ASSERT_GT(lost_ids.size(), 0u);
  }

  // Every report block, checked against what the link dropped.
  ASSERT_GT(a_blocks.blocks.size(), 20u);
  ASSERT_EQ(a_blocks.blocks.size(), jitter_at_report.size());
  uint32_t base = kFirstSeq + static_cast<uint32_t>(*first_delivered);
  uint32_t prev_highest = base - 1;
  for (size_t i = 0; i < a_blocks.blocks.size(); ++i) {
    const rtcp::ReportBlock& block = a_blocks.blocks[i];
    SCOPED_TRACE(i);
    uint32_t highest = block.extended_high_seq_num();
    auto lost_between = [&](uint32_t from, uint32_t to) {  // (from, to]
      int64_t n = 0;
      for (uint64_t id : lost_ids) {
        uint32_t ext = kFirstSeq + static_cast<uint32_t>(id);
        if (ext > from && ext <= to)
          ++n;
      }
      return n;
    };
    EXPECT_EQ(block.cumulative_lost(), lost_between(base - 1, highest));
    int64_t expected = highest - prev_highest;
    int64_t lost = lost_between(prev_highest, highest);
    int64_t fraction = expected > 0 ? (lost << 8) / expected : 0;
    EXPECT_EQ(block.fraction_lost(), fraction);
    EXPECT_NEAR(block.jitter(), jitter_at_report[i], 2.0);
    prev_highest = highest;
  }
  EXPECT_GT(a_blocks.blocks.back().extended_high_seq_num(), 65536u);  // wrapped
  if (c.loss_percent > 0) {
    EXPECT_GT(a_blocks.blocks.back().cumulative_lost(), 0);
  }

  // Round trip over the symmetric RTCP links: twice the one-way delay.
  const RttStats* rtt = a_receiver.Rtt(kReceiverSsrc);
  ASSERT_NE(rtt, nullptr);
  ASSERT_GT(rtt->count(), 10);
  EXPECT_NEAR(rtt->min_ms(), 2 * c.delay_ms, 1);
  EXPECT_NEAR(rtt->max_ms(), 2 * c.delay_ms, 1);
  EXPECT_EQ(a_receiver.LastSenderReport(kReceiverSsrc).has_value(), c.receiver_sends);
  EXPECT_EQ(b_receiver.RemoteCname(kSenderSsrc), "a");
  EXPECT_EQ(a_receiver.RemoteCname(kReceiverSsrc), "b");
}

INSTANTIATE_TEST_SUITE_P(
    Links, RtcpOverSimulatedLinkTest,
    ::testing::Values(LinkCase{"RandomLoss", 10, 0, 30, 5, 11, false},
                      LinkCase{"BurstLoss", 5, 4, 50, 3, 12, false},
                      LinkCase{"HeavyLossNoJitter", 30, 0, 20, 0, 13, false},
                      LinkCase{"Clean", 0, 0, 75, 10, 14, false},
                      LinkCase{"BothSend", 8, 0, 40, 4, 15, true}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

struct IntervalCase {
  const char* name;
  bool audio;
  int64_t min_gap_ms;
  int64_t max_gap_ms;
};

class RtcpIntervalTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(RtcpIntervalTest, RegularReportsAtRandomisedInterval) {
  const IntervalCase& c = GetParam();
  rtc::ScopedFakeClock clock;
  std::vector<int64_t> sent_at;
  RtcpSender::Config config;
  config.ssrc = 1;
  config.audio = c.audio;
  config.transport = [&](const Bytes&) { sent_at.push_back(rtc::TimeMillis()); };
  RtcpSender sender(config);
  for (int ms = 0; ms < 120000; ++ms) {
    sender.Process();
    clock.AdvanceTime(1);
  }
  ASSERT_GT(sent_at.size(), 10u);
  std::set<int64_t> gaps;
  for (size_t i = 1; i < sent_at.size(); ++i) {
    int64_t gap = sent_at[i] - sent_at[i - 1];
    EXPECT_GE(gap, c.min_gap_ms);
    EXPECT_LE(gap, c.max_gap_ms);
    gaps.insert(gap);
  }
  EXPECT_GT(gaps.size(), 3u);  // randomised, not a fixed beat
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RtcpIntervalTest,
    ::testing::Values(IntervalCase{"Video", false, 500, 1500},
                      IntervalCase{"Audio", true, 2500, 7500}),
    [](const ::testing::TestParamInfo<IntervalCase>& info) { return info.param.name; });

TEST(RtcpSenderTest, FeedbackRidesACompoundWithReportAndCname) {
  rtc::ScopedFakeClock clock;
  std::vector<Bytes> sent;
  RtcpSender::Config config;
  config.ssrc = 7;
  config.cname = "me";
  config.remote_ssrc = 9;
  config.transport = [&](const Bytes& bytes) { sent.push_back(bytes); };
  RtcpSender sender(config);
  sender.SendNack(9, {65535, 0, 1});
  sender.SendPli(0);
  sender.SendFir(9);
  sender.SetRemb(300000, {9});
  ASSERT_EQ(sent.size(), 4u);

  std::vector<RtcpParseResult> parsed(sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_TRUE(ParseRtcpCompound(sent[i].data(), sent[i].size(), &parsed[i]));
    EXPECT_EQ(parsed[i].receiver_reports.size(), 1u);  // not sending: RR
    ASSERT_EQ(parsed[i].sdes.size(), 1u);
    EXPECT_EQ(parsed[i].sdes[0].chunks()[0].cname, "me");
    EXPECT_EQ(parsed[i].malformed_packets, 0u);
    // Compound packets start with a report (RFC 3550 6.1).
    EXPECT_EQ(sent[i][1], 201);
  }
  ASSERT_EQ(parsed[0].nacks.size(), 1u);
  EXPECT_EQ(parsed[0].nacks[0].media_ssrc(), 9u);
  EXPECT_EQ(parsed[0].nacks[0].packet_ids(), (std::vector<uint16_t>{65535, 0, 1}));
  ASSERT_EQ(parsed[1].plis.size(), 1u);
  EXPECT_EQ(parsed[1].plis[0].media_ssrc(), 9u);  // defaults to the remote SSRC
  ASSERT_EQ(parsed[2].firs.size(), 1u);
  EXPECT_EQ(parsed[2].firs[0].requests()[0].ssrc, 9u);
  ASSERT_EQ(parsed[3].rembs.size(), 1u);
  EXPECT_EQ(parsed[3].rembs[0].bitrate_bps(), 300000u);

  // The REMB stays in later reports until cleared.
  sender.SendReport();
  RtcpParseResult later;
  ASSERT_TRUE(ParseRtcpCompound(sent.back().data(), sent.back().size(), &later));
  EXPECT_EQ(later.rembs.size(), 1u);
  sender.UnsetRemb();
  sender.SendReport();
  RtcpParseResult cleared;
  ASSERT_TRUE(ParseRtcpCompound(sent.back().data(), sent.back().size(), &cleared));
  EXPECT_TRUE(cleared.rembs.empty());
}

class FeedbackRecorder : public RtcpReceiverObserver {
 public:
  void OnNack(uint32_t ssrc, const std::vector<uint16_t>& seqs) override {
    nack_ssrc = ssrc;
    nacked = seqs;
  }
  void OnKeyFrameRequest(uint32_t) override { ++key_frames; }
  void OnRemb(uint64_t bps, const std::vector<uint32_t>&) override { remb_bps = bps; }

  uint32_t nack_ssrc = 0;
  std::vector<uint16_t> nacked;
  int key_frames = 0;
  uint64_t remb_bps = 0;
};

TEST(RtcpSenderTest, FeedbackReachesThePeersObserver) {
  rtc::ScopedFakeClock clock;
  FeedbackRecorder recorder;
  RtcpReceiver peer({{kSenderSsrc}, &recorder});
  RtcpSender::Config config;
  config.ssrc = kReceiverSsrc;
  config.remote_ssrc = kSenderSsrc;
  config.transport = [&](const Bytes& bytes) { peer.IncomingPacket(bytes.data(), bytes.size()); };
  RtcpSender sender(config);
  sender.SendNack(kSenderSsrc, {65534, 65535, 0});
  EXPECT_EQ(recorder.nack_ssrc, kSenderSsrc);
  EXPECT_EQ(recorder.nacked, (std::vector<uint16_t>{65534, 65535, 0}));
  sender.SendPli(kSenderSsrc);
  // Each FIR is a new request, so each asks for a key frame.
  sender.SendFir(kSenderSsrc);
  sender.SendFir(kSenderSsrc);
  EXPECT_EQ(recorder.key_frames, 3);
  sender.SetRemb(1500000, {kSenderSsrc});
  EXPECT_EQ(recorder.remb_bps, 1500000u);
  EXPECT_EQ(peer.malformed_packets(), 0u);
  EXPECT_EQ(peer.packets_received(), 5u);
}

TEST(RtcpSenderTest, SenderReportCarriesCountsAndAdvancedTimestamp) {
  rtc::ScopedFakeClock clock;
  std::vector<Bytes> sent;
  RtcpSender::Config config;
  config.ssrc = 7;
  config.transport = [&](const Bytes& bytes) { sent.push_back(bytes); };
  RtcpSender sender(config);
  sender.SetSending(true);
  sender.OnSentRtpPacket(1000, rtc::TimeMillis(), 100);
  sender.OnSentRtpPacket(1000, rtc::TimeMillis(), 150);
  clock.AdvanceTime(20);  // 1800 ticks at 90 kHz
  sender.SendReport();
  RtcpParseResult parsed;
  ASSERT_TRUE(ParseRtcpCompound(sent.back().data(), sent.back().size(), &parsed));
  ASSERT_EQ(parsed.sender_reports.size(), 1u);
  const rtcp::SenderReport& sr = parsed.sender_reports[0];
  EXPECT_EQ(sr.sender_ssrc(), 7u);
  EXPECT_EQ(sr.sender_packet_count(), 2u);
  EXPECT_EQ(sr.sender_octet_count(), 250u);
  EXPECT_EQ(sr.rtp_timestamp(), 2800u);
  EXPECT_EQ(sr.ntp().ToUnixMs(), rtc::TimeUTCMillis());
}

}  // namespace
}  // namespace webrtc
