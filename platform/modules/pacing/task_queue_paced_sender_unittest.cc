#include "modules/pacing/task_queue_paced_sender.h"

#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "gtest/gtest.h"
#include "modules/pacing/packet_router.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 7;

class TimedTransport : public RtpEgressTransport {
 public:
  bool SendRtp(const uint8_t* data, size_t size, const RtpEgressPacketInfo& info) override {
    MutexLock lock(&lock_);
    RtpPacketReceived packet;
    if (!packet.Parse(data, size))
      return false;
    sent_.push_back({packet.SequenceNumber(), info.transport_sequence_number.value_or(0),
                     info.packet_type, size, rtc::TimeMillis()});
    return true;
  }
  struct Record {
    uint16_t seq;
    uint16_t transport_seq;
    RtpPacketMediaType type;
    size_t size;
    int64_t time_ms;
  };
  std::vector<Record> sent() const {
    MutexLock lock(&lock_);
    return sent_;
  }

 private:
  mutable Mutex lock_;
  std::vector<Record> sent_;
};

TEST(TaskQueuePacedSenderTest, PacesASenderThroughTheRouterOnItsQueue) {
  rtc::ScopedFakeClock clock;
  std::unique_ptr<TaskQueueFactory> factory = CreateDefaultTaskQueueFactory();
  TimedTransport transport;
  PacketRouter router(1);
  TaskQueuePacedSender pacer(&router, factory.get());
  pacer.SetPacingRates(400000, 0);  // 50 kB/s

  RtpPacketHistory history;
  history.SetStorePackets(RtpPacketHistory::StorageMode::kStoreAndCull, 100);
  RTPSender::Config config;
  config.ssrc = kSsrc;
  config.initial_sequence_number = 1000;
  config.paced_sender = &pacer;
  config.packet_history = &history;
  RTPSender sender(config);
  ASSERT_TRUE(sender.RegisterRtpHeaderExtension(kRtpExtensionTransportSequenceNumber, 3));
  RtpSenderEgress::Config egress_config;
  egress_config.ssrc = kSsrc;
  egress_config.transport = &transport;
  egress_config.packet_history = &history;
  RtpSenderEgress egress(egress_config);
  router.AddSendRtpModule(&sender, &egress);

  // 50 packets of 1000 bytes: one second at the pacing rate.
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  for (int i = 0; i < 50; ++i) {
    auto packet = sender.AllocatePacket();
    packet->SetPayloadType(96);
    packet->AllocatePayload(1000 - packet->headers_size());
    packet->set_allow_retransmission(true);
    packets.push_back(std::move(packet));
  }
  const int64_t start_ms = rtc::TimeMillis();
  ASSERT_TRUE(sender.SendToPacer(std::move(packets)));
  for (int ms = 0; ms < 3000 && transport.sent().size() < 50; ++ms)
    clock.AdvanceTime(1);

  const auto sent = transport.sent();
  ASSERT_EQ(sent.size(), 50u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].seq, 1000 + i);
    EXPECT_EQ(sent[i].transport_seq, 1 + i);
  }
  EXPECT_NEAR(static_cast<double>(sent.back().time_ms - start_ms), 1000.0, 40.0);
  EXPECT_EQ(history.stored_packets(), 50u);
  EXPECT_EQ(pacer.GetStats().queue_packets, 0u);
}

}  // namespace
}  // namespace webrtc
