#include "modules/rtp_rtcp/source/rtcp_receiver.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/bye.h"
#include "modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "modules/rtp_rtcp/source/rtcp_packet/fir.h"
#include "modules/rtp_rtcp/source/rtcp_packet/nack.h"
#include "modules/rtp_rtcp/source/rtcp_packet/pli.h"
#include "modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "modules/rtp_rtcp/source/rtcp_packet/remb.h"
#include "modules/rtp_rtcp/source/rtcp_packet/sdes.h"
#include "modules/rtp_rtcp/source/rtcp_packet/sender_report.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kLocal = 0x1000;
constexpr uint32_t kRemote = 0x2000;
constexpr uint32_t kOther = 0x3000;

class Recorder : public RtcpReceiverObserver {
 public:
  void OnNack(uint32_t ssrc, const std::vector<uint16_t>& seqs) override {
    nacks.push_back({ssrc, seqs});
  }
  void OnKeyFrameRequest(uint32_t ssrc) override { key_frames.push_back(ssrc); }
  void OnRemb(uint64_t bps, const std::vector<uint32_t>&) override { remb_bps = bps; }
  void OnTransportFeedback(const rtcp::TransportFeedback&) override { ++feedbacks; }
  void OnReportBlocks(const std::vector<rtcp::ReportBlock>& blocks, int64_t) override {
    report_blocks += blocks.size();
  }

  std::vector<std::pair<uint32_t, std::vector<uint16_t>>> nacks;
  std::vector<uint32_t> key_frames;
  uint64_t remb_bps = 0;
  int feedbacks = 0;
  size_t report_blocks = 0;
};

class RtcpReceiverTest : public ::testing::Test {
 protected:
  RtcpReceiverTest() : receiver_({{kLocal}, &recorder_}) {}

  bool Deliver(const rtcp::RtcpPacket& packet) {
    Bytes bytes = packet.Build();
    return receiver_.IncomingPacket(bytes.data(), bytes.size());
  }

  rtc::ScopedFakeClock clock_;
  Recorder recorder_;
  RtcpReceiver receiver_;
};

TEST_F(RtcpReceiverTest, KeepsReportBlocksAboutOurStreamsOnly) {
  rtcp::ReceiverReport rr;
  rr.SetSenderSsrc(kRemote);
  rtcp::ReportBlock ours;
  ours.SetMediaSsrc(kLocal);
  ours.SetFractionLost(12);
  ours.SetCumulativeLost(34);
  rtcp::ReportBlock theirs;
  theirs.SetMediaSsrc(kOther);
  rr.AddReportBlock(ours);
  rr.AddReportBlock(theirs);
  ASSERT_TRUE(Deliver(rr));
  auto block = receiver_.LastReportBlock(kLocal);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->reporter_ssrc, kRemote);
  EXPECT_EQ(block->block.fraction_lost(), 12);
  EXPECT_EQ(block->block.cumulative_lost(), 34);
  EXPECT_FALSE(block->rtt_ms.has_value());  // no LSR yet
  EXPECT_FALSE(receiver_.LastReportBlock(kOther).has_value());
  EXPECT_EQ(recorder_.report_blocks, 1u);
}

TEST_F(RtcpReceiverTest, StoresSenderReportAndCname) {
  rtcp::CompoundPacket compound;
  auto sr = std::make_unique<rtcp::SenderReport>();
  sr->SetSenderSsrc(kRemote);
  sr->SetNtp(NtpTime(0x12345678, 0x9ABCDEF0));
  sr->SetRtpTimestamp(4321);
  sr->SetPacketCount(10);
  sr->SetOctetCount(1000);
  compound.Append(std::move(sr));
  auto sdes = std::make_unique<rtcp::Sdes>();
  sdes->AddCName(kRemote, "remote@host");
  compound.Append(std::move(sdes));
  ASSERT_TRUE(Deliver(compound));
  auto stored = receiver_.LastSenderReport(kRemote);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->ntp, NtpTime(0x12345678, 0x9ABCDEF0));
  EXPECT_EQ(stored->rtp_timestamp, 4321u);
  EXPECT_EQ(stored->packet_count, 10u);
  EXPECT_EQ(stored->octet_count, 1000u);
  EXPECT_EQ(receiver_.RemoteCname(kRemote), "remote@host");
}

TEST_F(RtcpReceiverTest, FeedbackForOurStreamsReachesObserver) {
  rtcp::CompoundPacket compound;
  auto rr = std::make_unique<rtcp::ReceiverReport>();
  rr->SetSenderSsrc(kRemote);
  compound.Append(std::move(rr));
  auto nack = std::make_unique<rtcp::Nack>();
  nack->SetSenderSsrc(kRemote);
  nack->SetMediaSsrc(kLocal);
  nack->SetPacketIds({65535, 0, 3});
  compound.Append(std::move(nack));
  auto foreign_nack = std::make_unique<rtcp::Nack>();
  foreign_nack->SetMediaSsrc(kOther);
  foreign_nack->SetPacketIds({7});
  compound.Append(std::move(foreign_nack));
  auto pli = std::make_unique<rtcp::Pli>();
  pli->SetMediaSsrc(kLocal);
  compound.Append(std::move(pli));
  auto remb = std::make_unique<rtcp::Remb>();
  remb->SetBitrateBps(512000);
  remb->SetSsrcs({kLocal});
  compound.Append(std::move(remb));
  ASSERT_TRUE(Deliver(compound));
  ASSERT_EQ(recorder_.nacks.size(), 1u);
  EXPECT_EQ(recorder_.nacks[0].first, kLocal);
  EXPECT_EQ(recorder_.nacks[0].second, (std::vector<uint16_t>{65535, 0, 3}));
  EXPECT_EQ(recorder_.key_frames, (std::vector<uint32_t>{kLocal}));
  EXPECT_EQ(recorder_.remb_bps, 512000u);
}

TEST_F(RtcpReceiverTest, RepeatedFirSequenceAsksOnce) {
  for (uint8_t seq : {1, 1, 2}) {
    rtcp::Fir fir;
    fir.SetSenderSsrc(kRemote);
    fir.AddRequestTo(kLocal, seq);
    fir.AddRequestTo(kOther, seq);
    ASSERT_TRUE(Deliver(fir));
  }
  EXPECT_EQ(recorder_.key_frames, (std::vector<uint32_t>{kLocal, kLocal}));
}

TEST_F(RtcpReceiverTest, TransportFeedbackAndByeArePassedOn) {
  rtcp::CompoundPacket compound;
  auto rr = std::make_unique<rtcp::ReceiverReport>();
  rr->SetSenderSsrc(kRemote);
  compound.Append(std::move(rr));
  auto feedback = std::make_unique<rtcp::TransportFeedback>();
  feedback->SetSenderSsrc(kRemote);
  feedback->SetMediaSsrc(kLocal);
  feedback->SetBase(65534, 1000000);
  ASSERT_TRUE(feedback->AddReceivedPacket(65534, 1000000));
  ASSERT_TRUE(feedback->AddReceivedPacket(1, 1002000));
  compound.Append(std::move(feedback));
  auto bye = std::make_unique<rtcp::Bye>();
  bye->SetSenderSsrc(kRemote);
  compound.Append(std::move(bye));
  ASSERT_TRUE(Deliver(compound));
  EXPECT_EQ(recorder_.feedbacks, 1);
  EXPECT_TRUE(receiver_.ByeReceived(kRemote));
  EXPECT_FALSE(receiver_.ByeReceived(kOther));
  EXPECT_EQ(receiver_.packets_received(), 1u);
  EXPECT_EQ(receiver_.malformed_packets(), 0u);
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
  bool want_accepted;
};

class MalformedTest : public RtcpReceiverTest,
                      public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedTest, CountedAndDropped) {
  const MalformedCase& c = GetParam();
  EXPECT_EQ(receiver_.IncomingPacket(c.bytes.data(), c.bytes.size()), c.want_accepted);
  EXPECT_EQ(receiver_.malformed_packets(), 1u);
  EXPECT_FALSE(receiver_.LastReportBlock(kLocal).has_value());
  EXPECT_TRUE(recorder_.nacks.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedTest,
    ::testing::Values(
        MalformedCase{"Empty", {}, false},
        MalformedCase{"ShortHeader", {0x80, 0xC9, 0x00}, false},
        MalformedCase{"BadVersion", {0x40, 0xC9, 0x00, 0x01, 0, 0, 0x20, 0}, false},
        // Length says 2 words follow; only 1 does.
        MalformedCase{"LengthPastEnd", {0x80, 0xC9, 0x00, 0x02, 0, 0, 0x20, 0}, false},
        // RR claims one report block but carries none: the part is dropped.
        MalformedCase{"BlockCountPastLength", {0x81, 0xC9, 0x00, 0x01, 0, 0, 0x20, 0}, true},
        // NACK with no FCI.
        MalformedCase{"TruncatedNack",
                      {0x81, 0xCD, 0x00, 0x02, 0, 0, 0x20, 0, 0, 0, 0x10, 0},
                      true}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace webrtc
