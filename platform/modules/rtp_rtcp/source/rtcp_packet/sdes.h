#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_SDES_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_SDES_H_

#include <string>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_packet.h"

namespace webrtc {
namespace rtcp {

// Source description (RFC 3550 6.5), PT 202. We send and keep CNAME; other
// items are skipped.
//   | V=2|P|   SC  |  PT=SDES=202  |             length              |
//   |                          SSRC/CSRC_1                           |
//   | CNAME=1       |     length    | user and domain name ...        |
//   | ... items, a zero type byte, then zeros to the next word       |
class Sdes : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 202;
  static constexpr size_t kMaxNumberOfChunks = 0x1F;
  struct Chunk {
    uint32_t ssrc = 0;
    std::string cname;
  };

  bool Parse(const CommonHeader& packet);

  const std::vector<Chunk>& chunks() const { return chunks_; }
  // False for a CNAME longer than 255 bytes or past kMaxNumberOfChunks.
  bool AddCName(uint32_t ssrc, const std::string& cname);

  size_t BlockLength() const override;
  void Serialize(std::vector<uint8_t>* out) const override;

 private:
  static size_t ChunkSize(const Chunk& chunk);

  std::vector<Chunk> chunks_;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_SDES_H_
