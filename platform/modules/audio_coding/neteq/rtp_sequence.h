#ifndef MODULES_AUDIO_CODING_NETEQ_RTP_SEQUENCE_H_
#define MODULES_AUDIO_CODING_NETEQ_RTP_SEQUENCE_H_

#include <cstdint>

namespace webrtc {

// Wrap-aware order of RTP sequence numbers and timestamps: `a` is newer
// than `b` when it lies less than half the number space ahead of it. The
// exact half-way point breaks the tie by the larger value so that the
// relation stays antisymmetric.
inline bool IsNewerSequenceNumber(uint16_t a, uint16_t b) {
  if (static_cast<uint16_t>(a - b) == 0x8000) return a > b;
  return a != b && static_cast<uint16_t>(a - b) < 0x8000;
}

inline bool IsNewerTimestamp(uint32_t a, uint32_t b) {
  if (static_cast<uint32_t>(a - b) == 0x80000000u) return a > b;
  return a != b && static_cast<uint32_t>(a - b) < 0x80000000u;
}

// Signed distance from `b` to `a` in timestamp units.
inline int32_t TimestampDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// Signed distance from `b` to `a` in sequence numbers.
inline int16_t SequenceNumberDiff(uint16_t a, uint16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_RTP_SEQUENCE_H_
