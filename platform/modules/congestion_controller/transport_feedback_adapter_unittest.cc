#include "modules/congestion_controller/transport_feedback_adapter.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"

namespace webrtc {
namespace {

// What the sender gets: the feedback as it comes off the wire.
rtcp::TransportFeedback OverTheWire(const rtcp::TransportFeedback& fb) {
  std::vector<uint8_t> wire = fb.Build();
  rtcp::CommonHeader header;
  rtcp::TransportFeedback parsed;
  EXPECT_TRUE(header.Parse(wire.data(), wire.size()));
  EXPECT_TRUE(parsed.Parse(header));
  return parsed;
}

TEST(TransportFeedbackAdapterTest, JoinsSendInfoWithArrivalsAndLosses) {
  TransportFeedbackAdapter adapter;
  for (uint16_t seq = 10; seq < 15; ++seq)
    adapter.OnSentPacket(seq, 100 + seq, 1000 + seq);
  EXPECT_EQ(adapter.data_in_flight_bytes(), 110u + 111 + 112 + 113 + 114);

  rtcp::TransportFeedback fb;
  fb.SetBase(10, 640000);
  ASSERT_TRUE(fb.AddReceivedPacket(10, 640000));
  ASSERT_TRUE(fb.AddReceivedPacket(12, 650000));  // 11 lost
  ASSERT_TRUE(fb.AddReceivedPacket(13, 652000));
  std::optional<TransportPacketsFeedback> result =
      adapter.ProcessTransportFeedback(OverTheWire(fb), 5000);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->packets.size(), 4u);
  EXPECT_EQ(result->packets[0].sent.sequence_number, 10);
  EXPECT_EQ(result->packets[0].sent.size_bytes, 110u);
  EXPECT_EQ(result->packets[0].sent.send_time_ms, 1010);
  // The first feedback puts the receiver's reference time on our clock.
  EXPECT_EQ(result->packets[0].arrival_time_ms, 5000);
  EXPECT_FALSE(result->packets[1].received());
  EXPECT_EQ(result->packets[2].arrival_time_ms, 5010);
  EXPECT_EQ(result->packets[3].arrival_time_ms, 5012);
  EXPECT_EQ(result->LostCount(), 1u);
  // 11 stays in flight (it may yet be reported), 14 was not reported.
  EXPECT_EQ(result->data_in_flight_bytes, 111u + 114);
}

TEST(TransportFeedbackAdapterTest, FollowsReferenceTimeAcrossFeedbacks) {
  TransportFeedbackAdapter adapter;
  adapter.OnSentPacket(1, 100, 0);
  adapter.OnSentPacket(2, 100, 100);
  rtcp::TransportFeedback first;
  first.SetBase(1, 64000);
  ASSERT_TRUE(first.AddReceivedPacket(1, 64000));
  ASSERT_TRUE(adapter.ProcessTransportFeedback(OverTheWire(first), 2000));
  rtcp::TransportFeedback second;
  second.SetBase(2, 192000);
  ASSERT_TRUE(second.AddReceivedPacket(2, 200000));
  auto result = adapter.ProcessTransportFeedback(OverTheWire(second), 9999);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->packets.size(), 1u);
  // 136 ms after the first packet on the receiver's clock, whatever our
  // clock said when the feedback came in.
  EXPECT_EQ(result->packets[0].arrival_time_ms, 2136);
}

TEST(TransportFeedbackAdapterTest, ReferenceTimeJumpIsReanchored) {
  TransportFeedbackAdapter adapter;
  for (uint16_t seq = 0; seq < 3; ++seq)
    adapter.OnSentPacket(seq, 100, seq * 10);
  // Reference times as ticks of 64 ms; the second feedback jumps the
  // receiver's clock by about 3 days.
  const int64_t ref_us[] = {0, int64_t{0x400000} * 64000, int64_t{0x400000} * 64000 + 64000};
  const int64_t expected_ms[] = {1000, 1100, 1164};
  for (uint16_t seq = 0; seq < 3; ++seq) {
    rtcp::TransportFeedback fb;
    fb.SetBase(seq, ref_us[seq]);
    ASSERT_TRUE(fb.AddReceivedPacket(seq, ref_us[seq]));
    auto result = adapter.ProcessTransportFeedback(OverTheWire(fb), 1000 + 100 * seq);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->packets[0].arrival_time_ms, expected_ms[seq]) << seq;
  }
  EXPECT_EQ(adapter.clock_resets(), 1u);
}

TEST(TransportFeedbackAdapterTest, SequenceNumbersWrap) {
  TransportFeedbackAdapter adapter;
  adapter.OnSentPacket(0xFFFE, 100, 0);
  adapter.OnSentPacket(0xFFFF, 100, 1);
  adapter.OnSentPacket(0x0000, 100, 2);
  adapter.OnSentPacket(0x0001, 100, 3);
  rtcp::TransportFeedback fb;
  fb.SetBase(0xFFFE, 0);
  for (uint16_t seq : {0xFFFE, 0xFFFF, 0x0000, 0x0001})
    ASSERT_TRUE(fb.AddReceivedPacket(seq, 1000 * static_cast<uint16_t>(seq + 2)));
  auto result = adapter.ProcessTransportFeedback(OverTheWire(fb), 100);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->packets.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(result->packets[i].sent.send_time_ms, static_cast<int64_t>(i));
    EXPECT_EQ(result->packets[i].sent.sequence_number, 0xFFFE + static_cast<int64_t>(i));
  }
  EXPECT_EQ(adapter.data_in_flight_bytes(), 0u);
}

TEST(TransportFeedbackAdapterTest, UnknownAndRepeatedPacketsAreSkipped) {
  TransportFeedbackAdapter adapter;
  rtcp::TransportFeedback fb;
  fb.SetBase(5, 0);
  ASSERT_TRUE(fb.AddReceivedPacket(5, 0));
  // Nothing sent yet: nothing to report, counted as unknown.
  EXPECT_FALSE(adapter.ProcessTransportFeedback(fb, 0));
  EXPECT_EQ(adapter.unknown_packets(), 1u);

  adapter.OnSentPacket(5, 100, 0);
  ASSERT_TRUE(adapter.ProcessTransportFeedback(fb, 10));
  // The same report again adds nothing and does not free bytes twice.
  EXPECT_FALSE(adapter.ProcessTransportFeedback(fb, 20));
  EXPECT_EQ(adapter.data_in_flight_bytes(), 0u);

  rtcp::TransportFeedback far;
  far.SetBase(3000, 0);
  ASSERT_TRUE(far.AddReceivedPacket(3000, 0));
  EXPECT_FALSE(adapter.ProcessTransportFeedback(far, 30));
  EXPECT_EQ(adapter.unknown_packets(), 2u);
}

TEST(TransportFeedbackAdapterTest, LargestFeedbackOfUnknownPacketsIsHarmless) {
  TransportFeedbackAdapter adapter;
  adapter.OnSentPacket(100, 500, 0);
  rtcp::TransportFeedback fb;
  fb.SetBase(100, 0);
  ASSERT_TRUE(fb.AddReceivedPacket(100, 0));
  ASSERT_TRUE(fb.AddReceivedPacket(100 + 0x7FFF, 1000));
  ASSERT_TRUE(fb.AddReceivedPacket(static_cast<uint16_t>(100 + 0xFFFE), 2000));
  auto result = adapter.ProcessTransportFeedback(OverTheWire(fb), 10);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->packets.size(), 1u);
  EXPECT_TRUE(result->packets[0].received());
  EXPECT_EQ(adapter.unknown_packets(), 0xFFFEu);
  EXPECT_EQ(adapter.data_in_flight_bytes(), 0u);
}

TEST(TransportFeedbackAdapterTest, ForgetsOldPackets) {
  TransportFeedbackAdapter adapter;
  adapter.OnSentPacket(1, 100, 0);
  adapter.OnSentPacket(2, 100, TransportFeedbackAdapter::kSendTimeHistoryWindowMs + 1);
  EXPECT_EQ(adapter.data_in_flight_bytes(), 100u);
  rtcp::TransportFeedback fb;
  fb.SetBase(1, 0);
  ASSERT_TRUE(fb.AddReceivedPacket(1, 0));
  EXPECT_FALSE(adapter.ProcessTransportFeedback(fb, 70000));
}

}  // namespace
}  // namespace webrtc
