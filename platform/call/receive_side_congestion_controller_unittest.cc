/*
 * Drives the controller with real serialized RTP packets under a fake clock and checks the RTCP it
 * hands to its callbacks. The fixture's helpers build a packet with one extension, parse it back
 * stamped with the current fake time and pass it to OnRtpPacket. Tests advance the clock between
 * packets to shape arrival times, then call Process and inspect the collected feedback and REMB
 * messages.
 */
#include "call/receive_side_congestion_controller.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr uint32_t kMediaSsrc = 0x0A0B0C0D;
constexpr uint32_t kFeedbackSsrc = 0x11;

class ReceiveSideCongestionControllerTest : public ::testing::Test {
 protected:
  // The callbacks store copies, so a test can look at messages after the controller has moved on.
  ReceiveSideCongestionControllerTest()
      : controller_(
            kFeedbackSsrc,
            [this](const rtcp::TransportFeedback& feedback) { feedbacks_.push_back(feedback); },
            [this](const rtcp::Remb& remb) { rembs_.push_back(remb); }) {
    // The ids 2 and 3 are local to this map; building and parsing share it, so they agree.
    extensions_.RegisterByUri(2, kUriTransportSequenceNumber);
    extensions_.RegisterByUri(3, kUriAbsSendTime);
  }

  void ReceiveWithTransportSeq(uint16_t seq) {
    RtpPacketToSend packet(&extensions_);
    packet.SetSsrc(kMediaSsrc);
    packet.SetExtension<TransportSequenceNumber>(seq);
    packet.AllocatePayload(100);
    RtpPacketReceived received(&extensions_, rtc::TimeMillis());
    // A failed ASSERT leaves just this helper, not the calling test.
    ASSERT_TRUE(received.Parse(packet.buffer()));
    controller_.OnRtpPacket(received);
  }

  void ReceiveWithAbsSendTime(int64_t send_ms, size_t size) {
    RtpPacketToSend packet(&extensions_);
    packet.SetSsrc(kMediaSsrc);
    packet.SetExtension<AbsoluteSendTime>(AbsoluteSendTime::MsTo24Bits(send_ms));
    packet.AllocatePayload(size);
    RtpPacketReceived received(&extensions_, rtc::TimeMillis());
    ASSERT_TRUE(received.Parse(packet.buffer()));
    controller_.OnRtpPacket(received);
  }

  // The arrival times a feedback reports, by sequence number.
  static std::vector<std::pair<uint16_t, int64_t>> Arrivals(const rtcp::TransportFeedback& fb) {
    std::vector<std::pair<uint16_t, int64_t>> out;
    std::vector<int64_t> times = fb.GetReceiveTimesUs();
    // Times and received packets run in parallel, so one index pairs them; lost packets appear in
    // neither.
    for (size_t i = 0; i < times.size(); ++i)
      out.push_back({fb.GetReceivedPackets()[i].sequence_number, times[i]});
    return out;
  }

  // Declared ahead of controller_ because the controller's constructor reads the time for its
  // first deadline. The vectors also precede it and so outlive it, as its callbacks write to them.
  rtc::ScopedFakeClock clock_;
  RtpHeaderExtensionMap extensions_;
  std::vector<rtcp::TransportFeedback> feedbacks_;
  std::vector<rtcp::Remb> rembs_;
  ReceiveSideCongestionController controller_;
};

TEST_F(ReceiveSideCongestionControllerTest, ReportsArrivalsAndGaps) {
  const int64_t start_us = rtc::TimeMicros();
  for (uint16_t seq = 1; seq <= 10; ++seq) {
    // Number 5 is skipped but its 3 ms still pass, so each packet arrives (seq - 1) * 3 ms after
    // the first, e.g. 27 ms for number 10.
    if (seq != 5)
      ReceiveWithTransportSeq(seq);
    clock_.AdvanceTime(3);
  }
  clock_.AdvanceTime(100);
  controller_.Process();
  ASSERT_EQ(feedbacks_.size(), 1u);
  const rtcp::TransportFeedback& fb = feedbacks_[0];
  EXPECT_EQ(fb.sender_ssrc(), kFeedbackSsrc);
  EXPECT_EQ(fb.media_ssrc(), kMediaSsrc);
  EXPECT_EQ(fb.GetBaseSequence(), 1);
  // The lost number 5 takes a status too: ten statuses, but nine arrival times.
  EXPECT_EQ(fb.GetPacketStatusCount(), 10u);
  auto arrivals = Arrivals(fb);
  ASSERT_EQ(arrivals.size(), 9u);
  for (const auto& [seq, time_us] : arrivals) {
    EXPECT_NE(seq, 5);
    // Relative to the first arrival; the base is rounded to 64 ms.
    EXPECT_NEAR(time_us - arrivals[0].second, (seq - 1) * 3000, 250) << seq;
  }
  (void)start_us;
  // Nothing new: nothing sent.
  clock_.AdvanceTime(100);
  // The interval has passed again, but arrivals_ is empty, so SendFeedback returns before building
  // anything.
  controller_.Process();
  EXPECT_EQ(feedbacks_.size(), 1u);
  EXPECT_EQ(controller_.feedback_packets_sent(), 1u);
}

TEST_F(ReceiveSideCongestionControllerTest, ContinuesAcrossWrapAndCountsLatePackets) {
  for (uint16_t seq : {65533, 65534, 65535}) {
    ReceiveWithTransportSeq(seq);
    clock_.AdvanceTime(1);
  }
  clock_.AdvanceTime(100);
  controller_.Process();
  // These unwrap to 65536 to 65538 and continue right where the first range ended.
  for (uint16_t seq : {0, 1, 2}) {
    ReceiveWithTransportSeq(seq);
    clock_.AdvanceTime(1);
  }
  // Reported already as part of the first range.
  ReceiveWithTransportSeq(65534);
  clock_.AdvanceTime(100);
  // The first report went out at 103 ms and set the deadline to 203 ms; the clock now stands at
  // 206 ms.
  controller_.Process();
  ASSERT_EQ(feedbacks_.size(), 2u);
  EXPECT_EQ(feedbacks_[0].GetBaseSequence(), 65533);
  EXPECT_EQ(feedbacks_[1].GetBaseSequence(), 0);
  EXPECT_EQ(feedbacks_[1].GetPacketStatusCount(), 3u);
  EXPECT_EQ(feedbacks_[0].GetFeedbackSequenceNumber() + 1, feedbacks_[1].GetFeedbackSequenceNumber());
  EXPECT_EQ(controller_.late_packets(), 1u);
}

TEST_F(ReceiveSideCongestionControllerTest, LongSilenceSplitsTheFeedback) {
  ReceiveWithTransportSeq(100);
  // Beyond what one feedback's 16-bit deltas (8.2 s) can span.
  clock_.AdvanceTime(9000);
  ReceiveWithTransportSeq(101);
  // One call yields both messages: the first refuses packet 101, and the loop opens a second one
  // based at it.
  controller_.Process();
  ASSERT_EQ(feedbacks_.size(), 2u);
  EXPECT_EQ(feedbacks_[0].GetBaseSequence(), 100);
  EXPECT_EQ(feedbacks_[1].GetBaseSequence(), 101);
}

TEST_F(ReceiveSideCongestionControllerTest, AbsSendTimeStreamsGetARemb) {
  // 1000-byte packets sent every 10 ms over a path that needs 12 ms for
  // each: the queue grows, the estimator sees overuse and says so.
  int64_t send_ms = rtc::TimeMillis();
  for (int i = 0; i < 300; ++i) {
    ReceiveWithAbsSendTime(send_ms, 1000);
    // Send time moves 10 ms while the clock moves 12, so each packet is delayed 2 ms more than the
    // one before, about 600 ms by the end.
    send_ms += 10;
    clock_.AdvanceTime(12);
    controller_.Process();
  }
  // Without a transport-wide number nothing enters arrivals_, so this path yields no transport
  // feedback.
  EXPECT_TRUE(feedbacks_.empty());
  ASSERT_FALSE(rembs_.empty());
  EXPECT_EQ(rembs_.back().ssrcs(), std::vector<uint32_t>{kMediaSsrc});
  EXPECT_EQ(rembs_.back().sender_ssrc(), kFeedbackSsrc);
  // Below what was sent (800 kbps): the path carries about 670 kbps.
  EXPECT_GT(rembs_.back().bitrate_bps(), 0u);
  EXPECT_LT(rembs_.back().bitrate_bps(), 800000u);
  ASSERT_TRUE(controller_.LatestReceiveEstimateBps().has_value());
  EXPECT_EQ(controller_.remb_packets_sent(), rembs_.size());
}

}  // namespace
}  // namespace webrtc
