#ifndef MODULES_AUDIO_CODING_NETEQ_NETEQ_STATISTICS_H_
#define MODULES_AUDIO_CODING_NETEQ_NETEQ_STATISTICS_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// Per interval: the rates cover the play-out since the previous read and
// are fractions in Q14 (16384 is 1).
struct NetEqNetworkStatistics {
  uint16_t current_buffer_size_ms = 0;
  uint16_t preferred_buffer_size_ms = 0;
  uint16_t expand_rate = 0;
  // Like expand_rate, counting only concealment that is not silence.
  uint16_t speech_expand_rate = 0;
  uint16_t preemptive_rate = 0;
  uint16_t accelerate_rate = 0;
  // Audio rebuilt from in-band FEC.
  uint16_t secondary_decoded_rate = 0;
  // Time packets waited in the buffer before decoding.
  int mean_waiting_time_ms = -1;
  int max_waiting_time_ms = -1;
};

// Totals since the start of the stream; samples are per channel.
struct NetEqLifetimeStatistics {
  uint64_t total_samples_received = 0;
  uint64_t concealed_samples = 0;
  uint64_t silent_concealed_samples = 0;
  uint64_t concealment_events = 0;
  // Sum over the decoded samples of the time each spent in the buffer.
  uint64_t jitter_buffer_delay_ms = 0;
  uint64_t jitter_buffer_emitted_count = 0;
  // Sum over the decoded samples of the target delay when they came out.
  uint64_t jitter_buffer_target_delay_ms = 0;
  uint64_t inserted_samples_for_deceleration = 0;
  uint64_t removed_samples_for_acceleration = 0;
  uint64_t fec_packets_received = 0;
  uint64_t fec_samples_decoded = 0;
  // Packets that came after their time had been concealed, and duplicates.
  uint64_t late_packets_discarded = 0;
  uint64_t duplicate_packets_discarded = 0;
  uint64_t buffer_flushes = 0;
  uint64_t decode_errors = 0;
  // Refused at insertion: not a packet the decoder can take.
  uint64_t invalid_packets_discarded = 0;
};

// What each 10 ms of play-out was made of.
struct AudioDecodingCallStats {
  int calls_to_silence_generator = 0;
  int calls_to_neteq = 0;
  int decoded_normal = 0;
  int decoded_plc = 0;
  int decoded_cng = 0;
  int decoded_plc_cng = 0;
  int decoded_muted_output = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_NETEQ_STATISTICS_H_
