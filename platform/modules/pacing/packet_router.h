#ifndef MODULES_PACING_PACKET_ROUTER_H_
#define MODULES_PACING_PACKET_ROUTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/pacing/pacing_controller.h"
#include "modules/rtp_rtcp/source/rtp_sender.h"
#include "modules/rtp_rtcp/source/rtp_sender_egress.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// Between the pacer and the streams of one transport: hands each paced
// packet to the egress of its SSRC, numbering it on the way with the
// transport-wide sequence number (one counter over every stream, what
// transport feedback reports on), and asks a stream for padding.
// Thread-safe.
class PacketRouter : public PacingController::PacketSender {
 public:
  explicit PacketRouter(uint16_t start_transport_seq = 1);
  PacketRouter(const PacketRouter&) = delete;
  PacketRouter& operator=(const PacketRouter&) = delete;

  // Neither is owned; both must outlive their registration. Padding is
  // taken from a stream with RTX first, else from the first stream.
  void AddSendRtpModule(RTPSender* sender, RtpSenderEgress* egress);
  void RemoveSendRtpModule(RtpSenderEgress* egress);

  void SendPacket(std::unique_ptr<RtpPacketToSend> packet,
                  const PacedPacketInfo& cluster_info) override;
  std::vector<std::unique_ptr<RtpPacketToSend>> GeneratePadding(size_t target_size_bytes) override;

  uint16_t CurrentTransportSequenceNumber() const;
  size_t dropped_packets() const;

 private:
  struct Module {
    RTPSender* sender;
    RtpSenderEgress* egress;
  };

  mutable Mutex lock_;
  std::vector<Module> modules_;
  uint16_t transport_seq_;
  size_t dropped_packets_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_PACING_PACKET_ROUTER_H_
