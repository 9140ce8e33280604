#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_COMPOUND_PACKET_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_COMPOUND_PACKET_H_

#include <memory>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_packet.h"

namespace webrtc {
namespace rtcp {

// Several RTCP packets sent as one datagram (RFC 3550 6.1); a report
// should come first.
class CompoundPacket : public RtcpPacket {
 public:
  void Append(std::unique_ptr<RtcpPacket> packet) { packets_.push_back(std::move(packet)); }
  bool empty() const { return packets_.empty(); }

  size_t BlockLength() const override {
    size_t length = 0;
    for (const auto& packet : packets_)
      length += packet->BlockLength();
    return length;
  }
  void Serialize(std::vector<uint8_t>* out) const override {
    for (const auto& packet : packets_)
      packet->Serialize(out);
  }

 private:
  std::vector<std::unique_ptr<RtcpPacket>> packets_;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_COMPOUND_PACKET_H_
