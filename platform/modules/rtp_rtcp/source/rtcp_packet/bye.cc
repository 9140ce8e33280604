#include "modules/rtp_rtcp/source/rtcp_packet/bye.h"

#include <cstring>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {

bool Bye::Parse(const CommonHeader& packet) {
  const uint8_t* p = packet.payload();
  const size_t size = packet.payload_size_bytes();
  const size_t count = packet.count();
  if (size < 4 * count) {
    RTC_LOG(LS_WARNING) << "BYE of " << size << " bytes is too short for " << count << " SSRCs";
    return false;
  }
  std::string reason;
  const size_t reason_at = 4 * count;
  if (size > reason_at) {
    size_t length = p[reason_at];
    if (reason_at + 1 + length > size) {
      RTC_LOG(LS_WARNING) << "BYE reason runs past the packet";
      return false;
    }
    reason.assign(reinterpret_cast<const char*>(p + reason_at + 1), length);
  }
  if (count == 0) {
    SetSenderSsrc(0);
    csrcs_.clear();
  } else {
    SetSenderSsrc(ReadBe32(p));
    csrcs_.resize(count - 1);
    for (size_t i = 1; i < count; ++i)
      csrcs_[i - 1] = ReadBe32(p + 4 * i);
  }
  reason_ = std::move(reason);
  return true;
}

bool Bye::SetCsrcs(std::vector<uint32_t> csrcs) {
  if (csrcs.size() > kMaxNumberOfCsrcs)
    return false;
  csrcs_ = std::move(csrcs);
  return true;
}

bool Bye::SetReason(std::string reason) {
  if (reason.size() > 0xFF)
    return false;
  reason_ = std::move(reason);
  return true;
}

size_t Bye::BlockLength() const {
  size_t reason = reason_.empty() ? 0 : (1 + reason_.size() + 3) / 4 * 4;
  return CommonHeader::kHeaderSizeBytes + 4 * (1 + csrcs_.size()) + reason;
}

void Bye::Serialize(std::vector<uint8_t>* out) const {
  uint8_t* p = Append(out, BlockLength());
  WriteCommonHeader(static_cast<uint8_t>(1 + csrcs_.size()), kPacketType,
                    BlockLength() - CommonHeader::kHeaderSizeBytes, p);
  p += CommonHeader::kHeaderSizeBytes;
  WriteBe32(p, sender_ssrc());
  for (size_t i = 0; i < csrcs_.size(); ++i)
    WriteBe32(p + 4 * (i + 1), csrcs_[i]);
  if (!reason_.empty()) {
    uint8_t* r = p + 4 * (1 + csrcs_.size());
    r[0] = static_cast<uint8_t>(reason_.size());
    memcpy(r + 1, reason_.data(), reason_.size());
  }
}

}  // namespace rtcp
}  // namespace webrtc
