#ifndef MODULES_RTP_RTCP_INCLUDE_RECOVERED_PACKET_RECEIVER_H_
#define MODULES_RTP_RTCP_INCLUDE_RECOVERED_PACKET_RECEIVER_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// Takes the media packets a FEC receiver rebuilt (or unwrapped), as whole
// RTP packets, to be handled like packets from the network.
class RecoveredPacketReceiver {
 public:
  virtual ~RecoveredPacketReceiver() = default;
  virtual void OnRecoveredPacket(const uint8_t* packet, size_t length) = 0;
};

// What a FEC receiver has seen, for statistics.
struct FecPacketCounter {
  size_t num_packets = 0;            // every packet taken in, FEC included
  size_t num_fec_packets = 0;        // FEC packets among them
  size_t num_recovered_packets = 0;  // media packets rebuilt
  size_t num_dropped_packets = 0;    // malformed or foreign packets dropped
  int64_t first_packet_time_ms = -1;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_INCLUDE_RECOVERED_PACKET_RECEIVER_H_
