#include "modules/rtp_rtcp/source/rtcp_packet/remb.h"

#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {
namespace {

constexpr uint32_t kUniqueIdentifier = 0x52454D42;  // 'R' 'E' 'M' 'B'
constexpr uint32_t kMaxMantissa = 0x3FFFF;            // 18 bits

}  // namespace

bool Remb::IsRemb(const CommonHeader& packet) {
  return packet.payload_size_bytes() >= kCommonFeedbackLength + 4 &&
         ReadBe32(packet.payload() + kCommonFeedbackLength) == kUniqueIdentifier;
}

bool Remb::Parse(const CommonHeader& packet) {
  const size_t size = packet.payload_size_bytes();
  if (size < kCommonFeedbackLength + 8) {
    RTC_LOG(LS_WARNING) << "Payload length " << size << " is too small for a REMB";
    return false;
  }
  const uint8_t* p = packet.payload();
  if (ReadBe32(p + kCommonFeedbackLength) != kUniqueIdentifier)
    return false;
  const size_t count = p[12];
  if (size < kCommonFeedbackLength + 8 + 4 * count) {
    RTC_LOG(LS_WARNING) << "REMB with " << count << " SSRCs is cut short";
    return false;
  }
  const uint8_t exponent = p[13] >> 2;
  const uint64_t mantissa = static_cast<uint64_t>(p[13] & 0x03) << 16 | ReadBe16(p + 14);
  if (exponent > 63 || ((mantissa << exponent) >> exponent) != mantissa) {
    RTC_LOG(LS_WARNING) << "REMB bitrate does not fit 64 bits";
    return false;
  }
  ParseCommonFeedback(p);
  bitrate_bps_ = mantissa << exponent;
  ssrcs_.resize(count);
  for (size_t i = 0; i < count; ++i)
    ssrcs_[i] = ReadBe32(p + 16 + 4 * i);
  return true;
}

bool Remb::SetSsrcs(std::vector<uint32_t> ssrcs) {
  if (ssrcs.size() > kMaxNumberOfSsrcs)
    return false;
  ssrcs_ = std::move(ssrcs);
  return true;
}

void Remb::Serialize(std::vector<uint8_t>* out) const {
  uint8_t* fci = WriteHeaderAndCommonFeedback(kFeedbackMessageType, kPsfbType,
                                              Append(out, BlockLength()));
  // The media SSRC field is unused by REMB and always 0.
  WriteBe32(fci - 4, 0);
  uint64_t mantissa = bitrate_bps_;
  uint32_t exponent = 0;
  while (mantissa > kMaxMantissa) {
    mantissa >>= 1;
    ++exponent;
  }
  WriteBe32(fci, kUniqueIdentifier);
  fci[4] = static_cast<uint8_t>(ssrcs_.size());
  fci[5] = static_cast<uint8_t>(exponent << 2 | mantissa >> 16);
  WriteBe16(fci + 6, static_cast<uint16_t>(mantissa));
  for (size_t i = 0; i < ssrcs_.size(); ++i)
    WriteBe32(fci + 8 + 4 * i, ssrcs_[i]);
}

}  // namespace rtcp
}  // namespace webrtc
