#include "modules/rtp_rtcp/source/absolute_send_time.h"

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {

bool AbsoluteSendTime::Parse(const uint8_t* data, size_t size, uint32_t* time_24bits) {
  if (size != kValueSizeBytes)
    return false;
  *time_24bits = ReadBe24(data);
  return true;
}

bool AbsoluteSendTime::Write(uint8_t* data, size_t size, uint32_t time_24bits) {
  if (size != kValueSizeBytes || time_24bits > 0x00FFFFFF)
    return false;
  WriteBe24(data, time_24bits);
  return true;
}

}  // namespace webrtc
