#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"

#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {

bool CommonHeader::Parse(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kHeaderSizeBytes) {
    RTC_LOG(LS_WARNING) << "RTCP of " << size << " bytes is too short for a header";
    return false;
  }
  if ((data[0] >> 6) != 2) {
    RTC_LOG(LS_WARNING) << "RTCP version " << (data[0] >> 6) << " is not 2";
    return false;
  }
  const bool has_padding = (data[0] & 0x20) != 0;
  const size_t body = 4 * static_cast<size_t>(ReadBe16(data + 2));
  if (kHeaderSizeBytes + body > size) {
    RTC_LOG(LS_WARNING) << "RTCP length " << body << " runs past the " << size << " bytes left";
    return false;
  }
  size_t padding = 0;
  if (has_padding) {
    if (body == 0) {
      RTC_LOG(LS_WARNING) << "RTCP padding bit set on an empty packet";
      return false;
    }
    padding = data[kHeaderSizeBytes + body - 1];
    if (padding == 0 || padding > body) {
      RTC_LOG(LS_WARNING) << "RTCP padding count " << padding << " is invalid";
      return false;
    }
  }
  count_or_format_ = data[0] & 0x1F;
  packet_type_ = data[1];
  padding_size_ = static_cast<uint8_t>(padding);
  payload_ = data + kHeaderSizeBytes;
  payload_size_ = body - padding;
  return true;
}

void WriteCommonHeader(uint8_t count_or_format, uint8_t packet_type, size_t body_size,
                       uint8_t* out) {
  out[0] = static_cast<uint8_t>(0x80 | (count_or_format & 0x1F));
  out[1] = packet_type;
  WriteBe16(out + 2, static_cast<uint16_t>(body_size / 4));
}

}  // namespace rtcp
}  // namespace webrtc
