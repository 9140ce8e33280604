#include "modules/rtp_rtcp/source/rtx_packet.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

// PT 96, seq 0xFFFF, SSRC 0x11111111, MID "0" (id 1), RID "h" (id 2).
const Bytes kOriginal = {0x90, 0x60, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x11, 0x11, 0x11, 0x11,
                         0xBE, 0xDE, 0x00, 0x01, 0x10, '0',  0x20, 'h',  0xAA, 0xBB};
// RTX PT 97, seq 1, SSRC 0x22222222; RID moved to repaired RID (id 3);
// the payload starts with the original sequence number.
const Bytes kRtx = {0x90, 0x61, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x22, 0x22, 0x22, 0x22,
                    0xBE, 0xDE, 0x00, 0x01, 0x10, '0',  0x30, 'h',  0xFF, 0xFF, 0xAA, 0xBB};

RtpHeaderExtensionMap Map() {
  RtpHeaderExtensionMap map;
  map.Register<RtpMid>(1);
  map.Register<RtpStreamId>(2);
  map.Register<RepairedRtpStreamId>(3);
  return map;
}

TEST(RtxPacketTest, BuildsGoldenBytes) {
  RtpHeaderExtensionMap map = Map();
  RtpPacketReceived original(&map);
  ASSERT_TRUE(original.Parse(kOriginal));
  RtpPacketToSend rtx(&map);
  ASSERT_TRUE(BuildRtxPacket(original, 0x22222222, 97, 1, &rtx));
  EXPECT_EQ(rtx.buffer(), kRtx);
  EXPECT_EQ(rtx.packet_type(), RtpPacketMediaType::kRetransmission);
  EXPECT_EQ(rtx.retransmitted_sequence_number(), 0xFFFF);
}

TEST(RtxPacketTest, UnwrapsToTheOriginal) {
  RtpHeaderExtensionMap map = Map();
  RtpPacketReceived rtx(&map, 1234);
  ASSERT_TRUE(rtx.Parse(kRtx));
  RtpPacketReceived media;
  ASSERT_TRUE(UnwrapRtxPacket(rtx, {{97, 96}}, 0x11111111, &media));
  EXPECT_EQ(media.buffer(), kOriginal);
  EXPECT_TRUE(media.recovered());
  EXPECT_EQ(media.arrival_time_ms(), 1234);
  EXPECT_EQ(media.GetExtension<RtpStreamId>(), "h");
}

TEST(RtxPacketTest, RefusesWhatCannotBeUnwrapped) {
  RtpHeaderExtensionMap map = Map();
  RtpPacketReceived rtx(&map);
  ASSERT_TRUE(rtx.Parse(kRtx));
  RtpPacketReceived media;
  EXPECT_FALSE(UnwrapRtxPacket(rtx, {{98, 96}}, 0x11111111, &media));  // no apt for 97

  // Padding-only RTX (bandwidth probing) and a lone byte carry no OSN.
  RtpPacketToSend padding;
  padding.SetPayloadType(97);
  ASSERT_TRUE(padding.SetPadding(100));
  RtpPacketReceived padding_rx;
  ASSERT_TRUE(padding_rx.Parse(padding.buffer()));
  EXPECT_FALSE(UnwrapRtxPacket(padding_rx, {{97, 96}}, 1, &media));
  RtpPacketToSend one_byte;
  one_byte.SetPayloadType(97);
  one_byte.AllocatePayload(1);
  RtpPacketReceived one_byte_rx;
  ASSERT_TRUE(one_byte_rx.Parse(one_byte.buffer()));
  EXPECT_FALSE(UnwrapRtxPacket(one_byte_rx, {{97, 96}}, 1, &media));
}

TEST(RtxPacketTest, EmptyPayloadRoundTrips) {
  RtpPacketToSend original;
  original.SetPayloadType(96);
  original.SetSequenceNumber(42);
  RtpPacketToSend rtx;
  ASSERT_TRUE(BuildRtxPacket(original, 5, 97, 9, &rtx));
  EXPECT_EQ(rtx.payload_size(), 2u);
  RtpPacketReceived rtx_rx;
  ASSERT_TRUE(rtx_rx.Parse(rtx.buffer()));
  RtpPacketReceived media;
  ASSERT_TRUE(UnwrapRtxPacket(rtx_rx, {{97, 96}}, 1, &media));
  EXPECT_EQ(media.SequenceNumber(), 42);
  EXPECT_EQ(media.payload_size(), 0u);
}

TEST(RtxPacketTest, RefusesAnOriginalTooBigToWrap) {
  RtpPacketToSend original;
  original.AllocatePayload(kIpPacketSize - kRtpHeaderSize);
  RtpPacketToSend rtx;
  EXPECT_FALSE(BuildRtxPacket(original, 5, 97, 9, &rtx));
}

}  // namespace
}  // namespace webrtc
