#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_RTCP_PACKET_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_RTCP_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {
namespace rtcp {

// One RTCP packet we can send. Subclasses append their wire form; a
// compound packet is their concatenation.
class RtcpPacket {
 public:
  virtual ~RtcpPacket() = default;

  // Bytes the packet takes on the wire, header included.
  virtual size_t BlockLength() const = 0;
  // Appends the packet to `out`.
  virtual void Serialize(std::vector<uint8_t>* out) const = 0;

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out;
    out.reserve(BlockLength());
    Serialize(&out);
    return out;
  }

  uint32_t sender_ssrc() const { return sender_ssrc_; }
  void SetSenderSsrc(uint32_t ssrc) { sender_ssrc_ = ssrc; }

 protected:
  // Grows `out` by `size` zero bytes and returns where they start.
  static uint8_t* Append(std::vector<uint8_t>* out, size_t size) {
    size_t at = out->size();
    out->resize(at + size, 0);
    return out->data() + at;
  }

 private:
  uint32_t sender_ssrc_ = 0;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_RTCP_PACKET_H_
