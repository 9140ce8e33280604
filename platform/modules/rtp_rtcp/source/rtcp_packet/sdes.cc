#include "modules/rtp_rtcp/source/rtcp_packet/sdes.h"

#include <cstring>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {
namespace {

constexpr uint8_t kTerminatorTag = 0;
constexpr uint8_t kCnameTag = 1;

}  // namespace

bool Sdes::Parse(const CommonHeader& packet) {
  const uint8_t* p = packet.payload();
  const size_t size = packet.payload_size_bytes();
  std::vector<Chunk> chunks;
  size_t at = 0;
  for (size_t n = 0; n < packet.count(); ++n) {
    if (at + 4 > size) {
      RTC_LOG(LS_WARNING) << "SDES chunk " << n << " is cut short";
      return false;
    }
    Chunk chunk;
    chunk.ssrc = ReadBe32(p + at);
    at += 4;
    bool terminated = false;
    while (at < size) {
      uint8_t tag = p[at];
      if (tag == kTerminatorTag) {
        terminated = true;
        ++at;
        break;
      }
      if (at + 2 > size || at + 2 + p[at + 1] > size) {
        RTC_LOG(LS_WARNING) << "SDES item runs past the packet";
        return false;
      }
      size_t length = p[at + 1];
      if (tag == kCnameTag)
        chunk.cname.assign(reinterpret_cast<const char*>(p + at + 2), length);
      at += 2 + length;
    }
    if (!terminated) {
      RTC_LOG(LS_WARNING) << "SDES chunk has no terminating item";
      return false;
    }
    at = (at + 3) / 4 * 4;  // chunks start on a word
    chunks.push_back(std::move(chunk));
  }
  chunks_ = std::move(chunks);
  return true;
}

bool Sdes::AddCName(uint32_t ssrc, const std::string& cname) {
  if (cname.size() > 0xFF || chunks_.size() >= kMaxNumberOfChunks)
    return false;
  chunks_.push_back(Chunk{ssrc, cname});
  return true;
}

size_t Sdes::ChunkSize(const Chunk& chunk) {
  // SSRC, CNAME item, at least one terminating zero, padded to a word.
  return (4 + 2 + chunk.cname.size() + 1 + 3) / 4 * 4;
}

size_t Sdes::BlockLength() const {
  size_t length = CommonHeader::kHeaderSizeBytes;
  for (const Chunk& chunk : chunks_)
    length += ChunkSize(chunk);
  return length;
}

void Sdes::Serialize(std::vector<uint8_t>* out) const {
  uint8_t* p = Append(out, BlockLength());
  WriteCommonHeader(static_cast<uint8_t>(chunks_.size()), kPacketType,
                    BlockLength() - CommonHeader::kHeaderSizeBytes, p);
  p += CommonHeader::kHeaderSizeBytes;
  for (const Chunk& chunk : chunks_) {
    WriteBe32(p, chunk.ssrc);
    p[4] = kCnameTag;
    p[5] = static_cast<uint8_t>(chunk.cname.size());
    memcpy(p + 6, chunk.cname.data(), chunk.cname.size());
    p += ChunkSize(chunk);  // the terminator and padding are already zero
  }
}

}  // namespace rtcp
}  // namespace webrtc
