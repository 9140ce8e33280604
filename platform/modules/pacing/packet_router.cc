#include "modules/pacing/packet_router.h"

#include <algorithm>
#include <utility>

#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "rtc_base/logging.h"

namespace webrtc {

PacketRouter::PacketRouter(uint16_t start_transport_seq) : transport_seq_(start_transport_seq) {}

void PacketRouter::AddSendRtpModule(RTPSender* sender, RtpSenderEgress* egress) {
  if (sender == nullptr || egress == nullptr)
    return;
  MutexLock lock(&lock_);
  // Streams with RTX pad without disturbing the media sequence.
  if (sender->RtxSsrc())
    modules_.insert(modules_.begin(), Module{sender, egress});
  else
    modules_.push_back(Module{sender, egress});
}

void PacketRouter::RemoveSendRtpModule(RtpSenderEgress* egress) {
  MutexLock lock(&lock_);
  modules_.erase(std::remove_if(modules_.begin(), modules_.end(),
                                [egress](const Module& m) { return m.egress == egress; }),
                 modules_.end());
}

void PacketRouter::SendPacket(std::unique_ptr<RtpPacketToSend> packet,
                              const PacedPacketInfo& cluster_info) {
  if (packet == nullptr)
    return;
  MutexLock lock(&lock_);
  for (const Module& module : modules_) {
    if (!module.egress->HandlesSsrc(packet->Ssrc()))
      continue;
    if (packet->HasExtension<TransportSequenceNumber>())
      packet->SetExtension<TransportSequenceNumber>(transport_seq_++);
    // Sending under the lock keeps transport-wide numbers in send order.
    module.egress->SendPacket(std::move(packet), cluster_info);
    return;
  }
  ++dropped_packets_;
  RTC_LOG(LS_WARNING) << "No stream for paced packet of SSRC " << packet->Ssrc();
}

std::vector<std::unique_ptr<RtpPacketToSend>> PacketRouter::GeneratePadding(
    size_t target_size_bytes) {
  MutexLock lock(&lock_);
  for (const Module& module : modules_) {
    auto padding =
        module.sender->GeneratePadding(target_size_bytes, module.egress->media_has_been_sent());
    if (!padding.empty())
      return padding;
  }
  return {};
}

uint16_t PacketRouter::CurrentTransportSequenceNumber() const {
  MutexLock lock(&lock_);
  return transport_seq_;
}

size_t PacketRouter::dropped_packets() const {
  MutexLock lock(&lock_);
  return dropped_packets_;
}

}  // namespace webrtc
