#ifndef MODULES_AUDIO_CODING_NETEQ_NACK_TRACKER_H_
#define MODULES_AUDIO_CODING_NETEQ_NACK_TRACKER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "modules/audio_coding/neteq/rtp_sequence.h"

namespace webrtc {

// Tracks the audio packets that are missing on the receive side and which
// of them are still worth asking for again: a retransmission that cannot
// arrive before the packet is due to play is not requested. Fed with every
// received packet and, every 10 ms of play-out, with the last decoded one.
// Single-threaded.
class NackTracker {
 public:
  // The most missing packets ever tracked.
  static constexpr size_t kNackListSizeLimit = 500;

  explicit NackTracker(int sample_rate_hz);
  NackTracker(const NackTracker&) = delete;
  NackTracker& operator=(const NackTracker&) = delete;

  void UpdateSampleRate(int sample_rate_hz);
  // Packets more than `max_nack_list_size` behind the newest are given up.
  // False (nothing changed) for 0 or more than kNackListSizeLimit.
  bool SetMaxNackListSize(size_t max_nack_list_size);

  void UpdateLastReceivedPacket(uint16_t sequence_number, uint32_t timestamp);
  // Called every 10 ms of play-out with the last decoded packet; the same
  // packet again means 10 ms passed without a new one.
  void UpdateLastDecodedPacket(uint16_t sequence_number, uint32_t timestamp);

  // The missing packets, oldest first, whose play-out is further away than
  // one round trip.
  std::vector<uint16_t> GetNackList(int64_t round_trip_time_ms) const;
  // Every missing packet tracked, oldest first.
  std::vector<uint16_t> MissingPackets() const;

  void Reset();

 private:
  struct SeqOlder {
    bool operator()(uint16_t a, uint16_t b) const { return IsNewerSequenceNumber(b, a); }
  };
  struct Entry {
    uint32_t estimated_timestamp = 0;
    int64_t time_to_play_ms = 0;
  };

  int64_t TimeToPlayMs(uint32_t timestamp) const;
  void AdvanceOneBlock();
  void LimitListSize();

  int sample_rate_khz_;
  size_t max_list_size_ = kNackListSizeLimit;
  bool any_received_ = false;
  uint16_t seq_last_received_ = 0;
  uint32_t ts_last_received_ = 0;
  bool any_decoded_ = false;
  uint16_t seq_last_decoded_ = 0;
  uint32_t ts_last_decoded_ = 0;
  // Samples per packet, learned from consecutive arrivals.
  uint32_t samples_per_packet_;
  std::map<uint16_t, Entry, SeqOlder> list_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_NACK_TRACKER_H_
