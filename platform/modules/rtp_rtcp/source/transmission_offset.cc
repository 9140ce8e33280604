#include "modules/rtp_rtcp/source/transmission_offset.h"

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {

bool TransmissionOffset::Parse(const uint8_t* data, size_t size, int32_t* offset) {
  if (size != kValueSizeBytes)
    return false;
  *offset = ReadSignedBe24(data);
  return true;
}

bool TransmissionOffset::Write(uint8_t* data, size_t size, int32_t offset) {
  if (size != kValueSizeBytes || offset < -0x800000 || offset > 0x7FFFFF)
    return false;
  WriteBe24(data, static_cast<uint32_t>(offset) & 0xFFFFFF);
  return true;
}

}  // namespace webrtc
