#include "modules/rtp_rtcp/source/rtp_sender_egress.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 0x1234;

class RecordingTransport : public RtpEgressTransport {
 public:
  bool SendRtp(const uint8_t* data, size_t size, const RtpEgressPacketInfo& info) override {
    if (refuse)
      return false;
    packets.emplace_back(data, data + size);
    infos.push_back(info);
    return true;
  }
  bool refuse = false;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<RtpEgressPacketInfo> infos;
};

class RtpSenderEgressTest : public ::testing::Test {
 protected:
  RtpSenderEgressTest() {
    extensions_.Register<AbsoluteSendTime>(1);
    extensions_.Register<TransportSequenceNumber>(2);
    extensions_.Register<AudioRetransmitExtension>(3);
    history_.SetStorePackets(RtpPacketHistory::StorageMode::kStoreAndCull, 100);
  }

  RtpSenderEgress::Config MakeConfig(bool audio) {
    RtpSenderEgress::Config config;
    config.audio = audio;
    config.ssrc = kSsrc;
    config.transport = &transport_;
    config.packet_history = &history_;
    config.sequence_number_map_size = 100;
    return config;
  }

  std::unique_ptr<RtpPacketToSend> Packet(uint16_t seq, RtpPacketMediaType type) {
    auto packet = std::make_unique<RtpPacketToSend>(&extensions_);
    packet->SetSsrc(kSsrc);
    packet->SetSequenceNumber(seq);
    packet->SetTimestamp(seq * 10u);
    packet->SetMarker(true);
    packet->ReserveExtension<AbsoluteSendTime>();
    packet->SetExtension<TransportSequenceNumber>(static_cast<uint16_t>(seq + 1000));
    packet->SetExtension<AudioRetransmitExtension>(false);
    packet->AllocatePayload(100);
    packet->set_packet_type(type);
    packet->set_allow_retransmission(true);
    return packet;
  }

  RtpPacketReceived Parse(size_t index) {
    RtpPacketReceived received(&extensions_);
    EXPECT_TRUE(received.Parse(transport_.packets.at(index)));
    return received;
  }

  rtc::ScopedFakeClock clock_;
  RtpHeaderExtensionMap extensions_;
  RecordingTransport transport_;
  RtpPacketHistory history_;
};

TEST_F(RtpSenderEgressTest, StampsSendTimeAndStoresMedia) {
  RtpSenderEgress egress(MakeConfig(false));
  EXPECT_FALSE(egress.media_has_been_sent());
  ASSERT_TRUE(egress.SendPacket(Packet(7, RtpPacketMediaType::kVideo), PacedPacketInfo()));
  RtpPacketReceived sent = Parse(0);
  EXPECT_EQ(sent.GetExtension<AbsoluteSendTime>(), AbsoluteSendTime::MsTo24Bits(rtc::TimeMillis()));
  ASSERT_TRUE(transport_.infos[0].transport_sequence_number);
  EXPECT_EQ(*transport_.infos[0].transport_sequence_number, 1007);
  EXPECT_TRUE(egress.media_has_been_sent());
  EXPECT_EQ(history_.stored_packets(), 1u);
  EXPECT_EQ(egress.GetCounters(RtpPacketMediaType::kVideo).packets, 1u);
  EXPECT_EQ(egress.GetCounters(RtpPacketMediaType::kVideo).bytes,
            static_cast<int64_t>(transport_.packets[0].size()));
  ASSERT_TRUE(egress.GetSentPacketInfo(7));
  EXPECT_EQ(egress.GetSentPacketInfo(7)->timestamp, 70u);
  EXPECT_TRUE(egress.GetSentPacketInfo(7)->is_last);
}

TEST_F(RtpSenderEgressTest, AudioResendCarriesTheFlagButTheHistoryDoesNot) {
  RtpSenderEgress egress(MakeConfig(true));
  ASSERT_TRUE(egress.SendPacket(Packet(5, RtpPacketMediaType::kAudio), PacedPacketInfo()));
  EXPECT_EQ(Parse(0).GetExtension<AudioRetransmitExtension>(), false);

  std::unique_ptr<RtpPacketToSend> resend = history_.GetPacketAndMarkAsPending(5);
  ASSERT_TRUE(resend);
  resend->set_packet_type(RtpPacketMediaType::kRetransmission);
  resend->set_retransmitted_sequence_number(5);
  ASSERT_TRUE(egress.SendPacket(std::move(resend), PacedPacketInfo()));
  EXPECT_EQ(Parse(1).GetExtension<AudioRetransmitExtension>(), true);
  EXPECT_TRUE(transport_.infos[1].is_retransmit);
  std::optional<RtpPacketHistory::PacketState> state = history_.GetPacketState(5);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->times_retransmitted, 1u);
  EXPECT_FALSE(state->pending_transmission);

  std::unique_ptr<RtpPacketToSend> stored = history_.GetPacketAndMarkAsPending(5);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->GetExtension<AudioRetransmitExtension>(), false);
}

TEST_F(RtpSenderEgressTest, RefusesForeignSsrcAndReportsTransportFailure) {
  RtpSenderEgress egress(MakeConfig(false));
  auto foreign = Packet(1, RtpPacketMediaType::kVideo);
  foreign->SetSsrc(kSsrc + 1);
  EXPECT_FALSE(egress.SendPacket(std::move(foreign), PacedPacketInfo()));
  EXPECT_FALSE(egress.SendPacket(nullptr, PacedPacketInfo()));
  transport_.refuse = true;
  EXPECT_FALSE(egress.SendPacket(Packet(2, RtpPacketMediaType::kVideo), PacedPacketInfo()));
  // Nothing unsent is counted or kept.
  EXPECT_EQ(egress.GetCounters(RtpPacketMediaType::kVideo).packets, 0u);
  EXPECT_EQ(history_.stored_packets(), 0u);
  EXPECT_FALSE(egress.media_has_been_sent());
}

}  // namespace
}  // namespace webrtc
