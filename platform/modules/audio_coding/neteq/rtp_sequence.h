#ifndef MODULES_AUDIO_CODING_NETEQ_RTP_SEQUENCE_H_
#define MODULES_AUDIO_CODING_NETEQ_RTP_SEQUENCE_H_

#include <cstdint>

#include "rtc_base/numerics/sequence_number_util.h"

namespace webrtc {

// Wrap-aware order of RTP sequence numbers and timestamps (see AheadOf).
inline bool IsNewerSequenceNumber(uint16_t a, uint16_t b) { return AheadOf(a, b); }
inline bool IsNewerTimestamp(uint32_t a, uint32_t b) { return AheadOf(a, b); }

// Signed distance from `b` to `a` in timestamp units.
inline int32_t TimestampDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// Signed distance from `b` to `a` in sequence numbers.
inline int16_t SequenceNumberDiff(uint16_t a, uint16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_RTP_SEQUENCE_H_
