#include "modules/rtp_rtcp/source/rtp_packet.h"

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;
using Error = RtpPacket::ParseError;

constexpr uint8_t kTOffsetId = 1;
constexpr uint8_t kAudioLevelId = 2;
constexpr uint8_t kMidId = 16;  // needs the two-byte form

// M=1, PT=98, seq 0x1234, ts 0x11223344, SSRC 0x12345678, one-byte
// extensions toffset 69 (id 1) and audio level voice 16 (id 2), payload "abc".
const Bytes kPacketOneByte = {
    0x90, 0xE2, 0x12, 0x34, 0x11, 0x22, 0x33, 0x44, 0x12, 0x34, 0x56, 0x78,  //
    0xBE, 0xDE, 0x00, 0x02,                                                  //
    0x12, 0x00, 0x00, 0x45, 0x20, 0x90, 0x00, 0x00,                          //
    'a',  'b',  'c'};

// Same header; two-byte form because MID sits at id 16; toffset 69.
const Bytes kPacketTwoByte = {
    0x90, 0xE2, 0x12, 0x34, 0x11, 0x22, 0x33, 0x44, 0x12, 0x34, 0x56, 0x78,  //
    0x10, 0x00, 0x00, 0x03,                                                  //
    0x01, 0x03, 0x00, 0x00, 0x45, 0x10, 0x02, 'a',  'u',  0x00, 0x00, 0x00,  //
    'a',  'b',  'c'};

// Two CSRCs, 3 bytes of padding after a 2-byte payload.
const Bytes kPacketCsrcsAndPadding = {
    0xA2, 0x60, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,  //
    0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0B,                          //
    0x55, 0x66, 0x00, 0x00, 0x03};

RtpHeaderExtensionMap TestMap() {
  RtpHeaderExtensionMap map;
  map.Register<TransmissionOffset>(kTOffsetId);
  map.Register<AudioLevel>(kAudioLevelId);
  map.Register<RtpMid>(kMidId);
  return map;
}

Bytes ToBytes(const RtpPacket& packet) { return packet.buffer(); }

struct ParseCase {
  const char* name;
  Bytes bytes;
  Error error;
};

std::vector<ParseCase> ParseCases() {
  Bytes header = {0x80, 0x60, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 1};
  auto with = [&](std::initializer_list<uint8_t> first, std::initializer_list<uint8_t> rest) {
    Bytes b = header;
    b[0] = *first.begin();
    b.insert(b.end(), rest);
    return b;
  };
  return {
      {"one_byte", kPacketOneByte, Error::kNone},
      {"two_byte", kPacketTwoByte, Error::kNone},
      {"csrcs_and_padding", kPacketCsrcsAndPadding, Error::kNone},
      {"bare_header", header, Error::kNone},
      {"empty", {}, Error::kTooShort},
      {"eleven_bytes", Bytes(header.begin(), header.end() - 1), Error::kTooShort},
      {"version_1", with({0x40}, {}), Error::kBadVersion},
      {"csrc_count_past_end", with({0x82}, {0, 0, 0, 1}), Error::kCsrcPastEnd},
      {"csrc_count_15_empty", with({0x8F}, {}), Error::kCsrcPastEnd},
      {"extension_header_cut", with({0x90}, {0xBE, 0xDE, 0x00}), Error::kBadExtensionLength},
      {"extension_length_past_end", with({0x90}, {0xBE, 0xDE, 0x00, 0x02, 0x10, 0x01, 0, 0}),
       Error::kBadExtensionLength},
      {"one_byte_element_overruns_block", with({0x90}, {0xBE, 0xDE, 0x00, 0x01, 0x13, 0, 0, 0}),
       Error::kBadExtensionLength},
      {"two_byte_element_overruns_block", with({0x90}, {0x10, 0x00, 0x00, 0x01, 0x05, 0x03, 0, 0}),
       Error::kBadExtensionLength},
      {"two_byte_length_byte_missing", with({0x90}, {0x10, 0x00, 0x00, 0x01, 0, 0, 0, 0x05}),
       Error::kBadExtensionLength},
      {"padding_without_bytes", with({0xA0}, {}), Error::kBadPadding},
      {"padding_count_zero", with({0xA0}, {0x11, 0x00}), Error::kBadPadding},
      {"padding_count_past_payload", with({0xA0}, {0x11, 0x03}), Error::kBadPadding},
      {"unknown_profile_kept_opaque", with({0x90}, {0xAB, 0xCD, 0x00, 0x01, 1, 2, 3, 4}),
       Error::kNone},
      {"terminator_id_stops_reading", with({0x90}, {0xBE, 0xDE, 0x00, 0x01, 0xF3, 0, 0, 0}),
       Error::kNone},
  };
}

class RtpPacketParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RtpPacketParseTest, ReportsTheRightOutcome) {
  const ParseCase& c = GetParam();
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketReceived packet(&map);
  packet.SetSequenceNumber(77);  // must not survive a failed parse
  Error error = Error::kNone;
  bool ok = packet.Parse(c.bytes, &error);
  EXPECT_EQ(error, c.error) << RtpPacket::ParseErrorName(error);
  EXPECT_EQ(ok, c.error == Error::kNone);
  if (ok) {
    EXPECT_EQ(ToBytes(packet), c.bytes);
    EXPECT_EQ(packet.headers_size() + packet.payload_size() + packet.padding_size(),
              c.bytes.size());
  } else {
    EXPECT_EQ(packet.size(), kRtpHeaderSize);
    EXPECT_EQ(packet.SequenceNumber(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RtpPacketParseTest, ::testing::ValuesIn(ParseCases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RtpPacketTest, ParsesOneByteExtensions) {
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketReceived packet(&map);
  ASSERT_TRUE(packet.Parse(kPacketOneByte));
  EXPECT_TRUE(packet.Marker());
  EXPECT_EQ(packet.PayloadType(), 98);
  EXPECT_EQ(packet.SequenceNumber(), 0x1234);
  EXPECT_EQ(packet.Timestamp(), 0x11223344u);
  EXPECT_EQ(packet.Ssrc(), 0x12345678u);
  EXPECT_EQ(packet.headers_size(), 24u);
  EXPECT_EQ(packet.GetExtension<TransmissionOffset>(), 69);
  AudioLevelValue level = *packet.GetExtension<AudioLevel>();
  EXPECT_TRUE(level.voice_activity);
  EXPECT_EQ(level.level, 16);
  EXPECT_FALSE(packet.HasExtension<RtpMid>());
  EXPECT_EQ(std::string(packet.payload(), packet.payload() + packet.payload_size()), "abc");
}

TEST(RtpPacketTest, BuildsOneByteExtensionsByteForByte) {
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketToSend packet(&map);
  packet.SetMarker(true);
  packet.SetPayloadType(98);
  packet.SetSequenceNumber(0x1234);
  packet.SetTimestamp(0x11223344);
  packet.SetSsrc(0x12345678);
  ASSERT_TRUE(packet.SetExtension<TransmissionOffset>(69));
  ASSERT_TRUE(packet.SetExtension<AudioLevel>(AudioLevelValue{true, 16}));
  uint8_t* payload = packet.AllocatePayload(3);
  ASSERT_NE(payload, nullptr);
  memcpy(payload, "abc", 3);
  EXPECT_EQ(ToBytes(packet), kPacketOneByte);
}

TEST(RtpPacketTest, BuildsTwoByteFormWhenAnIdNeedsIt) {
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketToSend packet(&map);
  packet.SetMarker(true);
  packet.SetPayloadType(98);
  packet.SetSequenceNumber(0x1234);
  packet.SetTimestamp(0x11223344);
  packet.SetSsrc(0x12345678);
  // Payload first: adding extensions later must move it intact.
  memcpy(packet.AllocatePayload(3), "abc", 3);
  ASSERT_TRUE(packet.SetExtension<TransmissionOffset>(69));
  ASSERT_TRUE(packet.SetExtension<RtpMid>("au"));
  EXPECT_EQ(ToBytes(packet), kPacketTwoByte);

  RtpPacketReceived parsed(&map);
  ASSERT_TRUE(parsed.Parse(kPacketTwoByte));
  EXPECT_EQ(parsed.GetExtension<RtpMid>(), "au");
  EXPECT_EQ(parsed.GetExtension<TransmissionOffset>(), 69);
}

TEST(RtpPacketTest, FallsBackToOneByteFormWhenTheTwoByteValueIsRemoved) {
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketToSend packet(&map);
  ASSERT_TRUE(packet.SetExtension<RtpMid>("au"));
  ASSERT_TRUE(packet.SetExtension<TransmissionOffset>(69));
  ASSERT_TRUE(packet.RemoveExtension(kRtpExtensionMid));
  const Bytes expected = {0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0xBE, 0xDE, 0x00, 0x01, 0x12, 0x00, 0x00, 0x45};
  EXPECT_EQ(ToBytes(packet), expected);
  ASSERT_TRUE(packet.RemoveExtension(kRtpExtensionTransmissionTimeOffset));
  EXPECT_EQ(packet.size(), kRtpHeaderSize);
  EXPECT_EQ(packet.data()[0], 0x80);
}

TEST(RtpPacketTest, CsrcsAndPaddingRoundTrip) {
  RtpPacketReceived parsed;
  ASSERT_TRUE(parsed.Parse(kPacketCsrcsAndPadding));
  EXPECT_EQ(parsed.Csrcs(), (std::vector<uint32_t>{10, 11}));
  EXPECT_EQ(parsed.payload_size(), 2u);
  EXPECT_EQ(parsed.padding_size(), 3u);
  EXPECT_EQ(parsed.SequenceNumber(), 0xFFFF);

  RtpPacketToSend built;
  built.SetPayloadType(0x60);
  built.SetSequenceNumber(0xFFFF);
  built.SetTimestamp(1);
  built.SetSsrc(2);
  ASSERT_TRUE(built.SetCsrcs({10, 11}));
  uint8_t* payload = built.AllocatePayload(2);
  payload[0] = 0x55;
  payload[1] = 0x66;
  ASSERT_TRUE(built.SetPadding(3));
  EXPECT_EQ(ToBytes(built), kPacketCsrcsAndPadding);
}

TEST(RtpPacketTest, SequenceNumberWraps) {
  RtpPacketToSend packet;
  packet.SetSequenceNumber(0xFFFF);
  EXPECT_EQ(packet.SequenceNumber(), 0xFFFF);
  packet.SetSequenceNumber(static_cast<uint16_t>(packet.SequenceNumber() + 1));
  EXPECT_EQ(packet.SequenceNumber(), 0);
  EXPECT_EQ(packet.data()[2], 0);
  EXPECT_EQ(packet.data()[3], 0);
}

TEST(RtpPacketTest, RefusesWhatIsNotRegisteredOrDoesNotFit) {
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketToSend packet(&map, 40);
  EXPECT_FALSE(packet.SetExtension<AbsoluteSendTime>(1));
  EXPECT_FALSE(packet.SetExtension<RtpMid>(""));
  EXPECT_FALSE(packet.SetExtension<TransmissionOffset>(0x800000));
  EXPECT_FALSE(packet.SetCsrcs(std::vector<uint32_t>(16, 1)));
  EXPECT_EQ(packet.size(), kRtpHeaderSize);
  EXPECT_EQ(packet.AllocatePayload(29), nullptr);
  ASSERT_NE(packet.AllocatePayload(28), nullptr);
  // No room left for the extension block: the packet stays as it was.
  EXPECT_FALSE(packet.SetExtension<TransmissionOffset>(1));
  EXPECT_EQ(packet.size(), 40u);
  EXPECT_FALSE(packet.HasExtension<TransmissionOffset>());
}

TEST(RtpPacketTest, ReplacesAValueInPlace) {
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketToSend packet(&map);
  ASSERT_TRUE(packet.ReserveExtension<TransmissionOffset>());
  EXPECT_EQ(packet.GetExtension<TransmissionOffset>(), 0);
  size_t size = packet.size();
  ASSERT_TRUE(packet.SetExtension<TransmissionOffset>(-2));
  EXPECT_EQ(packet.size(), size);
  EXPECT_EQ(packet.GetExtension<TransmissionOffset>(), -2);
  ASSERT_TRUE(packet.SetExtension<RtpMid>("a"));
  ASSERT_TRUE(packet.SetExtension<RtpMid>("longer"));
  EXPECT_EQ(packet.GetExtension<RtpMid>(), "longer");
  EXPECT_EQ(packet.GetExtension<TransmissionOffset>(), -2);
}

TEST(RtpPacketTest, FirstOfDuplicateIdsWins) {
  const Bytes bytes = {0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                       0xBE, 0xDE, 0x00, 0x01, 0x20, 0x05, 0x20, 0x07};
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketReceived packet(&map);
  ASSERT_TRUE(packet.Parse(bytes));
  EXPECT_EQ(packet.GetExtension<AudioLevel>()->level, 5);
}

TEST(RtpPacketTest, ExtensionFarIntoAHugeBlockIsReadWhereItIs) {
  // 70000 bytes of padding elements, then toffset 0x010203 (id 1).
  const size_t block = 70004;
  Bytes bytes = {0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0xBE, 0xDE,
                 static_cast<uint8_t>((block / 4) >> 8), static_cast<uint8_t>(block / 4)};
  bytes.resize(16 + 70000, 0);
  bytes.insert(bytes.end(), {0x12, 0x01, 0x02, 0x03});
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketReceived packet(&map);
  ASSERT_TRUE(packet.Parse(bytes));
  EXPECT_EQ(packet.GetExtension<TransmissionOffset>(), 0x010203);
}

TEST(RtpPacketTest, ReparsingItsOwnBytesWorks) {
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketReceived packet(&map);
  ASSERT_TRUE(packet.Parse(kPacketOneByte));
  ASSERT_TRUE(packet.Parse(packet.data(), packet.size()));
  EXPECT_EQ(packet.buffer(), kPacketOneByte);
}

TEST(RtpPacketTest, ExtensionsReadUnderALaterMap) {
  RtpPacketReceived packet;
  ASSERT_TRUE(packet.Parse(kPacketOneByte));
  EXPECT_FALSE(packet.HasExtension<TransmissionOffset>());
  packet.IdentifyExtensions(TestMap());
  EXPECT_EQ(packet.GetExtension<TransmissionOffset>(), 69);
}

TEST(RtpPacketTest, CopyHeaderFromDropsPayload) {
  RtpHeaderExtensionMap map = TestMap();
  RtpPacketReceived source(&map);
  ASSERT_TRUE(source.Parse(kPacketOneByte));
  RtpPacketToSend copy;
  copy.CopyHeaderFrom(source);
  EXPECT_EQ(copy.size(), source.headers_size());
  EXPECT_EQ(copy.payload_size(), 0u);
  EXPECT_EQ(copy.GetExtension<TransmissionOffset>(), 69);
  EXPECT_EQ(copy.SequenceNumber(), 0x1234);
}

TEST(RtpPacketTest, ReceivedHeaderCarriesFrameMarking) {
  RtpHeaderExtensionMap map;
  map.Register<FrameMarkingExtension>(3);
  map.Register<AudioRetransmitExtension>(4);
  RtpPacketToSend sent(&map);
  FrameMarking marking;
  marking.start_of_frame = true;
  marking.independent_frame = true;
  marking.temporal_id = 2;
  marking.layer_id = 0;
  marking.tl0_pic_idx = 7;
  ASSERT_TRUE(sent.SetExtension<FrameMarkingExtension>(marking));
  ASSERT_TRUE(sent.SetExtension<AudioRetransmitExtension>(true));

  RtpPacketReceived received(&map);
  ASSERT_TRUE(received.Parse(sent.buffer()));
  RTPHeader header;
  received.GetHeader(&header);
  EXPECT_TRUE(header.extension.has_frame_marking);
  EXPECT_EQ(header.extension.frame_marking, marking);
  EXPECT_TRUE(header.extension.hasAudioRetransmit);
  EXPECT_TRUE(header.extension.audioRetransmit);
  EXPECT_FALSE(header.extension.hasTransmissionTimeOffset);
  EXPECT_EQ(header.headerLength, received.headers_size());
}

TEST(RtpPacketTest, BadFrameMarkingReadsAsAbsent) {
  // Frame marking of two bytes (id 3): the packet parses, the marking does not.
  const Bytes bytes = {0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                       0xBE, 0xDE, 0x00, 0x01, 0x31, 0xA2, 0x00, 0x00};
  RtpHeaderExtensionMap map;
  map.Register<FrameMarkingExtension>(3);
  RtpPacketReceived packet(&map);
  ASSERT_TRUE(packet.Parse(bytes));
  FrameMarking marking;
  EXPECT_FALSE(packet.GetFrameMarking(&marking));
  RTPHeader header;
  packet.GetHeader(&header);
  EXPECT_FALSE(header.extension.has_frame_marking);
}

}  // namespace
}  // namespace webrtc
