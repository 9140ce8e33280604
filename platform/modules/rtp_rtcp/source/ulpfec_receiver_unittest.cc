#include "modules/rtp_rtcp/source/ulpfec_receiver.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/forward_error_correction_test_helper.h"
#include "modules/rtp_rtcp/source/red_packet.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 0xABCD;
constexpr int kRedPt = 120;
constexpr int kUlpfecPt = 121;

RtpPacketReceived RedWith(const std::vector<uint8_t>& red_payload,
                          uint16_t seq,
                          uint32_t ssrc = kSsrc,
                          int pt = kRedPt) {
  RtpPacketReceived packet;
  packet.SetSsrc(ssrc);
  packet.SetPayloadType(static_cast<uint8_t>(pt));
  packet.SetSequenceNumber(seq);
  uint8_t* payload = packet.AllocatePayload(red_payload.size());
  std::copy(red_payload.begin(), red_payload.end(), payload);
  return packet;
}

TEST(UlpfecReceiverTest, MalformedPacketsAreDroppedAndCounted) {
  struct Case {
    const char* name;
    std::vector<uint8_t> red_payload;
    uint32_t ssrc;
    int pt;
  };
  // A ULPFEC header (RFC 5109 layout) promising 200 bytes it does not have.
  std::vector<uint8_t> short_fec = {kUlpfecPt, 0x00, 0x60, 0x00, 0x01, 0,    0, 0, 0,
                                    0x00,      0x10, 0x00, 0xC8, 0x80, 0x00, 1, 2};
  const Case cases[] = {
      {"empty RED", {}, kSsrc, kRedPt},
      {"RED header cut", {0x85, 0x00}, kSsrc, kRedPt},
      {"RED block past end", {0x85, 0x00, 0x00, 0x10, 0x60, 1, 2}, kSsrc, kRedPt},
      {"FEC header cut", {kUlpfecPt, 0x00, 0x60}, kSsrc, kRedPt},
      {"FEC payload short", short_fec, kSsrc, kRedPt},
      {"another SSRC", {0x60, 1, 2}, kSsrc + 1, kRedPt},
      {"not RED", {0x60, 1, 2}, kSsrc, 96},
  };
  fec_test::PacketCollector collector;
  UlpfecReceiver receiver(kSsrc, kRedPt, kUlpfecPt, &collector);
  size_t dropped = 0;
  for (const Case& c : cases) {
    EXPECT_FALSE(receiver.AddReceivedRedPacket(RedWith(c.red_payload, 1, c.ssrc, c.pt))) << c.name;
    EXPECT_EQ(receiver.GetPacketCounter().num_dropped_packets, ++dropped) << c.name;
  }
  EXPECT_TRUE(collector.packets.empty());
  EXPECT_EQ(receiver.GetPacketCounter().num_recovered_packets, 0u);
}

TEST(UlpfecReceiverTest, MediaIsUnwrappedOnceAndRecoveredPacketsIgnored) {
  fec_test::PacketCollector collector;
  UlpfecReceiver receiver(kSsrc, kRedPt, kUlpfecPt, &collector);
  auto media = fec_test::MakeMediaPackets(1, kSsrc, 5);
  RtpPacket red;
  ASSERT_TRUE(WrapInRed(*media[0], kRedPt, &red));
  RtpPacketReceived received;
  ASSERT_TRUE(received.Parse(red.data(), red.size()));
  EXPECT_TRUE(receiver.AddReceivedRedPacket(received));
  EXPECT_TRUE(receiver.AddReceivedRedPacket(received));  // a duplicate
  received.set_recovered(true);
  EXPECT_FALSE(receiver.AddReceivedRedPacket(received));
  ASSERT_EQ(collector.packets.size(), 1u);
  EXPECT_EQ(collector.packets[0], media[0]->buffer());
  EXPECT_EQ(receiver.GetPacketCounter().num_packets, 2u);
}

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

// RFC 2198 packets with an older redundant block: the primary block is the
// media packet; the redundant one is not handed out again.
TEST(UlpfecReceiverTest, RedundantBlocksAreSkipped) {
  fec_test::PacketCollector collector;
  UlpfecReceiver receiver(kSsrc, kRedPt, kUlpfecPt, &collector);
  // F=1 PT=96 offset 3000 length 2 | F=0 PT=96 | 2 old bytes | 3 new bytes.
  const std::vector<uint8_t> payload = {0xE0, 0x2E, 0xE0, 0x02, 0x60, 0xA1, 0xA2, 1, 2, 3};
  EXPECT_TRUE(receiver.AddReceivedRedPacket(RedWith(payload, 9)));
  ASSERT_EQ(collector.packets.size(), 1u);
  RtpPacket media;
  ASSERT_TRUE(media.Parse(collector.packets[0].data(), collector.packets[0].size()));
  EXPECT_EQ(media.PayloadType(), 96);
  EXPECT_EQ(media.SequenceNumber(), 9);
  EXPECT_EQ(std::vector<uint8_t>(media.payload(), media.payload() + media.payload_size()),
            (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace webrtc
