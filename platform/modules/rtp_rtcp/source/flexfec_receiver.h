#ifndef MODULES_RTP_RTCP_SOURCE_FLEXFEC_RECEIVER_H_
#define MODULES_RTP_RTCP_SOURCE_FLEXFEC_RECEIVER_H_

#include <cstdint>

#include "modules/rtp_rtcp/include/recovered_packet_receiver.h"
#include "modules/rtp_rtcp/source/forward_error_correction.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"

namespace webrtc {

// The receive side of FlexFEC-03 for one protected media SSRC: it takes
// the packets of the FEC SSRC and of the media SSRC and hands every media
// packet it rebuilds to the callback (whole RTP packets, to be handled as
// if from the network). Malformed FEC packets are dropped and counted.
// One thread.
class FlexfecReceiver {
 public:
  FlexfecReceiver(uint32_t ssrc, uint32_t protected_media_ssrc, RecoveredPacketReceiver* callback);

  // False when the packet was dropped or not for us.
  bool OnRtpPacket(const RtpPacketReceived& packet);
  FecPacketCounter GetPacketCounter() const { return counter_; }

  uint32_t ssrc() const { return ssrc_; }
  uint32_t protected_media_ssrc() const { return protected_media_ssrc_; }

 private:
  const uint32_t ssrc_;
  const uint32_t protected_media_ssrc_;
  RecoveredPacketReceiver* const callback_;
  ForwardErrorCorrection fec_;
  FecPacketCounter counter_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FLEXFEC_RECEIVER_H_
