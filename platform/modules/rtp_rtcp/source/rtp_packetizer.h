#ifndef MODULES_RTP_RTCP_SOURCE_RTP_PACKETIZER_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_PACKETIZER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

// Splits one encoded frame into RTP payloads; the RTP sender wraps each in
// a packet and sets the marker bit on the last.
class RtpPacketizer {
 public:
  struct PayloadSizeLimits {
    int max_payload_len = 1200;
    // Room the first, last, or only packet of a frame keeps free (for
    // header extensions that travel only there).
    int first_packet_reduction_len = 0;
    int last_packet_reduction_len = 0;
    int single_packet_reduction_len = 0;
  };

  struct Packet {
    std::vector<uint8_t> payload;
    // The last packet of the frame.
    bool marker = false;
  };

  virtual ~RtpPacketizer() = default;

  // Packets still to come; 0 when the frame could not be packetised.
  virtual size_t NumPackets() const = 0;
  // False when no packet is left.
  virtual bool NextPacket(Packet* packet) = 0;

  // Sizes that split `payload_len` bytes over as few packets as the limits
  // allow, as equal as possible once each packet's reduction is counted.
  // Empty when the limits leave no room.
  static std::vector<int> SplitAboutEqually(int payload_len, const PayloadSizeLimits& limits);
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_PACKETIZER_H_
