#include "modules/rtp_rtcp/source/send_time_extensions.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/absolute_send_time.h"
#include "modules/rtp_rtcp/source/audio_retransmit_extension.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "modules/rtp_rtcp/source/transmission_offset.h"
#include "modules/rtp_rtcp/source/transport_sequence_number.h"
#include "modules/rtp_rtcp/source/video_orientation.h"

namespace webrtc {
namespace {

struct Case {
  const char* name;
  bool transport_seq;
  bool abs_send_time;
  bool transmission_offset;
};

RtpPacketReceived Make(const RtpHeaderExtensionMap& map, const Case& c) {
  RtpPacketToSend packet(&map);
  packet.SetPayloadType(96);
  packet.SetSequenceNumber(1234);
  packet.SetTimestamp(5678);
  packet.SetSsrc(0x01020304);
  // An extension the sender writes before the FEC sees the packet: kept.
  packet.SetExtension<VideoOrientation>(kVideoRotation_180);
  if (c.transport_seq) packet.SetExtension<TransportSequenceNumber>(0xBEEF);
  if (c.abs_send_time) packet.SetExtension<AbsoluteSendTime>(0x123456);
  if (c.transmission_offset) packet.SetExtension<TransmissionOffset>(-77);
  uint8_t* payload = packet.AllocatePayload(40);
  for (int i = 0; i < 40; ++i) payload[i] = static_cast<uint8_t>(i * 5 + 1);
  RtpPacketReceived received(&map);
  EXPECT_TRUE(received.Parse(packet.data(), packet.size()));
  return received;
}

TEST(SendTimeExtensionsTest, ZeroesOnlyTheSendTimeFields) {
  RtpHeaderExtensionMap map;
  map.Register<TransportSequenceNumber>(3);
  map.Register<AbsoluteSendTime>(4);
  map.Register<TransmissionOffset>(5);
  map.Register<VideoOrientation>(6);
  const Case cases[] = {
      {"None", false, false, false},       {"TransportSeq", true, false, false},
      {"AbsSendTime", false, true, false}, {"Offset", false, false, true},
      {"All", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RtpPacketReceived sent = Make(map, c);
    const bool any = c.transport_seq || c.abs_send_time || c.transmission_offset;
    EXPECT_EQ(any, HasSendTimeExtensions(sent));
    RtpPacketReceived scratch;
    const RtpPacketReceived& as_protected = AsProtectedByFec(sent, &scratch);
    // Nothing to clear: the packet itself, not a copy.
    EXPECT_EQ(!any, &as_protected == &sent);
    ASSERT_EQ(as_protected.size(), sent.size());
    EXPECT_EQ(as_protected.headers_size(), sent.headers_size());

    // The expected bytes: the same packet built with zero in those fields.
    Case zeroed = c;
    RtpPacketToSend expected(&map);
    expected.SetPayloadType(96);
    expected.SetSequenceNumber(1234);
    expected.SetTimestamp(5678);
    expected.SetSsrc(0x01020304);
    expected.SetExtension<VideoOrientation>(kVideoRotation_180);
    if (zeroed.transport_seq) expected.SetExtension<TransportSequenceNumber>(0);
    if (zeroed.abs_send_time) expected.SetExtension<AbsoluteSendTime>(0);
    if (zeroed.transmission_offset) expected.SetExtension<TransmissionOffset>(0);
    uint8_t* payload = expected.AllocatePayload(40);
    for (int i = 0; i < 40; ++i) payload[i] = static_cast<uint8_t>(i * 5 + 1);
    EXPECT_EQ(std::vector<uint8_t>(expected.data(), expected.data() + expected.size()),
              std::vector<uint8_t>(as_protected.data(), as_protected.data() + as_protected.size()));
    // The packet as received is left alone.
    if (c.transport_seq) {
      uint16_t seq = 0;
      EXPECT_TRUE(sent.GetExtension<TransportSequenceNumber>(&seq));
      EXPECT_EQ(0xBEEF, seq);
    }
  }
}

// An audio resend carries the audio-retransmit flag on the media SSRC; the
// FEC protected its first sending, flag clear.
TEST(SendTimeExtensionsTest, AudioResendIsFedAsItsFirstSending) {
  RtpHeaderExtensionMap map;
  map.Register<AudioRetransmitExtension>(2);
  for (bool resent : {false, true}) {
    SCOPED_TRACE(resent ? "resend" : "first");
    RtpPacketToSend packet(&map);
    packet.SetPayloadType(111);
    packet.SetSequenceNumber(77);
    packet.SetSsrc(0x0a0b0c0d);
    packet.SetExtension<AudioRetransmitExtension>(resent);
    uint8_t* payload = packet.AllocatePayload(20);
    for (int i = 0; i < 20; ++i) payload[i] = static_cast<uint8_t>(i + 3);
    RtpPacketToSend first = packet;
    first.SetExtension<AudioRetransmitExtension>(false);
    RtpPacketReceived received(&map);
    ASSERT_TRUE(received.Parse(packet.data(), packet.size()));
    EXPECT_EQ(resent, HasSendTimeExtensions(received));
    RtpPacketReceived scratch;
    const RtpPacketReceived& as_protected = AsProtectedByFec(received, &scratch);
    EXPECT_EQ(!resent, &as_protected == &received);
    EXPECT_EQ(std::vector<uint8_t>(first.data(), first.data() + first.size()),
              std::vector<uint8_t>(as_protected.data(), as_protected.data() + as_protected.size()));
    bool flag = true;
    EXPECT_TRUE(received.GetExtension<AudioRetransmitExtension>(&flag));
    EXPECT_EQ(resent, flag);  // the packet as received is left alone
  }
}

}  // namespace
}  // namespace webrtc
