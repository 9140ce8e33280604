#ifndef MODULES_AUDIO_CODING_NETEQ_NETEQ_H_
#define MODULES_AUDIO_CODING_NETEQ_NETEQ_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "api/audio/audio_frame.h"
#include "api/audio_codecs/audio_decoder.h"
#include "modules/audio_coding/neteq/decision_logic.h"
#include "modules/audio_coding/neteq/delay_manager.h"
#include "modules/audio_coding/neteq/expand.h"
#include "modules/audio_coding/neteq/nack_tracker.h"
#include "modules/audio_coding/neteq/neteq_statistics.h"
#include "modules/audio_coding/neteq/packet_buffer.h"
#include "modules/audio_coding/neteq/time_stretch.h"

namespace webrtc {

// The audio jitter buffer of one receive stream: packets go in as they
// arrive, 10 ms of audio come out per call, and in between it decodes,
// conceals losses, stretches time to hold the buffer at the target the
// arrival statistics ask for, and plays comfort noise through DTX pauses.
// No threads and no clock of its own: times come in as arguments. Not
// thread-safe; the owner serialises calls.
class NetEq {
 public:
  struct Config {
    // The buffer flushes when a packet arrives with this many waiting.
    size_t max_packets_in_buffer = 200;
    int min_delay_ms = 0;
    // 0 for no limit besides the buffer's capacity.
    int max_delay_ms = 0;
    bool enable_fast_accelerate = false;
    // Target before any arrival statistics exist.
    int start_target_ms = 80;
  };

  enum class InsertResult {
    kOk,
    kFlushed,    // inserted into a buffer that had to be emptied first
    kDuplicate,  // already buffered; dropped
    kTooLate,    // its time has been played or concealed; dropped
    kRestarted,  // the stream went back in time; play-out starts over from it
    kInvalid,    // not a packet the decoder takes; dropped
  };

  // The smallest buffer that still lets the target follow the jitter.
  static constexpr size_t kMinPacketsInBuffer = 20;

  // Null `decoder` is a programming error; NetEq takes it over.
  NetEq(const Config& config, std::unique_ptr<AudioDecoder> decoder);
  NetEq(const NetEq&) = delete;
  NetEq& operator=(const NetEq&) = delete;
  ~NetEq();

  InsertResult InsertPacket(uint16_t sequence_number, uint32_t timestamp, const uint8_t* payload,
                            size_t payload_len, int64_t arrival_time_ms);

  // Fills `frame` with the next 10 ms. Before the first packet (and until
  // the buffer first reaches its target) the frame is muted. False only for
  // a null frame.
  bool GetAudio(int64_t now_ms, AudioFrame* frame);

  int sample_rate_hz() const { return sample_rate_hz_; }
  size_t channels() const { return channels_; }

  int TargetDelayMs() const;
  // Audio buffered, packets and decoded.
  int CurrentDelayMs() const;
  int FilteredCurrentDelayMs() const;
  bool SetMinimumDelay(int delay_ms);
  bool SetMaximumDelay(int delay_ms);

  // NACK starts tracking missing packets; false for a size NackTracker
  // refuses.
  bool EnableNack(size_t max_nack_list_size);
  void DisableNack();
  // Missing packets worth asking for with this round-trip time; empty when
  // NACK is off.
  std::vector<uint16_t> GetNackList(int64_t round_trip_time_ms) const;

  // Reads and restarts the interval counters.
  NetEqNetworkStatistics GetNetworkStatistics();
  const NetEqLifetimeStatistics& GetLifetimeStatistics() const { return lifetime_; }
  const AudioDecodingCallStats& GetDecodingCallStats() const { return calls_; }
  NetEqOperation last_operation() const { return last_operation_; }
  // RTP timestamp of the last sample played out. Output frames carry a
  // timestamp of their own that advances one block per frame.
  std::optional<uint32_t> GetPlayoutTimestamp() const;
  // The newest packet decoded so far.
  std::optional<uint16_t> last_decoded_sequence_number() const {
    return any_decoded_ ? std::optional<uint16_t>(last_decoded_seq_) : std::nullopt;
  }

  // Drops every buffered packet and sample; play-out starts over.
  void FlushBuffers();

 private:
  size_t FutureSamples() const;
  int LevelMs() const;
  void Run(NetEqOperation op, int64_t now_ms);
  // Decodes the next packet onto the queue; false when it failed (and was
  // concealed instead).
  bool DecodeNext(int64_t now_ms, bool merge);
  void ConcealBlock();
  void ComfortNoiseBlock();
  void DecodeRedundant();
  void StretchAfterDecode(NetEqOperation op, int64_t now_ms);
  void TrimHistory();
  uint16_t Q14(uint64_t part) const;

  const Config config_;
  const std::unique_ptr<AudioDecoder> decoder_;
  const int sample_rate_hz_;
  const size_t channels_;
  const size_t block_samples_;  // per channel, 10 ms

  AudioPacketBuffer packet_buffer_;
  DelayManager delay_manager_;
  TimeStretch time_stretch_;
  Expand expand_;
  std::unique_ptr<NackTracker> nack_;

  // Played history, then the samples queued for play-out from
  // next_index_ on (interleaved).
  std::vector<int16_t> sync_;
  size_t next_index_ = 0;
  // Timestamp of the sample after the last queued one.
  uint32_t end_timestamp_ = 0;
  bool playing_ = false;
  bool in_dtx_ = false;
  bool expand_by_codec_ = false;
  // Packets in a row that came after their time.
  int consecutive_late_ = 0;
  // Concealment since the last decoded packet, per channel.
  size_t concealed_in_run_ = 0;
  uint32_t output_timestamp_ = 0;
  double filtered_level_ms_ = 0;
  NetEqOperation last_operation_ = NetEqOperation::kNormal;

  bool any_decoded_ = false;
  uint16_t last_decoded_seq_ = 0;
  uint32_t last_decoded_ts_ = 0;
  std::optional<uint32_t> playout_timestamp_;

  // Per-call output kinds, for the speech type and the call counters.
  bool block_concealed_ = false;
  bool block_cng_ = false;

  NetEqLifetimeStatistics lifetime_;
  AudioDecodingCallStats calls_;
  struct Interval {
    uint64_t output = 0;
    uint64_t expanded = 0;
    uint64_t speech_expanded = 0;
    uint64_t preemptive = 0;
    uint64_t accelerated = 0;
    uint64_t secondary = 0;
    int64_t waiting_sum_ms = 0;
    int64_t waiting_count = 0;
    int64_t waiting_max_ms = -1;
  } interval_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_NETEQ_H_
