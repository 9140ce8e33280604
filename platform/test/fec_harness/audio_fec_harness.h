#ifndef TEST_FEC_HARNESS_AUDIO_FEC_HARNESS_H_
#define TEST_FEC_HARNESS_AUDIO_FEC_HARNESS_H_

#include <cstdint>
#include <string>

namespace webrtc {

// One seeded run of two Calls over the link simulator with audio: the
// sender Call has a real audio send stream (Opus, 20 ms packets of a tone)
// with NACK and, for a FEC kind, the stream's FEC sender; the receiver Call
// an audio receive stream, played out every 10 ms, and, for a FEC kind,
// the FEC receive stream. Both directions lose packets at the same rate,
// with a fixed delay. Runs on a fake clock of its own; one run at a time
// in a process.
struct AudioFecHarnessConfig {
  // 0 for NACK alone, 2 FlexFEC, 3 CRs FEC (each with NACK as well).
  int fec_kind = 0;
  int loss_percent = 10;
  uint64_t seed = 1;
  int seconds = 10;
  int one_way_delay_ms = 60;
  // A packet arrives whole when it reaches the receiver, first sent or
  // resent or rebuilt, within this long of first leaving the sender:
  // later, its audio has already been concealed.
  int deadline_ms = 200;
};

struct AudioFecHarnessResult {
  uint64_t packets_sent = 0;     // media packets, by first sending
  uint64_t packets_arrived = 0;  // of those, that reached the receiver at all
  uint64_t packets_whole = 0;    // of those, within the deadline
  uint64_t forward_packets_lost = 0;  // every kind, by the forward link
  uint64_t fec_packets_sent = 0;
  uint64_t recovered_packets = 0;
  // Rebuilt packets that differ from what was sent (or were never sent).
  uint64_t recovered_mismatches = 0;
  uint32_t nacks_sent = 0;
  uint32_t retransmitted_packets = 0;
  uint64_t fec_dropped_packets = 0;
  uint64_t concealed_samples = 0;

  double whole_rate() const {
    return packets_sent == 0 ? 0.0 : static_cast<double>(packets_whole) / packets_sent;
  }
  std::string ToString() const;
};

AudioFecHarnessResult RunAudioFecHarness(const AudioFecHarnessConfig& config);

}  // namespace webrtc

#endif  // TEST_FEC_HARNESS_AUDIO_FEC_HARNESS_H_
