#include "modules/rtp_rtcp/source/transport_sequence_number.h"

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {

bool TransportSequenceNumber::Parse(const uint8_t* data, size_t size, uint16_t* sequence_number) {
  if (size != kValueSizeBytes)
    return false;
  *sequence_number = ReadBe16(data);
  return true;
}

bool TransportSequenceNumber::Write(uint8_t* data, size_t size, uint16_t sequence_number) {
  if (size != kValueSizeBytes)
    return false;
  WriteBe16(data, sequence_number);
  return true;
}

}  // namespace webrtc
