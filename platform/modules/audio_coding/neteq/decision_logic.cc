#include "modules/audio_coding/neteq/decision_logic.h"

#include <algorithm>

namespace webrtc {
namespace {

constexpr int kBlockMs = 10;
// A gap this long is a sender jump, not a loss worth concealing in full.
constexpr int kLongGapMs = 100;

}  // namespace

const char* NetEqOperationName(NetEqOperation op) {
  switch (op) {
    case NetEqOperation::kNormal:
      return "normal";
    case NetEqOperation::kMerge:
      return "merge";
    case NetEqOperation::kExpand:
      return "expand";
    case NetEqOperation::kAccelerate:
      return "accelerate";
    case NetEqOperation::kFastAccelerate:
      return "fast-accelerate";
    case NetEqOperation::kPreemptiveExpand:
      return "preemptive-expand";
    case NetEqOperation::kComfortNoise:
      return "comfort-noise";
    case NetEqOperation::kRedundant:
      return "redundant";
  }
  return "?";
}

int DecisionLogic::LowLimitMs(int target_ms) { return std::max(0, target_ms - kBlockMs); }

int DecisionLogic::HighLimitMs(int target_ms) { return target_ms + std::max(20, target_ms / 4); }

NetEqOperation DecisionLogic::Decide(const Input& in) {
  const bool after_expand = in.last_operation == NetEqOperation::kExpand;
  if (!in.has_packet) return in.in_dtx ? NetEqOperation::kComfortNoise : NetEqOperation::kExpand;

  const int khz = std::max(1, in.sample_rate_hz / 1000);
  if (in.gap_samples > 0) {
    const int gap_ms = in.gap_samples / khz;
    if (in.in_dtx) {
      // Noise until the next talk spurt is due, or at once when its packets
      // already fill the buffer.
      if (gap_ms < kBlockMs || in.level_ms >= in.target_ms + gap_ms) return NetEqOperation::kNormal;
      return NetEqOperation::kComfortNoise;
    }
    if (!after_expand && in.next_has_fec &&
        static_cast<size_t>(in.gap_samples) == in.next_duration_samples) {
      return NetEqOperation::kRedundant;
    }
    // Skip the hole once concealment has covered it, or at once when there
    // is plenty buffered behind it.
    if (in.concealed_samples >= static_cast<size_t>(in.gap_samples) ||
        in.level_ms >= in.target_ms + gap_ms ||
        (gap_ms > kLongGapMs && in.level_ms >= in.target_ms)) {
      return after_expand ? NetEqOperation::kMerge : NetEqOperation::kNormal;
    }
    return NetEqOperation::kExpand;
  }

  if (after_expand && !in.in_dtx) return NetEqOperation::kMerge;
  if (in.filtered_level_ms >= HighLimitMs(in.target_ms) && in.level_ms > in.target_ms) {
    return in.fast_accelerate && in.filtered_level_ms >= 4 * in.target_ms
               ? NetEqOperation::kFastAccelerate
               : NetEqOperation::kAccelerate;
  }
  if (in.filtered_level_ms < LowLimitMs(in.target_ms) && in.level_ms < in.target_ms) {
    return NetEqOperation::kPreemptiveExpand;
  }
  return NetEqOperation::kNormal;
}

}  // namespace webrtc
