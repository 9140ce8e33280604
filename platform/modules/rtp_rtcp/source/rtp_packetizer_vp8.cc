#include "modules/rtp_rtcp/source/rtp_packetizer_vp8.h"

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

//       0 1 2 3 4 5 6 7
//      +-+-+-+-+-+-+-+-+
//      |X|R|N|S|R| PID | (REQUIRED)
//      +-+-+-+-+-+-+-+-+
// X:   |I|L|T|K| RSV   | (OPTIONAL)
//      +-+-+-+-+-+-+-+-+
// I:   |M| PictureID   | (OPTIONAL, M=1: 15 bits over two bytes)
//      +-+-+-+-+-+-+-+-+
// L:   |   TL0PICIDX   | (OPTIONAL)
//      +-+-+-+-+-+-+-+-+
// T/K: |TID|Y| KEYIDX  | (OPTIONAL)
//      +-+-+-+-+-+-+-+-+
constexpr uint8_t kXBit = 0x80;
constexpr uint8_t kNBit = 0x20;
constexpr uint8_t kSBit = 0x10;
constexpr uint8_t kIBit = 0x80;
constexpr uint8_t kLBit = 0x40;
constexpr uint8_t kTBit = 0x20;
constexpr uint8_t kKBit = 0x10;
constexpr uint8_t kYBit = 0x20;
constexpr uint8_t kMBit = 0x80;
constexpr int kMaxPictureId = 0x7FFF;
constexpr int kMaxKeyIdx = 0x1F;
constexpr int kMaxTemporalIdx = 3;

}  // namespace

std::vector<uint8_t> RtpPacketizerVp8::BuildDescriptor(const RTPVideoHeaderVP8& h) {
  std::vector<uint8_t> d;
  const bool has_picture_id = h.pictureId != kNoPictureId;
  const bool has_tl0 = h.tl0PicIdx != kNoTl0PicIdx;
  const bool has_tid = h.temporalIdx != kNoTemporalIdx;
  const bool has_key_idx = h.keyIdx != kNoKeyIdx;
  if ((has_picture_id && (h.pictureId < 0 || h.pictureId > kMaxPictureId)) ||
      (has_tl0 && (h.tl0PicIdx < 0 || h.tl0PicIdx > 0xFF)) ||
      (has_tid && h.temporalIdx > kMaxTemporalIdx) ||
      (has_key_idx && (h.keyIdx < 0 || h.keyIdx > kMaxKeyIdx))) {
    return d;
  }
  const bool extended = has_picture_id || has_tl0 || has_tid || has_key_idx;
  d.push_back(static_cast<uint8_t>((extended ? kXBit : 0) | (h.nonReference ? kNBit : 0)));
  if (!extended) return d;
  d.push_back(static_cast<uint8_t>((has_picture_id ? kIBit : 0) | (has_tl0 ? kLBit : 0) |
                                   (has_tid ? kTBit : 0) | (has_key_idx ? kKBit : 0)));
  if (has_picture_id) {
    // Always the 15-bit form, so the descriptor size stays fixed.
    d.push_back(static_cast<uint8_t>(kMBit | (h.pictureId >> 8)));
    d.push_back(static_cast<uint8_t>(h.pictureId & 0xFF));
  }
  if (has_tl0) d.push_back(static_cast<uint8_t>(h.tl0PicIdx));
  if (has_tid || has_key_idx) {
    uint8_t byte = 0;
    if (has_tid) byte |= static_cast<uint8_t>(h.temporalIdx << 6) | (h.layerSync ? kYBit : 0);
    if (has_key_idx) byte |= static_cast<uint8_t>(h.keyIdx & kMaxKeyIdx);
    d.push_back(byte);
  }
  return d;
}

RtpPacketizerVp8::RtpPacketizerVp8(const uint8_t* payload, size_t size,
                                   PayloadSizeLimits limits, const RTPVideoHeaderVP8& header)
    : payload_(payload), descriptor_(BuildDescriptor(header)) {
  if (descriptor_.empty() || size == 0) {
    RTC_LOG(LS_ERROR) << "Cannot packetize VP8: bad descriptor or empty frame.";
    return;
  }
  limits.max_payload_len -= static_cast<int>(descriptor_.size());
  sizes_ = SplitAboutEqually(static_cast<int>(size), limits);
}

RtpPacketizerVp8::~RtpPacketizerVp8() = default;

bool RtpPacketizerVp8::NextPacket(Packet* packet) {
  if (next_ >= sizes_.size()) return false;
  packet->payload = descriptor_;
  if (next_ == 0) packet->payload[0] |= kSBit;  // start of partition 0
  const size_t length = static_cast<size_t>(sizes_[next_]);
  packet->payload.insert(packet->payload.end(), payload_ + offset_, payload_ + offset_ + length);
  offset_ += length;
  ++next_;
  packet->marker = next_ == sizes_.size();
  return true;
}

}  // namespace webrtc
