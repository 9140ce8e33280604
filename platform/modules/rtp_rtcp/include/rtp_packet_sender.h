#ifndef MODULES_RTP_RTCP_INCLUDE_RTP_PACKET_SENDER_H_
#define MODULES_RTP_RTCP_INCLUDE_RTP_PACKET_SENDER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {

// How the pacer sent a packet: the probing cluster it belongs to, if any.
struct PacedPacketInfo {
  static constexpr int kNotAProbe = -1;
  int probe_cluster_id = kNotAProbe;
  int send_bitrate_bps = -1;
};

// Where the RTP sender queues its packets: the pacer, which sends them on
// at the pacing rate.
class RtpPacketSender {
 public:
  virtual ~RtpPacketSender() = default;
  virtual void EnqueuePackets(std::vector<std::unique_ptr<RtpPacketToSend>> packets) = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_INCLUDE_RTP_PACKET_SENDER_H_
