#include "modules/rtp_rtcp/source/flexfec_sender.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/flexfec_header_reader_writer.h"
#include "modules/rtp_rtcp/source/flexfec_receiver.h"
#include "modules/rtp_rtcp/source/forward_error_correction_test_helper.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr uint32_t kMediaSsrc = 0x1111;
constexpr uint32_t kFecSsrc = 0x2222;
constexpr int kFlexfecPt = 118;

FecProtectionParams Params(int rate) {
  FecProtectionParams p;
  p.fec_rate = rate;
  p.max_fec_frames = 1;
  return p;
}

std::vector<std::unique_ptr<RtpPacketToSend>> SendFrame(FlexfecSender* sender,
                                                        size_t packets,
                                                        uint16_t first_seq) {
  auto media = fec_test::MakeMediaPackets(packets, kMediaSsrc, first_seq);
  for (size_t i = 0; i < media.size(); ++i) {
    media[i]->SetMarker(i + 1 == media.size());
    sender->AddPacketAndGenerateFec(*media[i]);
  }
  return sender->GetFecPackets();
}

TEST(FlexfecSenderTest, PacketsOnTheirOwnSsrc) {
  rtc::ScopedFakeClock clock;
  clock.AdvanceTime(10000);
  const int64_t now_ms = rtc::TimeMillis();
  std::vector<RtpExtension> extensions = {
      {kUriMid, 1}, {kUriAbsSendTime, 2}, {kUriTransportSequenceNumber, 3}, {kUriAudioLevel, 4}};
  FlexfecSender sender(kFlexfecPt, kFecSsrc, kMediaSsrc, "v0", extensions, std::nullopt);
  sender.SetProtectionParameters(Params(255), Params(255));
  auto fec = SendFrame(&sender, 2, 100);
  ASSERT_EQ(fec.size(), 2u);
  const uint16_t first = fec[0]->SequenceNumber();
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 32767);
  EXPECT_EQ(fec[1]->SequenceNumber(), static_cast<uint16_t>(first + 1));
  for (const auto& packet : fec) {
    EXPECT_EQ(packet->Ssrc(), kFecSsrc);
    EXPECT_EQ(packet->PayloadType(), kFlexfecPt);
    EXPECT_FALSE(packet->Marker());
    EXPECT_EQ(packet->capture_time_ms(), now_ms);
    EXPECT_EQ(packet->GetExtension<RtpMid>(), "v0");
    EXPECT_TRUE(packet->HasExtension<AbsoluteSendTime>());
    EXPECT_TRUE(packet->HasExtension<TransportSequenceNumber>());
    EXPECT_FALSE(packet->IsRegistered<AudioLevel>());
    EXPECT_EQ(packet->packet_type(), RtpPacketMediaType::kForwardErrorCorrection);
  }
  std::optional<RtpState> state = sender.GetRtpState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->sequence_number, static_cast<uint16_t>(first + 2));
  EXPECT_EQ(fec[0]->Timestamp(), state->start_timestamp + static_cast<uint32_t>(90 * now_ms));
  EXPECT_EQ(sender.FecSsrc(), kFecSsrc);
  EXPECT_GT(sender.MaxPacketOverhead(), FlexfecHeaderFormat::kHeaderSize2);
}

TEST(FlexfecSenderTest, ContinuesFromRtpStateAndWithoutMid) {
  RtpState state;
  state.sequence_number = 65535;
  state.start_timestamp = 777;
  FlexfecSender sender(kFlexfecPt, kFecSsrc, kMediaSsrc, "", {{kUriMid, 1}}, state);
  sender.SetProtectionParameters(Params(255), Params(255));
  auto fec = SendFrame(&sender, 2, 100);
  ASSERT_EQ(fec.size(), 2u);
  EXPECT_EQ(fec[0]->SequenceNumber(), 65535);
  EXPECT_EQ(fec[1]->SequenceNumber(), 0);
  EXPECT_FALSE(fec[0]->HasExtension<RtpMid>());
}

TEST(FlexfecSenderTest, SwitchStopsBufferingAndSending) {
  FlexfecSender sender(kFlexfecPt, kFecSsrc, kMediaSsrc, "", {}, std::nullopt);
  sender.SetProtectionParameters(Params(255), Params(255));
  sender.SetFecEnabled(0, 2);  // lowest bit off
  EXPECT_FALSE(sender.fec_enabled());
  EXPECT_TRUE(SendFrame(&sender, 3, 100).empty());
  sender.SetFecEnabled(0, 1);
  EXPECT_EQ(SendFrame(&sender, 3, 200).size(), 3u);
  // Packets of another SSRC are not protected.
  auto other = fec_test::MakeMediaPackets(1, kMediaSsrc + 1, 5);
  other[0]->SetMarker(true);
  sender.AddPacketAndGenerateFec(*other[0]);
  EXPECT_TRUE(sender.GetFecPackets().empty());
}

TEST(FlexfecSenderTest, ReceiverRebuildsFromSenderPackets) {
  FlexfecSender sender(kFlexfecPt, kFecSsrc, kMediaSsrc, "", {}, std::nullopt);
  sender.SetProtectionParameters(Params(64), Params(64));
  fec_test::PacketCollector collector;
  FlexfecReceiver receiver(kFecSsrc, kMediaSsrc, &collector);
  auto media = fec_test::MakeMediaPackets(40, kMediaSsrc, 65500);
  std::vector<std::vector<uint8_t>> lost;
  for (size_t i = 0; i < media.size(); ++i) {
    media[i]->SetMarker(i % 8 == 7);
    sender.AddPacketAndGenerateFec(*media[i]);
    if (i % 8 == 3) {
      lost.push_back(media[i]->buffer());
    } else {
      RtpPacketReceived received;
      ASSERT_TRUE(received.Parse(media[i]->data(), media[i]->size()));
      EXPECT_TRUE(receiver.OnRtpPacket(received));
    }
    for (const auto& fec : sender.GetFecPackets()) {
      RtpPacketReceived received;
      ASSERT_TRUE(received.Parse(fec->data(), fec->size()));
      EXPECT_TRUE(receiver.OnRtpPacket(received));
    }
  }
  EXPECT_EQ(collector.packets, lost);
  FecPacketCounter counter = receiver.GetPacketCounter();
  EXPECT_EQ(counter.num_fec_packets, 10u);
  EXPECT_EQ(counter.num_recovered_packets, 5u);
  EXPECT_EQ(counter.num_packets, 35u + 10u);
}

}  // namespace
}  // namespace webrtc
