#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

#include <random>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_test_helper.h"

namespace webrtc {
namespace rtcp {
namespace {

using test::Bytes;
using test::ParseSinglePacket;
using test::Truncated;

// Base 10, reference time 1 (64 ms), feedback 3. Packet 10 at 64 ms,
// 11 lost, 12 at 65 ms, 13 at 63 ms (a negative delta): one two-bit
// status vector, deltas 0, 4, -8, then two bytes of RTCP padding.
const Bytes kFeedback = {0xAF, 0xCD, 0x00, 0x06, 0x12, 0x34, 0x56, 0x78,  //
                         0x23, 0x45, 0x67, 0x89, 0x00, 0x0A, 0x00, 0x04,  //
                         0x00, 0x00, 0x01, 0x03, 0xD1, 0x80, 0x00, 0x04,  //
                         0xFF, 0xF8, 0x00, 0x02};

TransportFeedback GoldenFeedback() {
  TransportFeedback fb;
  fb.SetSenderSsrc(0x12345678);
  fb.SetMediaSsrc(0x23456789);
  fb.SetBase(10, 64000);
  fb.SetFeedbackSequenceNumber(3);
  EXPECT_TRUE(fb.AddReceivedPacket(10, 64000));
  EXPECT_TRUE(fb.AddReceivedPacket(12, 65000));
  EXPECT_TRUE(fb.AddReceivedPacket(13, 63000));
  return fb;
}

TEST(TransportFeedbackTest, BuildsGoldenBytes) {
  EXPECT_EQ(GoldenFeedback().Build(), kFeedback);
}

TEST(TransportFeedbackTest, ParsesGoldenBytes) {
  TransportFeedback fb;
  ASSERT_TRUE(ParseSinglePacket(kFeedback, &fb));
  EXPECT_EQ(fb.sender_ssrc(), 0x12345678u);
  EXPECT_EQ(fb.media_ssrc(), 0x23456789u);
  EXPECT_EQ(fb.GetBaseSequence(), 10);
  EXPECT_EQ(fb.GetBaseTimeUs(), 64000);
  EXPECT_EQ(fb.GetFeedbackSequenceNumber(), 3);
  EXPECT_EQ(fb.GetPacketStatusCount(), 4u);
  ASSERT_EQ(fb.GetReceivedPackets().size(), 3u);
  EXPECT_EQ(fb.GetReceivedPackets()[1].sequence_number, 12);
  EXPECT_EQ(fb.GetReceiveTimesUs(), (std::vector<int64_t>{64000, 65000, 63000}));
}

TEST(TransportFeedbackTest, TruncatedFeedbackIsRefused) {
  TransportFeedback fb;
  // Deltas cut, chunks cut, fixed fields cut.
  for (size_t words : {6u, 5u, 4u, 3u})
    EXPECT_FALSE(ParseSinglePacket(Truncated(kFeedback, words), &fb)) << words;
}

TEST(TransportFeedbackTest, RefusesZeroStatusesAndReservedSymbols) {
  Bytes zero = kFeedback;
  zero[14] = zero[15] = 0;
  Bytes reserved_run = kFeedback;
  reserved_run[20] = 0x60;  // run-length chunk of symbol 3
  TransportFeedback fb;
  EXPECT_FALSE(ParseSinglePacket(zero, &fb));
  EXPECT_FALSE(ParseSinglePacket(reserved_run, &fb));
}

TEST(TransportFeedbackTest, SequenceNumbersWrap) {
  TransportFeedback fb;
  fb.SetBase(0xFFFE, 0);
  ASSERT_TRUE(fb.AddReceivedPacket(0xFFFE, 0));
  ASSERT_TRUE(fb.AddReceivedPacket(0x0001, 1000));
  TransportFeedback parsed;
  ASSERT_TRUE(ParseSinglePacket(fb.Build(), &parsed));
  EXPECT_EQ(parsed.GetPacketStatusCount(), 4u);
  ASSERT_EQ(parsed.GetReceivedPackets().size(), 2u);
  EXPECT_EQ(parsed.GetReceivedPackets()[1].sequence_number, 1);
}

TEST(TransportFeedbackTest, RefusesOutOfOrderAndFarDeltas) {
  TransportFeedback fb;
  fb.SetBase(100, 0);
  ASSERT_TRUE(fb.AddReceivedPacket(100, 0));
  EXPECT_FALSE(fb.AddReceivedPacket(99, 0));
  EXPECT_FALSE(fb.AddReceivedPacket(101, 9000000));  // 9 s: beyond 16 bits of 250 us
  EXPECT_TRUE(fb.AddReceivedPacket(101, 1000));
  EXPECT_EQ(fb.GetPacketStatusCount(), 2u);
}

TEST(TransportFeedbackTest, LongRunsAndGapsRoundTrip) {
  TransportFeedback fb;
  fb.SetBase(0, 1000000);
  int64_t t = 1000000;
  for (uint16_t seq = 0; seq < 100; ++seq, t += 1000)
    ASSERT_TRUE(fb.AddReceivedPacket(seq, t));
  ASSERT_TRUE(fb.AddReceivedPacket(20000, t));  // a long gap of losses
  TransportFeedback parsed;
  ASSERT_TRUE(ParseSinglePacket(fb.Build(), &parsed));
  EXPECT_EQ(parsed.GetPacketStatusCount(), 20001u);
  EXPECT_EQ(parsed.GetReceiveTimesUs(), fb.GetReceiveTimesUs());
  // Runs cost one chunk each (100 received, the gap in three, the last):
  // 20 fixed bytes, 5 chunks, 101 one-byte deltas, padded to a word.
  EXPECT_EQ(fb.BlockLength(), 132u);
}

// Random patterns: whatever we build, we read back identically.
TEST(TransportFeedbackTest, RandomPatternsRoundTrip) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    TransportFeedback fb;
    uint16_t seq = static_cast<uint16_t>(rng());
    int64_t t = static_cast<int64_t>(rng() % 100000000);
    fb.SetBase(seq, t);
    t = fb.GetBaseTimeUs();
    int packets = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < packets; ++i) {
      int64_t step = static_cast<int64_t>(rng() % 4 == 0 ? rng() % 20000 : rng() % 3000) -
                     (rng() % 8 == 0 ? 5000 : 0);
      t += step;
      ASSERT_TRUE(fb.AddReceivedPacket(seq, t));
      seq = static_cast<uint16_t>(seq + 1 + (rng() % 5 == 0 ? rng() % 20 : 0));
    }
    TransportFeedback parsed;
    ASSERT_TRUE(ParseSinglePacket(fb.Build(), &parsed)) << round;
    EXPECT_EQ(parsed.GetPacketStatusCount(), fb.GetPacketStatusCount());
    ASSERT_EQ(parsed.GetReceivedPackets().size(), fb.GetReceivedPackets().size());
    for (size_t i = 0; i < fb.GetReceivedPackets().size(); ++i) {
      EXPECT_EQ(parsed.GetReceivedPackets()[i].sequence_number,
                fb.GetReceivedPackets()[i].sequence_number);
      EXPECT_EQ(parsed.GetReceivedPackets()[i].delta_ticks, fb.GetReceivedPackets()[i].delta_ticks);
    }
    EXPECT_EQ(parsed.Build(), fb.Build());
  }
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
