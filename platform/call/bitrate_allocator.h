#ifndef CALL_BITRATE_ALLOCATOR_H_
#define CALL_BITRATE_ALLOCATOR_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "call/video_close_check.h"
#include "modules/congestion_controller/include/network_types.h"

namespace webrtc {

// The share one media track gets, with the network conditions it came from.
struct BitrateAllocationUpdate {
  int64_t target_bitrate_bps = 0;
  int64_t stable_target_bitrate_bps = 0;
  double packet_loss_ratio = 0.0;
  int64_t round_trip_time_ms = 0;
  int64_t bwe_period_ms = 0;
  double cwnd_reduce_ratio = 0.0;
};

// A media track's sender, told its share of the estimate.
class BitrateAllocatorObserver {
 public:
  virtual ~BitrateAllocatorObserver() = default;
  // Returns the part of the share it spends on protection (FEC,
  // retransmissions), so that pausing accounts for it.
  virtual uint32_t OnBitrateUpdated(const BitrateAllocationUpdate& update) = 0;
  // Retransmission rate the track currently sends.
  virtual uint32_t GetRetransmissionBitrateBps() const { return 0; }
  // Pixels per frame the track now encodes; -1 when unknown or not video.
  virtual int64_t GetFramePixelCount() const { return -1; }
  // The whole network estimate, before it is shared out.
  virtual void OnNetworkEstimate(const TargetTransferRate& /*estimate*/) {}
};

enum class MediaKind : int { kUnknown = 0, kAudio = 1, kVideo = 2 };

struct MediaStreamAllocationConfig {
  uint32_t min_bitrate_bps = 0;
  uint32_t max_bitrate_bps = 0;
  // Padding the track may ask for to keep the estimate up.
  uint32_t pad_up_bitrate_bps = 0;
  // Served before the shares by priority, once every minimum is met.
  int64_t priority_bitrate_bps = 0;
  // Keep the minimum even when the estimate cannot cover it.
  bool enforce_min_bitrate = true;
  double bitrate_priority = 1.0;
  MediaKind media_kind = MediaKind::kUnknown;
  std::vector<uint32_t> ssrcs;
};

struct BitrateAllocationLimits {
  int64_t min_allocatable_rate_bps = 0;
  int64_t max_padding_rate_bps = 0;
  int64_t max_allocatable_rate_bps = 0;
  bool operator==(const BitrateAllocationLimits& o) const {
    return min_allocatable_rate_bps == o.min_allocatable_rate_bps &&
           max_padding_rate_bps == o.max_padding_rate_bps &&
           max_allocatable_rate_bps == o.max_allocatable_rate_bps;
  }
};

class BitrateAllocatorLimitObserver {
 public:
  virtual ~BitrateAllocatorLimitObserver() = default;
  virtual void OnAllocationLimitsChanged(const BitrateAllocationLimits& limits) = 0;
};

// One per call: divides the congestion controller's target among the
// tracks. Every minimum first (tracks that cannot get theirs are paused,
// and resume only with some headroom so they do not flap), then priority
// bitrates, then the rest in proportion to bitrate priority up to each
// maximum; beyond all maxima the surplus is spread evenly up to twice
// them. Runs on the call's worker thread.
//
// With the video adaptation trials on, the audio tracks' retransmissions
// come off the estimate first, and a small-picture video track that gets
// too little for 5 s is switched off through its video switches until its
// share recovers. With audio adaptation on, audio is served first while a
// video track is off.
class BitrateAllocator {
 public:
  static constexpr int64_t kDefaultLastNonZeroBitrateBps = 300000;
  static constexpr double kMaxBitrateMultiplier = 2.0;
  // Kept back from the tracks in audio-first sharing.
  static constexpr int64_t kAudioFirstReserveBps = 10000;
  static constexpr int64_t kEstimateLogIntervalMs = 5000;
  // Reason given to the video switches.
  static constexpr int kSwitchReasonBitrate = 1;

  explicit BitrateAllocator(BitrateAllocatorLimitObserver* limit_observer);
  ~BitrateAllocator();

  void OnNetworkEstimateChanged(const TargetTransferRate& msg);
  // Adds or reconfigures a track; it gets its share at once when an
  // estimate is known.
  void AddObserver(BitrateAllocatorObserver* observer, const MediaStreamAllocationConfig& config);
  void RemoveObserver(BitrateAllocatorObserver* observer);
  // A reasonable first rate for a track before the next estimate.
  int64_t GetStartBitrate(BitrateAllocatorObserver* observer) const;
  void SetLastNonZeroBitrate(int64_t bitrate_bps) { last_non_zero_bitrate_bps_ = bitrate_bps; }
  // What the remote side asked to receive, kept for the sharing rules.
  void SetRemoteExpectedBitrate(int bitrate_bps) { remote_expected_bitrate_bps_ = bitrate_bps; }
  int remote_expected_bitrate_bps() const { return remote_expected_bitrate_bps_; }
  // Whether the call sends screen content rather than a camera. Screen
  // content is never closed: true turns video adaptation and closing off
  // for good, as SetUserEnableSvc(1) does.
  void SetStreamRole(bool screen_role);
  bool stream_role() const { return stream_role_; }
  // The stream type of a new video send stream (or the user's control
  // value): 1 turns video adaptation and closing off for good; any other
  // value changes nothing.
  void SetUserEnableSvc(int value);

  bool video_adaption_enabled() const { return video_adaption_; }
  bool video_can_be_closed() const { return video_can_be_closed_; }
  bool audio_adaption_enabled() const { return audio_adaption_; }
  int num_pause_events() const { return num_pause_events_; }
  BitrateAllocationLimits current_limits() const { return current_limits_; }

  struct AllocatableTrack {
    BitrateAllocatorObserver* observer;
    MediaStreamAllocationConfig config;
    int64_t allocated_bitrate_bps = -1;  // -1 before the first share
    double media_ratio = 1.0;
    // Video only: the switches of the track are on.
    bool video_on = true;
    // Minimum with the headroom a paused track needs to resume.
    int64_t MinBitrateWithHysteresis() const;
  };
  struct AllocationOptions {
    // Audio tracks are given their maximum before video.
    bool audio_adaption = false;
    // Audio up to its maximum first; the video tracks share the rest.
    bool audio_first = false;
  };
  using Allocation = std::map<BitrateAllocatorObserver*, int64_t>;
  static Allocation AllocateBitrates(const std::vector<AllocatableTrack>& tracks,
                                     int64_t bitrate_bps, const AllocationOptions& options);
  static Allocation AllocateBitrates(const std::vector<AllocatableTrack>& tracks,
                                     int64_t bitrate_bps) {
    return AllocateBitrates(tracks, bitrate_bps, AllocationOptions());
  }

 private:
  // With the estimate's time when a new estimate is shared (close checks
  // and reports run then); without, for a track added or reconfigured.
  void Reallocate(std::optional<int64_t> estimate_time_ms);
  void UpdateAllocationLimits();
  int64_t AllocationBase(int64_t* audio_nack_bps) const;
  bool AudioFirst() const;
  void SwitchVideo(AllocatableTrack& track, bool enable);
  std::vector<AllocatableTrack>::iterator Find(BitrateAllocatorObserver* observer);
  std::vector<AllocatableTrack>::const_iterator Find(BitrateAllocatorObserver* observer) const;

  BitrateAllocatorLimitObserver* const limit_observer_;
  std::vector<AllocatableTrack> tracks_;
  // One close check per video track.
  std::map<BitrateAllocatorObserver*, std::unique_ptr<VideoCloseCheck>> close_checks_;
  TargetTransferRate last_estimate_;
  int64_t last_target_bps_ = 0;
  int64_t last_stable_target_bps_ = 0;
  int64_t last_non_zero_bitrate_bps_ = kDefaultLastNonZeroBitrateBps;
  uint8_t last_fraction_loss_ = 0;
  int64_t last_rtt_ms_ = 0;
  int64_t last_bwe_period_ms_ = 1000;
  int num_pause_events_ = 0;
  BitrateAllocationLimits current_limits_;
  int remote_expected_bitrate_bps_ = 0;
  bool stream_role_ = false;
  bool video_adaption_;
  bool video_can_be_closed_;
  const bool audio_adaption_;
  bool audio_squeezed_ = false;
  int64_t last_estimate_log_ms_ = 0;
};

}  // namespace webrtc

#endif  // CALL_BITRATE_ALLOCATOR_H_
