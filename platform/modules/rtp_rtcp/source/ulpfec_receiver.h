#ifndef MODULES_RTP_RTCP_SOURCE_ULPFEC_RECEIVER_H_
#define MODULES_RTP_RTCP_SOURCE_ULPFEC_RECEIVER_H_

#include <cstdint>
#include <memory>

#include "modules/rtp_rtcp/include/recovered_packet_receiver.h"
#include "modules/rtp_rtcp/source/forward_error_correction.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"

namespace webrtc {

// The receive side of RED with ULPFEC on one media SSRC. Every RED packet
// goes in; out through the callback come the media packet of each RED
// packet (unwrapped) and every media packet the FEC rebuilds. Malformed
// RED and ULPFEC packets are dropped and counted. One thread.
class UlpfecReceiver {
 public:
  UlpfecReceiver(uint32_t ssrc,
                 int red_payload_type,
                 int ulpfec_payload_type,
                 RecoveredPacketReceiver* callback);

  // False when the packet was dropped (not RED, another SSRC, malformed).
  bool AddReceivedRedPacket(const RtpPacketReceived& packet);
  FecPacketCounter GetPacketCounter() const { return counter_; }

 private:
  const uint32_t ssrc_;
  const int red_payload_type_;
  const int ulpfec_payload_type_;
  RecoveredPacketReceiver* const callback_;
  ForwardErrorCorrection fec_;
  FecPacketCounter counter_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_ULPFEC_RECEIVER_H_
