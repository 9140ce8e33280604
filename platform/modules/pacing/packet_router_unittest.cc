#include "modules/pacing/packet_router.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {
namespace {

class RecordingTransport : public RtpEgressTransport {
 public:
  bool SendRtp(const uint8_t* data, size_t size, const RtpEgressPacketInfo& info) override {
    MutexLock lock(&lock_);
    packets_.emplace_back(data, data + size);
    infos_.push_back(info);
    return true;
  }
  std::vector<std::vector<uint8_t>> packets() const {
    MutexLock lock(&lock_);
    return packets_;
  }
  std::vector<RtpEgressPacketInfo> infos() const {
    MutexLock lock(&lock_);
    return infos_;
  }

 private:
  mutable Mutex lock_;
  std::vector<std::vector<uint8_t>> packets_;
  std::vector<RtpEgressPacketInfo> infos_;
};

// One stream: sender and egress on a shared transport.
struct Stream {
  Stream(uint32_t ssrc, std::optional<uint32_t> rtx_ssrc, RtpEgressTransport* transport) {
    RTPSender::Config config;
    config.ssrc = ssrc;
    config.rtx_ssrc = rtx_ssrc;
    if (rtx_ssrc)
      config.rtx_payload_types[96] = 97;
    config.initial_sequence_number = 1;
    sender = std::make_unique<RTPSender>(config);
    sender->RegisterRtpHeaderExtension(kRtpExtensionTransportSequenceNumber, 2);
    RtpSenderEgress::Config egress_config;
    egress_config.ssrc = ssrc;
    egress_config.rtx_ssrc = rtx_ssrc;
    egress_config.transport = transport;
    egress = std::make_unique<RtpSenderEgress>(egress_config);
  }
  std::unique_ptr<RtpPacketToSend> Media() {
    auto packet = sender->AllocatePacket();
    packet->SetPayloadType(96);
    packet->AllocatePayload(100);
    packet->set_packet_type(RtpPacketMediaType::kVideo);
    sender->AssignSequenceNumber(packet.get());
    return packet;
  }
  std::unique_ptr<RTPSender> sender;
  std::unique_ptr<RtpSenderEgress> egress;
};

TEST(PacketRouterTest, RoutesBySsrcWithOneTransportWideCounter) {
  rtc::ScopedFakeClock clock;
  RecordingTransport transport;
  Stream a(100, std::nullopt, &transport);
  Stream b(200, 201, &transport);
  PacketRouter router(65534);
  router.AddSendRtpModule(a.sender.get(), a.egress.get());
  router.AddSendRtpModule(b.sender.get(), b.egress.get());

  router.SendPacket(a.Media(), PacedPacketInfo());
  router.SendPacket(b.Media(), PacedPacketInfo());
  router.SendPacket(a.Media(), PacedPacketInfo());
  auto foreign = a.Media();
  foreign->SetSsrc(999);
  router.SendPacket(std::move(foreign), PacedPacketInfo());
  EXPECT_EQ(router.dropped_packets(), 1u);

  const auto infos = transport.infos();
  ASSERT_EQ(infos.size(), 3u);
  const uint16_t expected[] = {65534, 65535, 0};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(infos[i].transport_sequence_number);
    EXPECT_EQ(*infos[i].transport_sequence_number, expected[i]);
  }
  RtpPacketReceived second;
  ASSERT_TRUE(second.Parse(transport.packets()[1]));
  EXPECT_EQ(second.Ssrc(), 200u);
  EXPECT_EQ(a.egress->GetCounters(RtpPacketMediaType::kVideo).packets, 2u);
  EXPECT_EQ(b.egress->GetCounters(RtpPacketMediaType::kVideo).packets, 1u);

  // Padding comes from the stream with RTX, on its RTX SSRC.
  auto padding = router.GeneratePadding(500);
  ASSERT_FALSE(padding.empty());
  for (const auto& p : padding)
    EXPECT_EQ(p->Ssrc(), 201u);
  router.SendPacket(std::move(padding[0]), PacedPacketInfo());
  EXPECT_EQ(b.egress->GetCounters(RtpPacketMediaType::kPadding).packets, 1u);

  router.RemoveSendRtpModule(b.egress.get());
  router.SendPacket(b.Media(), PacedPacketInfo());
  EXPECT_EQ(router.dropped_packets(), 2u);
}

}  // namespace
}  // namespace webrtc
