#include "modules/rtp_rtcp/source/video_rtp_depacketizer_vp8.h"

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint8_t kXBit = 0x80;
constexpr uint8_t kNBit = 0x20;
constexpr uint8_t kSBit = 0x10;
constexpr uint8_t kPidMask = 0x07;
constexpr uint8_t kIBit = 0x80;
constexpr uint8_t kLBit = 0x40;
constexpr uint8_t kTBit = 0x20;
constexpr uint8_t kKBit = 0x10;
constexpr uint8_t kMBit = 0x80;
constexpr uint8_t kYBit = 0x20;

// VP8 key frame header (RFC 6386 9.1): 3-byte frame tag, start code
// 9d 01 2a, then 14-bit width and height (2-bit scale each).
constexpr size_t kKeyFrameHeaderSize = 10;
constexpr uint8_t kStartCode[] = {0x9d, 0x01, 0x2a};

}  // namespace

size_t VideoRtpDepacketizerVp8::ParseDescriptor(const uint8_t* data, size_t size,
                                                RTPVideoHeaderVP8* h) {
  h->InitRTPVideoHeaderVP8();
  if (size < 1) return 0;
  size_t offset = 0;
  const uint8_t first = data[offset++];
  h->nonReference = (first & kNBit) != 0;
  h->beginningOfPartition = (first & kSBit) != 0;
  h->partitionId = first & kPidMask;
  if (!(first & kXBit)) return offset;

  if (offset >= size) return 0;
  const uint8_t extension = data[offset++];
  if (extension & kIBit) {
    if (offset >= size) return 0;
    if (data[offset] & kMBit) {
      if (size - offset < 2) return 0;
      h->pictureId = static_cast<int16_t>(((data[offset] & 0x7F) << 8) | data[offset + 1]);
      offset += 2;
    } else {
      h->pictureId = static_cast<int16_t>(data[offset] & 0x7F);
      offset += 1;
    }
  }
  if (extension & kLBit) {
    if (offset >= size) return 0;
    h->tl0PicIdx = data[offset++];
  }
  if (extension & (kTBit | kKBit)) {
    if (offset >= size) return 0;
    const uint8_t byte = data[offset++];
    if (extension & kTBit) {
      h->temporalIdx = static_cast<uint8_t>(byte >> 6);
      h->layerSync = (byte & kYBit) != 0;
    }
    if (extension & kKBit) h->keyIdx = byte & 0x1F;
  }
  return offset;
}

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> VideoRtpDepacketizerVp8::Parse(
    const uint8_t* payload, size_t size) {
  if (!payload) return std::nullopt;
  ParsedRtpPayload parsed;
  VideoHeader& header = parsed.video_header;
  header.codec = kVideoCodecVP8;
  const size_t descriptor_size = ParseDescriptor(payload, size, &header.vp8);
  if (descriptor_size == 0) {
    RTC_LOG(LS_WARNING) << "VP8 payload descriptor truncated (" << size << " bytes).";
    return std::nullopt;
  }
  if (descriptor_size >= size) {
    RTC_LOG(LS_WARNING) << "VP8 payload without frame data.";
    return std::nullopt;
  }
  const uint8_t* vp8 = payload + descriptor_size;
  const size_t vp8_size = size - descriptor_size;
  header.is_first_packet_in_frame =
      header.vp8.beginningOfPartition && header.vp8.partitionId == 0;
  header.frame_type = VideoFrameType::kVideoFrameDelta;
  if (header.is_first_packet_in_frame) {
    // Bit 0 of the frame tag is the inverse key frame flag.
    if ((vp8[0] & 0x01) == 0) {
      if (vp8_size < kKeyFrameHeaderSize || vp8[3] != kStartCode[0] || vp8[4] != kStartCode[1] ||
          vp8[5] != kStartCode[2]) {
        RTC_LOG(LS_WARNING) << "VP8 key frame with a broken header.";
        return std::nullopt;
      }
      header.frame_type = VideoFrameType::kVideoFrameKey;
      header.width = ((vp8[7] << 8) | vp8[6]) & 0x3FFF;
      header.height = ((vp8[9] << 8) | vp8[8]) & 0x3FFF;
    }
  }
  parsed.video_payload.assign(vp8, vp8 + vp8_size);
  return parsed;
}

}  // namespace webrtc
