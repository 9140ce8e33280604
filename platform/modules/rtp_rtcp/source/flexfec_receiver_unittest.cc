#include "modules/rtp_rtcp/source/flexfec_receiver.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/forward_error_correction_test_helper.h"

namespace webrtc {
namespace {

constexpr uint32_t kMediaSsrc = 0x1111;
constexpr uint32_t kFecSsrc = 0x2222;

RtpPacketReceived FecWith(const std::vector<uint8_t>& payload, uint16_t seq) {
  RtpPacketReceived packet;
  packet.SetSsrc(kFecSsrc);
  packet.SetPayloadType(118);
  packet.SetSequenceNumber(seq);
  uint8_t* out = packet.AllocatePayload(payload.size());
  std::copy(payload.begin(), payload.end(), out);
  return packet;
}

TEST(FlexfecReceiverTest, MalformedFecIsDroppedAndCounted) {
  // The draft-03 header of a FEC packet for kMediaSsrc, 2-byte mask
  // protecting SN base + 0.
  const std::vector<uint8_t> good = {0x00, 0x60, 0x00, 0x04, 0,    0,    0,    1,    0x01, 0, 0, 0,
                                     0x00, 0x00, 0x11, 0x11, 0x00, 0x05, 0xC0, 0x00, 1,    2, 3, 4};
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
  };
  std::vector<uint8_t> wrong_ssrc = good;
  wrong_ssrc[15] = 0x12;
  std::vector<uint8_t> r_bit = good;
  r_bit[0] = 0x80;
  const Case cases[] = {
      {"empty", {}},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 19)},
      {"retransmission", r_bit},
      {"another stream", wrong_ssrc},
  };
  fec_test::PacketCollector collector;
  FlexfecReceiver receiver(kFecSsrc, kMediaSsrc, &collector);
  size_t dropped = 0;
  for (const Case& c : cases) {
    EXPECT_FALSE(receiver.OnRtpPacket(FecWith(c.payload, 1))) << c.name;
    EXPECT_EQ(receiver.GetPacketCounter().num_dropped_packets, ++dropped) << c.name;
  }
  // A well-formed FEC packet whose XOR gives no RTP packet: the padding
  // bit with a padding count beyond the rebuilt payload.
  std::vector<uint8_t> bad_padding = good;
  bad_padding[0] = 0x20;
  bad_padding.back() = 9;
  EXPECT_TRUE(receiver.OnRtpPacket(FecWith(bad_padding, 2)));
  EXPECT_TRUE(collector.packets.empty());
  // The good one rebuilds media packet 5 from the XOR alone.
  EXPECT_TRUE(receiver.OnRtpPacket(FecWith(good, 3)));
  ASSERT_EQ(collector.packets.size(), 1u);
  RtpPacket rebuilt;
  ASSERT_TRUE(rebuilt.Parse(collector.packets[0].data(), collector.packets[0].size()));
  EXPECT_EQ(rebuilt.Ssrc(), kMediaSsrc);
  EXPECT_EQ(rebuilt.SequenceNumber(), 5);
  EXPECT_EQ(rebuilt.PayloadType(), 0x60);
  EXPECT_EQ(rebuilt.Timestamp(), 1u);
  EXPECT_EQ(rebuilt.payload_size(), 4u);
}

TEST(FlexfecReceiverTest, IgnoresOtherStreamsAndRecoveredPackets) {
  fec_test::PacketCollector collector;
  FlexfecReceiver receiver(kFecSsrc, kMediaSsrc, &collector);
  auto media = fec_test::MakeMediaPackets(1, kMediaSsrc + 5, 1);
  RtpPacketReceived received;
  ASSERT_TRUE(received.Parse(media[0]->data(), media[0]->size()));
  EXPECT_FALSE(receiver.OnRtpPacket(received));
  media = fec_test::MakeMediaPackets(1, kMediaSsrc, 1);
  ASSERT_TRUE(received.Parse(media[0]->data(), media[0]->size()));
  received.set_recovered(true);
  EXPECT_FALSE(receiver.OnRtpPacket(received));
  EXPECT_EQ(receiver.GetPacketCounter().num_packets, 0u);
}

}  // namespace
}  // namespace webrtc
