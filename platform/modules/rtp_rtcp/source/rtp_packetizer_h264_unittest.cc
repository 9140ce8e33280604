#include "modules/rtp_rtcp/source/rtp_packetizer_h264.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kSps = {0x67, 0x42, 0x00, 0x1f};
const Bytes kPps = {0x68, 0xce, 0x3c, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00};

Bytes AnnexB(const std::vector<Bytes>& nalus) {
  Bytes out;
  for (const Bytes& nalu : nalus) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), nalu.begin(), nalu.end());
  }
  return out;
}

std::vector<RtpPacketizer::Packet> Packetize(const Bytes& frame, int max_payload_len,
                                             H264PacketizationMode mode,
                                             int first_reduction = 0, int last_reduction = 0) {
  RtpPacketizer::PayloadSizeLimits limits;
  limits.max_payload_len = max_payload_len;
  limits.first_packet_reduction_len = first_reduction;
  limits.last_packet_reduction_len = last_reduction;
  RtpPacketizerH264 packetizer(frame.data(), frame.size(), limits, mode);
  std::vector<RtpPacketizer::Packet> packets;
  RtpPacketizer::Packet packet;
  const size_t expected = packetizer.NumPackets();
  while (packetizer.NextPacket(&packet)) packets.push_back(packet);
  EXPECT_EQ(packets.size(), expected);
  return packets;
}

struct GoldenCase {
  const char* name;
  std::vector<Bytes> nalus;
  int max_payload_len;
  H264PacketizationMode mode;
  std::vector<Bytes> want_packets;
};

class H264PacketizerGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(H264PacketizerGoldenTest, ExactBytes) {
  const GoldenCase& c = GetParam();
  std::vector<RtpPacketizer::Packet> packets = Packetize(AnnexB(c.nalus), c.max_payload_len, c.mode);
  ASSERT_EQ(packets.size(), c.want_packets.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].payload, c.want_packets[i]) << "packet " << i;
    EXPECT_EQ(packets[i].marker, i + 1 == packets.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, H264PacketizerGoldenTest,
    ::testing::Values(
        GoldenCase{"StapAOfParameterSetsAndIdr",
                   {kSps, kPps, kIdr},
                   1200,
                   H264PacketizationMode::NonInterleaved,
                   {{0x78, 0x00, 0x04, 0x67, 0x42, 0x00, 0x1f, 0x00, 0x04, 0x68, 0xce, 0x3c, 0x80,
                     0x00, 0x04, 0x65, 0x88, 0x84, 0x00}}},
        GoldenCase{"SingleNalModeSendsEachUnit",
                   {kSps, kPps, kIdr},
                   1200,
                   H264PacketizationMode::SingleNalUnit,
                   {kSps, kPps, kIdr}},
        GoldenCase{"LoneUnitIsNotWrapped",
                   {kIdr},
                   1200,
                   H264PacketizationMode::NonInterleaved,
                   {kIdr}},
        GoldenCase{"FuAInThreeEqualParts",
                   {{0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                   6,
                   H264PacketizationMode::NonInterleaved,
                   {{0x7c, 0x85, 1, 2, 3}, {0x7c, 0x05, 4, 5, 6}, {0x7c, 0x45, 7, 8, 9}}},
        GoldenCase{"StapAStopsWhenFull",
                   {kSps, kPps, kIdr},
                   13,
                   H264PacketizationMode::NonInterleaved,
                   {{0x78, 0x00, 0x04, 0x67, 0x42, 0x00, 0x1f, 0x00, 0x04, 0x68, 0xce, 0x3c, 0x80},
                    kIdr}},
        GoldenCase{"NriOfStapAIsHighest",
                   {{0x27, 0xAA}, {0x48, 0xBB}},
                   1200,
                   H264PacketizationMode::NonInterleaved,
                   {{0x58, 0x00, 0x02, 0x27, 0xAA, 0x00, 0x02, 0x48, 0xBB}}}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

TEST(H264PacketizerTest, SingleNalModeFailsForTooLargeUnit) {
  Bytes big(1500, 0xAB);
  big[0] = 0x65;
  EXPECT_TRUE(Packetize(AnnexB({kSps, big}), 1200, H264PacketizationMode::SingleNalUnit).empty());
}

TEST(H264PacketizerTest, EmptyOrStartCodeFreeInputGivesNoPackets) {
  const Bytes garbage = {1, 2, 3, 4, 5};
  EXPECT_TRUE(Packetize(garbage, 1200, H264PacketizationMode::NonInterleaved).empty());
  EXPECT_TRUE(Packetize({}, 1200, H264PacketizationMode::NonInterleaved).empty());
}

TEST(H264PacketizerTest, ReductionsAreRespected) {
  Bytes big(3000, 0x11);
  big[0] = 0x65;
  std::vector<RtpPacketizer::Packet> packets =
      Packetize(AnnexB({kSps, kPps, big}), 1000, H264PacketizationMode::NonInterleaved, 50, 70);
  ASSERT_GE(packets.size(), 4u);
  EXPECT_LE(packets.front().payload.size(), 950u);
  EXPECT_LE(packets.back().payload.size(), 930u);
  for (const auto& p : packets) EXPECT_LE(p.payload.size(), 1000u);
}

struct RoundTripCase {
  int max_payload_len;
  H264PacketizationMode mode;
  size_t idr_size;
};

class H264RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Packetising then depacketising gives back the access unit, byte for byte.
TEST_P(H264RoundTripTest, ReassemblesAccessUnit) {
  const RoundTripCase& c = GetParam();
  Bytes idr(c.idr_size);
  for (size_t i = 0; i < idr.size(); ++i) idr[i] = static_cast<uint8_t>(i * 7 + 3);
  idr[0] = 0x65;
  const Bytes frame = AnnexB({kSps, kPps, idr});
  std::vector<RtpPacketizer::Packet> packets = Packetize(frame, c.max_payload_len, c.mode);
  ASSERT_FALSE(packets.empty());
  VideoRtpDepacketizerH264 depacketizer;
  Bytes reassembled;
  bool key = false;
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_LE(packets[i].payload.size(), static_cast<size_t>(c.max_payload_len));
    auto parsed = depacketizer.Parse(packets[i].payload.data(), packets[i].payload.size());
    ASSERT_TRUE(parsed) << "packet " << i;
    key = key || parsed->video_header.frame_type == VideoFrameType::kVideoFrameKey;
    reassembled.insert(reassembled.end(), parsed->video_payload.begin(), parsed->video_payload.end());
  }
  EXPECT_TRUE(key);
  EXPECT_EQ(reassembled, frame);
}

INSTANTIATE_TEST_SUITE_P(Table, H264RoundTripTest,
                         ::testing::Values(RoundTripCase{1200, H264PacketizationMode::NonInterleaved, 100},
                                           RoundTripCase{1200, H264PacketizationMode::NonInterleaved, 5000},
                                           RoundTripCase{100, H264PacketizationMode::NonInterleaved, 1001},
                                           RoundTripCase{1200, H264PacketizationMode::SingleNalUnit, 1000},
                                           RoundTripCase{7, H264PacketizationMode::NonInterleaved, 64}));

}  // namespace
}  // namespace webrtc
