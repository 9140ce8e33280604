#ifndef MODULES_AUDIO_CODING_NETEQ_DELAY_MANAGER_H_
#define MODULES_AUDIO_CODING_NETEQ_DELAY_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace webrtc {

// Chooses how much audio the jitter buffer should hold from packet
// inter-arrival statistics. Each packet's transit (arrival time minus its
// RTP time) is compared with the fastest packet among the recent ones; the
// target level is a high quantile of that relative delay plus one packet
// and a margin for the 10 ms play-out grid. Time comes in as arguments.
class DelayManager {
 public:
  struct Config {
    // Packets the statistics look back over.
    size_t window_packets = 100;
    // The share of packets that should arrive in time.
    double quantile = 0.95;
    // Target before any statistics exist.
    int start_target_ms = 80;
    int min_target_ms = 0;
    // 0 for none.
    int max_target_ms = 0;
  };

  DelayManager(const Config& config, int sample_rate_hz);

  // Records one packet's arrival.
  void Update(uint16_t sequence_number, uint32_t timestamp, int64_t arrival_time_ms);

  int TargetLevelMs() const;
  // Length of one packet as seen on the wire, 20 ms until known.
  int PacketDurationMs() const { return packet_ms_; }

  // False (nothing changed) for negative values or a minimum above the
  // maximum.
  bool SetMinimumDelay(int delay_ms);
  bool SetMaximumDelay(int delay_ms);
  int minimum_delay_ms() const { return config_.min_target_ms; }
  int maximum_delay_ms() const { return config_.max_target_ms; }

  void Reset();

 private:
  void Recompute();

  Config config_;
  const int sample_rate_khz_;
  int packet_ms_ = 20;
  int raw_target_ms_;
  std::optional<uint16_t> last_seq_;
  std::optional<uint32_t> last_ts_;
  int64_t unwrapped_ts_ = 0;
  // Transit times in ms of the recent packets, oldest first.
  std::deque<double> transits_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_DELAY_MANAGER_H_
