/*
 * Exercises the demultiplexer with real serialised packets: delivery by SSRC, the lifetime of a
 * registration, and malformed input. A recording sink stands in for both the stream and the packet
 * observer, so the tests compare what each of them saw. Packets are built with the same extension
 * map the receivers register, which lets the transport sequence number survive the round trip.
 */
#include "call/rtp_stream_receiver_controller.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {
namespace {

// On the wire this is 01 02 03 04, the SSRC spelled out in the bad packets below. The two must
// match: the lookup comes before the full parse, so another value would turn the parse failures
// into kUnknownSsrc.
constexpr uint32_t kSsrc = 0x01020304;
constexpr int kTransportSeqId = 4;

class Sink : public RtpPacketSinkInterface {
 public:
  void OnRtpPacket(const RtpPacketReceived& packet) override {
    seqs.push_back(packet.SequenceNumber());
    uint16_t transport_seq = 0;
    // -1 marks a packet without the extension; no uint16_t has that value, so it can't be confused
    // with a real number such as 0.
    transport_seqs.push_back(packet.GetExtension<TransportSequenceNumber>(&transport_seq)
                                 ? transport_seq
                                 : -1);
    arrivals.push_back(packet.arrival_time_ms());
  }
  std::vector<uint16_t> seqs;
  std::vector<int> transport_seqs;
  std::vector<int64_t> arrivals;
};

RtpHeaderExtensionMap Extensions() {
  RtpHeaderExtensionMap map;
  map.RegisterByUri(kTransportSeqId, kUriTransportSequenceNumber);
  return map;
}

// Serialises a packet with a 20-byte payload. A negative transport_seq leaves the extension out,
// while 0 is written as a real number.
rtc::CopyOnWriteBuffer Packet(uint32_t ssrc, uint16_t seq, int transport_seq = -1) {
  RtpHeaderExtensionMap map = Extensions();
  RtpPacketToSend packet(&map);
  packet.SetPayloadType(96);
  packet.SetSsrc(ssrc);
  packet.SetSequenceNumber(seq);
  if (transport_seq >= 0)
    packet.SetExtension<TransportSequenceNumber>(static_cast<uint16_t>(transport_seq));
  packet.AllocatePayload(20);
  return rtc::CopyOnWriteBuffer(packet.data(), packet.size());
}

TEST(RtpStreamReceiverControllerTest, DeliversBySsrcWithTheStreamsExtensions) {
  RtpStreamReceiverController controller;
  Sink sink;
  Sink observer;
  controller.SetPacketObserver(&observer);
  // The handle has to be kept in a variable: dropping it would remove the sink at once.
  auto receiver = controller.CreateReceiver(kSsrc, &sink, Extensions());
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(controller.OnRtpPacket(Packet(kSsrc, 7, 300), 1234),
            RtpStreamReceiverController::Result::kDelivered);
  EXPECT_EQ(sink.seqs, std::vector<uint16_t>{7});
  EXPECT_EQ(sink.transport_seqs, std::vector<int>{300});
  EXPECT_EQ(sink.arrivals, std::vector<int64_t>{1234});
  EXPECT_EQ(observer.seqs, std::vector<uint16_t>{7});

  // The neighbouring SSRC has no entry, so the packet is counted and dropped before the observer
  // could see it; its count stays at 1.
  EXPECT_EQ(controller.OnRtpPacket(Packet(kSsrc + 1, 8), 0),
            RtpStreamReceiverController::Result::kUnknownSsrc);
  EXPECT_EQ(controller.unknown_ssrc_packets(), 1u);
  EXPECT_EQ(observer.seqs.size(), 1u);
}

TEST(RtpStreamReceiverControllerTest, OneSinkPerSsrcAndRemovalOnDestruction) {
  RtpStreamReceiverController controller;
  Sink a, b;
  auto first = controller.CreateReceiver(kSsrc, &a, Extensions());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(controller.CreateReceiver(kSsrc, &b, Extensions()), nullptr);
  // This SSRC is free, so the refusal comes from the null sink alone.
  EXPECT_EQ(controller.CreateReceiver(kSsrc + 1, nullptr, Extensions()), nullptr);
  // Destroying the handle frees the SSRC: packets for it become unknown, and b, refused above, can
  // now register.
  first.reset();
  EXPECT_FALSE(controller.HasReceiver(kSsrc));
  EXPECT_EQ(controller.OnRtpPacket(Packet(kSsrc, 1), 0),
            RtpStreamReceiverController::Result::kUnknownSsrc);
  auto second = controller.CreateReceiver(kSsrc, &b, Extensions());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(controller.OnRtpPacket(Packet(kSsrc, 2), 0),
            RtpStreamReceiverController::Result::kDelivered);
  EXPECT_TRUE(a.seqs.empty());
  EXPECT_EQ(b.seqs, std::vector<uint16_t>{2});
}

struct BadPacket {
  // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
  // underscores, as gtest requires.
  const char* name;
  std::vector<uint8_t> bytes;
};

class RtpStreamReceiverControllerBadInputTest : public ::testing::TestWithParam<BadPacket> {};

TEST_P(RtpStreamReceiverControllerBadInputTest, IsCountedAndDropped) {
  RtpStreamReceiverController controller;
  Sink sink;
  auto receiver = controller.CreateReceiver(kSsrc, &sink, Extensions());
  const std::vector<uint8_t>& bytes = GetParam().bytes;
  EXPECT_EQ(controller.OnRtpPacket(rtc::CopyOnWriteBuffer(bytes.data(), bytes.size()), 0),
            RtpStreamReceiverController::Result::kMalformed);
  // One bad packet counts once, whichever of the two checks in OnRtpPacket rejects it.
  EXPECT_EQ(controller.malformed_packets(), 1u);
  EXPECT_TRUE(sink.seqs.empty());
  // The next good packet still goes through.
  EXPECT_EQ(controller.OnRtpPacket(Packet(kSsrc, 9), 0),
            RtpStreamReceiverController::Result::kDelivered);
}

// The first three cases stop at the size and version check; ShortHeader is 11 bytes, one short of
// the fixed header. The others have a full version 2 header with a registered SSRC and so reach
// the parser. In the last one the final byte, 0xFF, claims 255 bytes of padding in a 13-byte
// packet.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtpStreamReceiverControllerBadInputTest,
    ::testing::Values(
        BadPacket{"Empty", {}},
        BadPacket{"ShortHeader", {0x80, 96, 0, 1, 0, 0, 0, 0, 0x01, 0x02, 0x03}},
        BadPacket{"Version1", {0x40, 96, 0, 1, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04}},
        // Two CSRCs announced, none present.
        BadPacket{"CsrcPastEnd", {0x82, 96, 0, 1, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04}},
        // Extension header claiming 5 words, 1 present.
        BadPacket{"ExtensionPastEnd",
                  {0x90, 96, 0, 1, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0xBE, 0xDE, 0x00, 0x05,
                   0x40, 0x00, 0x01, 0x00}},
        // Padding count larger than the packet.
        BadPacket{"PaddingPastEnd", {0xA0, 96, 0, 1, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0xFF}}),
    [](const ::testing::TestParamInfo<BadPacket>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webrtc
