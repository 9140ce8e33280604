#ifndef MODULES_RTP_RTCP_INCLUDE_SEND_PACKET_OBSERVER_H_
#define MODULES_RTP_RTCP_INCLUDE_SEND_PACKET_OBSERVER_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// Told about every datagram carrying a transport-wide sequence number as
// it is handed to the wire, so transport feedback can later be matched to
// its size and send time. Called on the pacer's thread; must be cheap and
// must not call back into the send path.
class SendPacketObserver {
 public:
  virtual ~SendPacketObserver() = default;
  virtual void OnSendPacket(uint16_t transport_sequence_number, size_t size_bytes,
                            int64_t send_time_ms) = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_INCLUDE_SEND_PACKET_OBSERVER_H_
