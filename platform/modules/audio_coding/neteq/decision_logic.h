#ifndef MODULES_AUDIO_CODING_NETEQ_DECISION_LOGIC_H_
#define MODULES_AUDIO_CODING_NETEQ_DECISION_LOGIC_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// What the jitter buffer does to produce the next stretch of audio.
enum class NetEqOperation {
  kNormal,            // decode the next packet
  kMerge,             // decode it and join it smoothly to a concealment
  kExpand,            // conceal 10 ms: the packet is missing or late
  kAccelerate,        // decode and drop a pitch period: too much buffered
  kFastAccelerate,    // the same, several periods
  kPreemptiveExpand,  // decode and add a pitch period: too little buffered
  kComfortNoise,      // 10 ms of noise during a DTX pause
  kRedundant,         // rebuild the missing packet from the next one's FEC
};

const char* NetEqOperationName(NetEqOperation op);

// Picks the operation from the state of the buffer. Stateless: the caller
// passes what happened before.
class DecisionLogic {
 public:
  struct Input {
    bool has_packet = false;
    // Timestamp distance from the next sample to play to the next packet;
    // positive when packets are missing in between.
    int32_t gap_samples = 0;
    size_t next_duration_samples = 0;
    bool next_has_fec = false;
    // Audio buffered, packets and decoded, now and smoothed.
    int level_ms = 0;
    int filtered_level_ms = 0;
    int target_ms = 0;
    int sample_rate_hz = 48000;
    NetEqOperation last_operation = NetEqOperation::kNormal;
    // Concealment played since the last decoded packet. Concealment holds
    // the stream's time still (a late packet plays after it), so it may
    // stand in for missing packets up to this much.
    size_t concealed_samples = 0;
    // The last packet was a DTX pause marker.
    bool in_dtx = false;
    bool fast_accelerate = false;
  };

  static NetEqOperation Decide(const Input& in);

  // The band the smoothed level may move in before time-stretching starts.
  static int LowLimitMs(int target_ms);
  static int HighLimitMs(int target_ms);
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_DECISION_LOGIC_H_
