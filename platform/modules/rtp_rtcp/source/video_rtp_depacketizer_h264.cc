#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"

#include "common_video/h264/h264_common.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
constexpr size_t kNalHeaderSize = 1;
constexpr size_t kFuAHeaderSize = 2;
constexpr size_t kLengthFieldSize = 2;
constexpr uint8_t kFAndNriMask = 0xE0;
constexpr uint8_t kTypeMask = 0x1F;
constexpr uint8_t kSBit = 0x80;
constexpr uint8_t kEBit = 0x40;

void AppendWithStartCode(std::vector<uint8_t>* out, const uint8_t* nalu, size_t size) {
  out->insert(out->end(), std::begin(kStartCode), std::end(kStartCode));
  out->insert(out->end(), nalu, nalu + size);
}

bool IsAggregateOrFragment(uint8_t type) { return type >= H264::kStapA && type <= 29; }

}  // namespace

//  STAP-A (RFC 6184 5.7.1):
//   | STAP-A NAL HDR | NALU 1 Size (16) | NALU 1 HDR | NALU 1 Data | NALU 2 Size | ...
//  FU-A (5.8):
//   | FU indicator (F|NRI|28) | FU header (S|E|R|Type) | FU payload ... |
std::optional<VideoRtpDepacketizer::ParsedRtpPayload> VideoRtpDepacketizerH264::Parse(
    const uint8_t* payload, size_t size) {
  if (!payload || size < kNalHeaderSize) {
    RTC_LOG(LS_WARNING) << "Empty H.264 payload.";
    return std::nullopt;
  }
  ParsedRtpPayload parsed;
  VideoHeader& header = parsed.video_header;
  header.codec = kVideoCodecH264;
  header.frame_type = VideoFrameType::kVideoFrameDelta;
  RTPVideoHeaderH264& h264 = header.h264;
  const uint8_t type = payload[0] & kTypeMask;

  if (type == H264::kStapA) {
    h264.packetization_type = kH264StapA;
    size_t offset = kNalHeaderSize;
    if (offset == size) {
      RTC_LOG(LS_WARNING) << "STAP-A without any NAL unit.";
      return std::nullopt;
    }
    while (offset < size) {
      if (size - offset < kLengthFieldSize) {
        RTC_LOG(LS_WARNING) << "STAP-A length field truncated.";
        return std::nullopt;
      }
      const size_t nalu_size = (payload[offset] << 8) | payload[offset + 1];
      offset += kLengthFieldSize;
      if (nalu_size == 0 || nalu_size > size - offset) {
        RTC_LOG(LS_WARNING) << "STAP-A NAL unit of " << nalu_size << " bytes past the end ("
                            << size - offset << " left).";
        return std::nullopt;
      }
      const uint8_t nalu_type = payload[offset] & kTypeMask;
      if (IsAggregateOrFragment(nalu_type) || nalu_type == 0) {
        RTC_LOG(LS_WARNING) << "STAP-A holding a NAL unit of type " << int{nalu_type};
        return std::nullopt;
      }
      if (h264.nalus.empty()) h264.nalu_type = nalu_type;
      h264.nalus.push_back(NaluInfo{nalu_type});
      if (nalu_type == H264::kIdr) header.frame_type = VideoFrameType::kVideoFrameKey;
      AppendWithStartCode(&parsed.video_payload, payload + offset, nalu_size);
      offset += nalu_size;
    }
    header.is_first_packet_in_frame = true;
    return parsed;
  }

  if (type == H264::kFuA) {
    if (size <= kFuAHeaderSize) {
      RTC_LOG(LS_WARNING) << "FU-A of " << size << " bytes carries no payload.";
      return std::nullopt;
    }
    const uint8_t fu_header = payload[1];
    const bool start = (fu_header & kSBit) != 0;
    const bool end = (fu_header & kEBit) != 0;
    const uint8_t original_type = fu_header & kTypeMask;
    if (start && end) {
      RTC_LOG(LS_WARNING) << "FU-A with both start and end bits set.";
      return std::nullopt;
    }
    if (original_type == 0 || IsAggregateOrFragment(original_type)) {
      RTC_LOG(LS_WARNING) << "FU-A fragmenting a NAL unit of type " << int{original_type};
      return std::nullopt;
    }
    h264.packetization_type = kH264FuA;
    h264.nalu_type = original_type;
    if (start) {
      h264.nalus.push_back(NaluInfo{original_type});
      const uint8_t nal_header = (payload[0] & kFAndNriMask) | original_type;
      parsed.video_payload.insert(parsed.video_payload.end(), std::begin(kStartCode),
                                  std::end(kStartCode));
      parsed.video_payload.push_back(nal_header);
      if (original_type == H264::kIdr) header.frame_type = VideoFrameType::kVideoFrameKey;
    }
    parsed.video_payload.insert(parsed.video_payload.end(), payload + kFuAHeaderSize,
                                payload + size);
    header.is_first_packet_in_frame = start;
    return parsed;
  }

  if (type == 0 || IsAggregateOrFragment(type) || type > 29) {
    RTC_LOG(LS_WARNING) << "Unsupported H.264 packetization type " << int{type};
    return std::nullopt;
  }
  h264.packetization_type = kH264SingleNalu;
  h264.nalu_type = type;
  h264.nalus.push_back(NaluInfo{type});
  if (type == H264::kIdr) header.frame_type = VideoFrameType::kVideoFrameKey;
  AppendWithStartCode(&parsed.video_payload, payload, size);
  header.is_first_packet_in_frame = true;
  return parsed;
}

}  // namespace webrtc
