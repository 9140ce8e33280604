#include "modules/rtp_rtcp/source/crs_fec_sender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/crs_fec_stream_test_helper.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

using crs_fec_test::kFecPayloadType;
using crs_fec_test::kFecSsrc;
using crs_fec_test::kMediaSsrc;
using crs_fec_test::MakeFullMediaPacket;

FecProtectionParams Params(int fec_rate, int min_media_packets) {
  FecProtectionParams params;
  params.fec_rate = fec_rate;
  params.min_media_packets = min_media_packets;
  return params;
}

const std::vector<RtpExtension> kExtensions = {
    {kUriTransportSequenceNumber, 1}, {kUriAbsSendTime, 2}, {kUriTransmissionOffset, 3},
    {kUriMid, 4},                     {kUriAudioLevel, 5},  {kUriRid, 6}};

// One frame of `count` packets from `first`; returns the FEC packets made.
std::vector<std::unique_ptr<RtpPacketToSend>> SendFrame(CRsfecSender* sender, uint16_t first,
                                                        int count, size_t size = 500) {
  std::vector<std::unique_ptr<RtpPacketToSend>> fec;
  for (int i = 0; i < count; ++i) {
    sender->AddPacketAndGenerateFec(
        *MakeFullMediaPacket(static_cast<uint16_t>(first + i), size, i == count - 1));
    for (auto& packet : sender->GetFecPackets())
      fec.push_back(std::move(packet));
  }
  return fec;
}

TEST(CRsfecSenderTest, BuildsFecPacketsOnItsOwnSsrc) {
  rtc::ScopedFakeClock clock;
  clock.AdvanceTime(1234);
  RtpState state;
  state.sequence_number = 65534;
  state.start_timestamp = 1000;
  CRsfecSender sender(kFecPayloadType, kFecSsrc, kMediaSsrc, "v0", kExtensions, state, "r1");
  sender.SetProtectionParameters(Params(128, 8), Params(128, 8));
  const auto fec = SendFrame(&sender, 100, 8);
  // (128 * 8 + 128) >> 8 = 4 packets, sequence numbers wrapping.
  ASSERT_EQ(fec.size(), 4u);
  const int64_t now_ms = rtc::TimeMillis();
  const uint16_t expected_seq[] = {65534, 65535, 0, 1};
  for (size_t i = 0; i < fec.size(); ++i) {
    const RtpPacketToSend& packet = *fec[i];
    EXPECT_EQ(packet.SequenceNumber(), expected_seq[i]);
    EXPECT_EQ(packet.Ssrc(), kFecSsrc);
    EXPECT_EQ(packet.PayloadType(), kFecPayloadType);
    EXPECT_FALSE(packet.Marker());
    EXPECT_EQ(packet.packet_type(), RtpPacketMediaType::kForwardErrorCorrection);
    EXPECT_FALSE(packet.allow_retransmission());
    EXPECT_EQ(packet.Timestamp(), 1000u + 90u * static_cast<uint32_t>(now_ms));
    EXPECT_EQ(packet.capture_time_ms(), now_ms);
    EXPECT_EQ(packet.GetExtension<RtpMid>(), std::optional<std::string>("v0"));
    EXPECT_EQ(packet.GetExtension<RtpStreamId>(), std::optional<std::string>("r1"));
    EXPECT_TRUE(packet.HasExtension<AbsoluteSendTime>());
    EXPECT_TRUE(packet.HasExtension<TransmissionOffset>());
    EXPECT_TRUE(packet.HasExtension<TransportSequenceNumber>());
    EXPECT_FALSE(packet.IsRegistered<AudioLevel>());
    // The CRs FEC payload: protected SSRC, R, block index, base, mask.
    const uint8_t* payload = packet.payload();
    ASSERT_EQ(packet.payload_size(), kCRsFecHeaderSize + 1 + 502);
    EXPECT_EQ(ReadBe32(payload), kMediaSsrc);
    EXPECT_EQ(payload[4], 4);
    EXPECT_EQ(payload[5], 8 + i);
    EXPECT_EQ(ReadBe16(payload + 6), 100);
    EXPECT_EQ(payload[8], 1);
    EXPECT_EQ(payload[9], 0xFF);
  }
  EXPECT_EQ(sender.GetRtpState()->sequence_number, 2);
  EXPECT_EQ(sender.GetRtpState()->start_timestamp, 1000u);
  clock.AdvanceTime(100);
  ASSERT_EQ(SendFrame(&sender, 108, 8).size(), 4u);
  EXPECT_GT(sender.CurrentFecRate(), 0u);
}

TEST(CRsfecSenderTest, EmptyMidAndRidAddNoExtension) {
  rtc::ScopedFakeClock clock;
  CRsfecSender sender(kFecPayloadType, kFecSsrc, kMediaSsrc, "", kExtensions, std::nullopt);
  sender.SetProtectionParameters(Params(64, 4), Params(64, 4));
  const auto fec = SendFrame(&sender, 7, 4);
  ASSERT_EQ(fec.size(), 1u);
  EXPECT_FALSE(fec[0]->HasExtension<RtpMid>());
  EXPECT_FALSE(fec[0]->HasExtension<RtpStreamId>());
}

TEST(CRsfecSenderTest, DescribesItself) {
  CRsfecSender sender(kFecPayloadType, kFecSsrc, kMediaSsrc, "", {}, std::nullopt);
  EXPECT_EQ(sender.GetFecType(), VideoFecGenerator::FecType::kCrsFec);
  EXPECT_EQ(sender.FecSsrc(), std::optional<uint32_t>(kFecSsrc));
  // No extension registered: the RTP and FEC headers alone.
  EXPECT_EQ(sender.MaxPacketOverhead(), 32u);
  CRsfecSender with_extensions(kFecPayloadType, kFecSsrc, kMediaSsrc, "mid", kExtensions,
                               std::nullopt);
  EXPECT_GT(with_extensions.MaxPacketOverhead(), 32u);
}

TEST(CRsfecSenderTest, FirstSequenceNumberIsInLowerHalfAndNeverZero) {
  for (int i = 0; i < 50; ++i) {
    CRsfecSender sender(kFecPayloadType, kFecSsrc, kMediaSsrc, "", {}, std::nullopt);
    const uint16_t seq = sender.GetRtpState()->sequence_number;
    EXPECT_GE(seq, 1);
    EXPECT_LE(seq, 32767);
  }
}

TEST(CRsfecSenderTest, SwitchFollowsLowestBitOfValue) {
  rtc::ScopedFakeClock clock;
  CRsfecSender sender(kFecPayloadType, kFecSsrc, kMediaSsrc, "", {}, std::nullopt);
  sender.SetProtectionParameters(Params(64, 4), Params(64, 4));
  struct Step {
    int value;
    bool enabled;
    size_t fec;
  };
  const Step steps[] = {{0, false, 0}, {2, false, 0}, {3, true, 1}, {1, true, 1}, {4, false, 0}};
  uint16_t seq = 0;
  for (const Step& step : steps) {
    sender.SetFecEnabled(7, step.value);
    EXPECT_EQ(sender.fec_enabled(), step.enabled) << step.value;
    EXPECT_EQ(SendFrame(&sender, seq, 4).size(), step.fec) << step.value;
    seq += 4;
    if (!step.enabled) {
      EXPECT_EQ(sender.generator().num_buffered_packets(), 0u);
    }
  }
}

TEST(CRsfecSenderTest, PacketsOfAnotherStreamAreNotProtected) {
  rtc::ScopedFakeClock clock;
  CRsfecSender sender(kFecPayloadType, kFecSsrc, kMediaSsrc, "", {}, std::nullopt);
  sender.SetProtectionParameters(Params(255, 1), Params(255, 1));
  sender.AddPacketAndGenerateFec(
      *MakeFullMediaPacket(1, 200, true, RtpPacketMediaType::kVideo, kMediaSsrc + 1));
  EXPECT_TRUE(sender.GetFecPackets().empty());
  EXPECT_EQ(sender.generator().num_buffered_packets(), 0u);
}

TEST(CRsfecSenderTest, TakingTheFecStartsANewBlock) {
  rtc::ScopedFakeClock clock;
  CRsfecSender sender(kFecPayloadType, kFecSsrc, kMediaSsrc, "", {}, std::nullopt);
  sender.SetProtectionParameters(Params(64, 4), Params(64, 4));
  ASSERT_EQ(SendFrame(&sender, 0, 4).size(), 1u);
  EXPECT_EQ(sender.generator().num_buffered_packets(), 0u);
  EXPECT_TRUE(sender.GetFecPackets().empty());
}

}  // namespace
}  // namespace webrtc
