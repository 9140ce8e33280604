#ifndef TEST_FEC_HARNESS_FEC_HARNESS_H_
#define TEST_FEC_HARNESS_FEC_HARNESS_H_

#include <cstdint>
#include <string>

namespace webrtc {

// One seeded run of two engines' Calls over the link simulator: the sender
// Call has a real video send stream (VP8, the 320x180 test pattern) and the
// receiver Call a video receive stream and, for a FEC kind, the FEC receive
// stream. Both directions of the link lose packets at the same rate, with a
// fixed delay, so NACK pays a round trip for every repair. Runs on a fake
// clock of its own; one run at a time in a process.
struct FecHarnessConfig {
  // 0 for NACK alone, 2 FlexFEC, 3 CRs FEC (each with NACK as well, as
  // the engine sends them).
  int fec_kind = 0;
  int loss_percent = 10;
  uint64_t seed = 1;
  int frames = 150;
  int one_way_delay_ms = 60;
  // A frame arrives whole when it is decoded within this long of its
  // first packet leaving the sender: later is a freeze to the viewer.
  int deadline_ms = 250;
};

struct FecHarnessResult {
  int frames_sent = 0;      // frames whose packets left the sender
  int frames_decoded = 0;   // distinct frames that reached the renderer
  int frames_whole = 0;     // of those, within the deadline
  uint32_t freeze_count = 0;
  uint64_t media_packets_sent = 0;
  uint64_t forward_packets_lost = 0;  // every kind, by the forward link
  uint64_t fec_packets_sent = 0;
  uint64_t recovered_packets = 0;
  // Rebuilt packets that differ from what was sent (or were never sent).
  uint64_t recovered_mismatches = 0;
  // From a rebuilt packet's sending to its rebuilding.
  int64_t recovery_delay_avg_ms = 0;
  int64_t recovery_delay_max_ms = 0;
  uint32_t nacks_sent = 0;
  uint64_t fec_dropped_packets = 0;

  double whole_frame_rate() const {
    return frames_sent == 0 ? 0.0 : static_cast<double>(frames_whole) / frames_sent;
  }
  std::string ToString() const;
};

FecHarnessResult RunFecHarness(const FecHarnessConfig& config);

}  // namespace webrtc

#endif  // TEST_FEC_HARNESS_FEC_HARNESS_H_
