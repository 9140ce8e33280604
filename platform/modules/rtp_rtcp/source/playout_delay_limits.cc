#include "modules/rtp_rtcp/source/playout_delay_limits.h"

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {

bool PlayoutDelayLimits::Parse(const uint8_t* data, size_t size, PlayoutDelay* delay) {
  if (size != kValueSizeBytes)
    return false;
  uint32_t raw = ReadBe24(data);
  int min_ms = static_cast<int>(raw >> 12) * kGranularityMs;
  int max_ms = static_cast<int>(raw & 0xFFF) * kGranularityMs;
  if (min_ms > max_ms)
    return false;
  delay->min_ms = min_ms;
  delay->max_ms = max_ms;
  return true;
}

bool PlayoutDelayLimits::Write(uint8_t* data, size_t size, const PlayoutDelay& delay) {
  if (size != kValueSizeBytes || delay.min_ms < 0 || delay.min_ms > delay.max_ms ||
      delay.max_ms > kMaxMs)
    return false;
  uint32_t min_units = static_cast<uint32_t>((delay.min_ms + kGranularityMs - 1) / kGranularityMs);
  uint32_t max_units = static_cast<uint32_t>((delay.max_ms + kGranularityMs - 1) / kGranularityMs);
  WriteBe24(data, min_units << 12 | max_units);
  return true;
}

}  // namespace webrtc
