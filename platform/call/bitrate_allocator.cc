/*
 * Splits the estimated network bitrate among the registered tracks and tells each observer its
 * share. A new estimate, or a track added once an estimate exists, leads to Reallocate, which
 * computes a target and a stable allocation, may close or reopen video, notifies the observers and
 * then refreshes the limits reported to the limit observer. The split has four forms, chosen by
 * how the bitrate compares with the summed minimums and maximums and by whether audio goes first.
 * What a track was given last time feeds into the next split, so paused tracks need extra headroom
 * to resume.
 */
#include "call/bitrate_allocator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <string>

#include "api/media_frame_observers.h"
#include "rtc_base/logging.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

using Track = BitrateAllocator::AllocatableTrack;
using Allocation = BitrateAllocator::Allocation;

// A paused track needs the larger of 10% and 20000 bps above its minimum to resume: 50000 for a
// minimum of 30000, 330000 for one of 300000.
constexpr double kToggleFactor = 0.1;
constexpr int64_t kMinToggleBitrateBps = 20000;

using Options = BitrateAllocator::AllocationOptions;

bool IsAudio(const Track& t) { return t.config.media_kind == MediaKind::kAudio; }
bool IsVideo(const Track& t) { return t.config.media_kind == MediaKind::kVideo; }

// Where a track's share starts: its minimum, or for audio under audio
// adaptation its maximum (audio is cheap and matters most).
int64_t StartOf(const Track& t, const Options& options) {
  return options.audio_adaption && IsAudio(t) ? t.config.max_bitrate_bps
                                               : t.config.min_bitrate_bps;
}

// Uses the same starting points as NormalRateAllocation, which subtracts this sum from the
// bitrate; the two must agree or the remainder would be wrong.
int64_t SumMin(const std::vector<Track>& tracks, const Options& options) {
  int64_t sum = 0;
  for (const Track& t : tracks)
    sum += StartOf(t, options);
  return sum;
}

int64_t SumMax(const std::vector<Track>& tracks) {
  int64_t sum = 0;
  for (const Track& t : tracks)
    sum += t.config.max_bitrate_bps;
  return sum;
}

// Spreads `bitrate` evenly over the tracks listed, each up to `cap(track)`
// more than it has; what a full track cannot take goes to the others.
template <typename CapFn>
int64_t DistributeEvenly(const std::vector<const Track*>& tracks, int64_t bitrate,
                         Allocation* allocation, CapFn cap) {
  // With 90000 to spread over rooms of 10000, 50000 and 50000, the first takes 10000 of its 30000
  // share and the other two get 40000 each.
  std::vector<const Track*> order = tracks;
  // Smallest headroom first, so its leftover is shared by the rest.
  std::stable_sort(order.begin(), order.end(), [&](const Track* a, const Track* b) {
    return cap(*a) - (*allocation)[a->observer] < cap(*b) - (*allocation)[b->observer];
  });
  size_t left = order.size();
  for (const Track* t : order) {
    // Dividing by the tracks still to come leaves no rounding remainder, as the last one is
    // offered everything left. An empty list never gets here and the whole bitrate is returned.
    const int64_t share = bitrate / static_cast<int64_t>(left--);
    const int64_t room = std::max<int64_t>(cap(*t) - (*allocation)[t->observer], 0);
    const int64_t give = std::min(share, room);
    (*allocation)[t->observer] += give;
    bitrate -= give;
  }
  return bitrate;
}

// Fitting the plain minimums is not enough: an even part of the surplus must also lift each track
// to its hysteresis minimum. With minimums of 30000 and 300000 and a bitrate of 370000, each gets
// 20000 extra, so a paused second track reaches 320000, short of 330000, and the low rate split is
// used. The track list must not be empty.
bool EnoughBitrateForAll(const std::vector<Track>& tracks, int64_t bitrate, int64_t sum_min) {
  if (bitrate < sum_min)
    return false;
  const int64_t extra_share = (bitrate - sum_min) / static_cast<int64_t>(tracks.size());
  for (const Track& t : tracks) {
    if (t.config.min_bitrate_bps + extra_share < t.MinBitrateWithHysteresis())
      return false;
  }
  return true;
}

// Serves tracks in three passes, each from what the one before left: audio under adaptation and
// enforced minimums, then tracks already sending, then paused ones. The leftover goes evenly to
// the tracks that got something.
Allocation LowRateAllocation(const std::vector<Track>& tracks, int64_t bitrate,
                             const Options& options) {
  Allocation allocation;
  int64_t remaining = bitrate;
  auto audio_served = [&](const Track& t) { return options.audio_adaption && IsAudio(t); };
  for (const Track& t : tracks) {
    int64_t give = 0;
    if (audio_served(t))
      give = std::min<int64_t>(t.config.max_bitrate_bps, remaining);
    else if (t.config.enforce_min_bitrate)
      give = std::min<int64_t>(t.config.min_bitrate_bps, remaining);
    // Each track gets an entry here, even if it is 0, because Reallocate looks observers up with
    // at(). Enforced minimums are served in track order, so a later one may get only part of its
    // minimum.
    allocation[t.observer] = give;
    remaining -= give;
  }
  // Tracks that were sending keep going before paused ones resume.
  for (const Track& t : tracks) {
    // Only 0 counts as paused, so a track at -1 is served in this pass.
    if (audio_served(t) || t.config.enforce_min_bitrate || t.allocated_bitrate_bps == 0)
      continue;
    if (remaining >= t.config.min_bitrate_bps) {
      allocation[t.observer] = t.config.min_bitrate_bps;
      remaining -= t.config.min_bitrate_bps;
    }
  }
  for (const Track& t : tracks) {
    if (audio_served(t) || t.config.enforce_min_bitrate || t.allocated_bitrate_bps != 0)
      continue;
    // The hysteresis minimum is just the entry condition; the track is given its plain minimum,
    // and the difference stays in the pool for the even split below.
    if (remaining >= t.MinBitrateWithHysteresis()) {
      allocation[t.observer] = t.config.min_bitrate_bps;
      remaining -= t.config.min_bitrate_bps;
    }
  }
  std::vector<const Track*> active;
  for (const Track& t : tracks) {
    if (allocation[t.observer] > 0)
      active.push_back(&t);
  }
  DistributeEvenly(active, remaining, &allocation,
                   [](const Track& t) { return static_cast<int64_t>(t.config.max_bitrate_bps); });
  return allocation;
}

// Expects bitrate to be at least sum_min, which EnoughBitrateForAll has checked before this is
// called; otherwise the remainder would be negative.
Allocation NormalRateAllocation(const std::vector<Track>& tracks, int64_t bitrate,
                                int64_t sum_min, const Options& options) {
  Allocation allocation;
  for (const Track& t : tracks)
    allocation[t.observer] = StartOf(t, options);
  int64_t remaining = bitrate - sum_min;

  // Priority bitrates, when all of them fit.
  int64_t priority_need = 0;
  for (const Track& t : tracks) {
    const int64_t target = std::min<int64_t>(t.config.priority_bitrate_bps, t.config.max_bitrate_bps);
    priority_need += std::max<int64_t>(target - StartOf(t, options), 0);
  }
  // All or nothing: if the priority bitrates do not fit together, none is applied and the whole
  // remainder is split by weight instead.
  if (priority_need > 0 && priority_need <= remaining) {
    for (const Track& t : tracks) {
      const int64_t target = std::min<int64_t>(t.config.priority_bitrate_bps, t.config.max_bitrate_bps);
      allocation[t.observer] = std::max<int64_t>(target, StartOf(t, options));
    }
    remaining -= priority_need;
  }

  // The rest by bitrate priority, refilling from tracks that hit their max.
  std::vector<const Track*> open;
  for (const Track& t : tracks) {
    if (allocation[t.observer] < t.config.max_bitrate_bps)
      open.push_back(&t);
  }
  // With 300000 left and priorities 1 and 2, the shares are 100000 and 200000. If the second track
  // has room for only 50000, it leaves the list and the first gets the remaining 150000 in the
  // next round. A round closes a track or hands out everything but rounding loss, so one round
  // more than there are tracks is enough.
  for (size_t round = 0; round <= tracks.size() && remaining > 0 && !open.empty(); ++round) {
    double priority_sum = 0;
    // The floor keeps the sum above zero; if all priorities are 0 the tracks share equally.
    for (const Track* t : open)
      priority_sum += std::max(t->config.bitrate_priority, 1e-6);
    int64_t handed = 0;
    std::vector<const Track*> still_open;
    for (const Track* t : open) {
      const double weight = std::max(t->config.bitrate_priority, 1e-6) / priority_sum;
      const int64_t share = static_cast<int64_t>(remaining * weight);
      const int64_t room = t->config.max_bitrate_bps - allocation[t->observer];
      const int64_t give = std::min(share, room);
      allocation[t->observer] += give;
      handed += give;
      if (give < room)
        still_open.push_back(t);
    }
    remaining -= handed;
    open.swap(still_open);
    // Shares are truncated, so a last few bits per second can round to nothing for every track;
    // another round would not change that.
    if (handed == 0)
      break;
  }
  return allocation;
}

// Every track starts at its maximum and the surplus is spread evenly up to a multiple of it. What
// exceeds even those caps is left unallocated.
Allocation MaxRateAllocation(const std::vector<Track>& tracks, int64_t bitrate, int64_t sum_max) {
  Allocation allocation;
  std::vector<const Track*> all;
  for (const Track& t : tracks) {
    allocation[t.observer] = t.config.max_bitrate_bps;
    all.push_back(&t);
  }
  DistributeEvenly(all, bitrate - sum_max, &allocation, [](const Track& t) {
    return static_cast<int64_t>(t.config.max_bitrate_bps * BitrateAllocator::kMaxBitrateMultiplier);
  });
  return allocation;
}

// Audio up to its maximum, in track order, from what is left after a small
// reserve; the video tracks share the remainder evenly, so the whole stays
// within the estimate however many video tracks there are.
Allocation AudioFirstAllocation(const std::vector<Track>& tracks, int64_t bitrate) {
  Allocation allocation;
  // At or below the reserve nothing is handed out, not even to audio, but each track still gets
  // its entry.
  if (bitrate <= BitrateAllocator::kAudioFirstReserveBps) {
    for (const Track& t : tracks)
      allocation[t.observer] = 0;
    return allocation;
  }
  int64_t rest = bitrate - BitrateAllocator::kAudioFirstReserveBps;
  int64_t video_tracks = 0;
  for (const Track& t : tracks) {
    if (IsVideo(t)) {
      ++video_tracks;
      continue;
    }
    const int64_t give = std::min<int64_t>(t.config.max_bitrate_bps, rest);
    allocation[t.observer] = give;
    rest -= give;
  }
  int64_t left = video_tracks;
  for (const Track& t : tracks) {
    if (!IsVideo(t))
      continue;
    // Dividing what is left by the tracks left spreads the rounding: 100 over three tracks gives
    // 33, 33 and 34.
    const int64_t share = rest / left--;
    allocation[t.observer] = share;
    rest -= share;
  }
  return allocation;
}

}  // namespace

// A paused track with a minimum of 100000 needs 120000. If its media_ratio is 0.75, a quarter is
// added on top, which makes 150000. Ratios of 0 and 1 add nothing.
int64_t BitrateAllocator::AllocatableTrack::MinBitrateWithHysteresis() const {
  int64_t min_bitrate = config.min_bitrate_bps;
  // Paused tracks need headroom to come back, or they would toggle.
  if (allocated_bitrate_bps == 0) {
    min_bitrate += std::max(static_cast<int64_t>(kToggleFactor * min_bitrate), kMinToggleBitrateBps);
  }
  // Protection takes its part of the share: the media still needs its min.
  if (media_ratio > 0.0 && media_ratio < 1.0)
    min_bitrate += static_cast<int64_t>(min_bitrate * (1.0 - media_ratio));
  return min_bitrate;
}

Allocation BitrateAllocator::AllocateBitrates(const std::vector<AllocatableTrack>& tracks,
                                              int64_t bitrate_bps,
                                              const AllocationOptions& options) {
  Allocation allocation;
  if (tracks.empty())
    return allocation;
  // Without bitrate all tracks are paused, including those with an enforced minimum.
  if (bitrate_bps <= 0) {
    for (const Track& t : tracks)
      allocation[t.observer] = 0;
    return allocation;
  }
  if (options.audio_first)
    return AudioFirstAllocation(tracks, bitrate_bps);
  const int64_t sum_min = SumMin(tracks, options);
  const int64_t sum_max = SumMax(tracks);
  // This test has to come before the comparison with sum_max, since the normal split relies on the
  // minimums being covered.
  if (!EnoughBitrateForAll(tracks, bitrate_bps, sum_min))
    return LowRateAllocation(tracks, bitrate_bps, options);
  if (bitrate_bps <= sum_max)
    return NormalRateAllocation(tracks, bitrate_bps, sum_min, options);
  return MaxRateAllocation(tracks, bitrate_bps, sum_max);
}

// The trials are read once, here, so later changes to them do not reach an existing allocator.
// Closing video is on unless its trial is disabled, while the two adaptions have to be enabled.
BitrateAllocator::BitrateAllocator(BitrateAllocatorLimitObserver* limit_observer)
    : limit_observer_(limit_observer),
      video_adaption_(field_trial::IsEnabled("Zelk-CustomizeVideoAdaption") &&
                      !field_trial::IsDisabled("Zelk-UserControlVideoAdaption")),
      video_can_be_closed_(!field_trial::IsDisabled("Zelk-VideoCanbeClosed")),
      audio_adaption_(field_trial::IsEnabled("Zelk-AudioAdaption")) {
  RTC_LOG(LS_INFO) << "[bitrate allocator] BitrateAllocator::BitrateAllocator() "
                      "enable_video_adaption:"
                   << video_adaption_ << ", enable_video_can_be_closed_:" << video_can_be_closed_
                   << ",enable_audio_adaption_:" << audio_adaption_;
}

BitrateAllocator::~BitrateAllocator() {
  RTC_LOG(LS_INFO) << "WebRTC.Call.NumberOfPauseEvents sample " << num_pause_events_;
}

// A screen stream is neither adapted nor closed. Passing false only records the role and does not
// switch the two flags back on.
void BitrateAllocator::SetStreamRole(bool screen_role) {
  stream_role_ = screen_role;
  if (screen_role) {
    video_adaption_ = false;
    video_can_be_closed_ = false;
  }
}

// Only the value 1 has an effect; any other leaves the flags as they are.
void BitrateAllocator::SetUserEnableSvc(int value) {
  if (value != 1)
    return;
  video_adaption_ = false;
  video_can_be_closed_ = false;
}

std::vector<Track>::iterator BitrateAllocator::Find(BitrateAllocatorObserver* observer) {
  return std::find_if(tracks_.begin(), tracks_.end(),
                      [observer](const Track& t) { return t.observer == observer; });
}

std::vector<Track>::const_iterator BitrateAllocator::Find(
    BitrateAllocatorObserver* observer) const {
  return std::find_if(tracks_.begin(), tracks_.end(),
                      [observer](const Track& t) { return t.observer == observer; });
}

void BitrateAllocator::OnNetworkEstimateChanged(const TargetTransferRate& msg) {
  for (const Track& t : tracks_)
    t.observer->OnNetworkEstimate(msg);
  last_estimate_ = msg;
  last_target_bps_ = std::max<int64_t>(msg.target_rate_bps, 0);
  last_stable_target_bps_ = std::max<int64_t>(msg.stable_target_rate_bps, 0);
  // Keeps the last usable rate through an outage, so GetStartBitrate still has something to
  // divide.
  if (last_target_bps_ > 0)
    last_non_zero_bitrate_bps_ = last_target_bps_;
  // Loss is kept as a byte: a ratio of 0.5 becomes 128, which Reallocate turns back into 0.5 by
  // dividing by 256. Full loss is 255 and reads back as about 0.996.
  last_fraction_loss_ =
      static_cast<uint8_t>(std::clamp(std::lround(msg.loss_rate_ratio * 255), 0L, 255L));
  last_rtt_ms_ = msg.round_trip_time_ms;
  last_bwe_period_ms_ = msg.bwe_period_ms;
  Reallocate(msg.at_time_ms);
}

// Takes the audio retransmission rate off the target, so 100000 with 15000 of retransmissions
// leaves 85000. If retransmissions eat the whole target, the summed audio minimums are used
// instead. Without video adaption, or without an audio minimum, the target is returned unchanged.
int64_t BitrateAllocator::AllocationBase(int64_t* audio_nack_bps) const {
  *audio_nack_bps = 0;
  if (!video_adaption_)
    return last_target_bps_;
  // Audio retransmissions are spent before anything is shared.
  int64_t audio_min = 0;
  for (const Track& t : tracks_) {
    if (!IsAudio(t))
      continue;
    *audio_nack_bps += t.observer->GetRetransmissionBitrateBps();
    audio_min += t.config.min_bitrate_bps;
  }
  if (audio_min <= 0)
    return last_target_bps_;
  return last_target_bps_ > *audio_nack_bps ? last_target_bps_ - *audio_nack_bps : audio_min;
}

// Applies while at least one video track is switched off, and only under audio adaption.
bool BitrateAllocator::AudioFirst() const {
  if (!audio_adaption_)
    return false;
  return std::any_of(tracks_.begin(), tracks_.end(),
                     [](const Track& t) { return IsVideo(t) && !t.video_on; });
}

// Looks up a switch observer for each SSRC under a name such as "videoSwitch1234". The track's own
// flag is set whatever the lookups find.
void BitrateAllocator::SwitchVideo(AllocatableTrack& track, bool enable) {
  for (uint32_t ssrc : track.config.ssrcs) {
    ObjectRegistry::FindAndCallTyped<SwitchObserver>(
        "videoSwitch" + std::to_string(ssrc), [enable](SwitchObserver* o) {
          RTC_LOG(LS_INFO) << "[adaption] video switch to " << (enable ? "true" : "false");
          o->OnVideoSwitch(enable, kSwitchReasonBitrate);
        });
  }
  track.video_on = enable;
}

void BitrateAllocator::Reallocate(std::optional<int64_t> estimate_time_ms) {
  int64_t audio_nack_bps = 0;
  const int64_t base = AllocationBase(&audio_nack_bps);
  AllocationOptions options;
  options.audio_adaption = audio_adaption_;
  options.audio_first = AudioFirst();
  // Both splits are computed before the loop below, which overwrites the allocated_bitrate_bps and
  // media_ratio they read. Retransmissions are taken off the target only, not off the stable rate.
  const Allocation allocation = AllocateBitrates(tracks_, base, options);
  const Allocation stable = AllocateBitrates(tracks_, last_stable_target_bps_, options);
  const bool from_estimate = estimate_time_ms.has_value();
  int64_t video_total = 0;
  int64_t audio_total = 0;
  int64_t audio_max = 0;
  for (Track& t : tracks_) {
    int64_t target = allocation.at(t.observer);
    int64_t stable_target = stable.at(t.observer);
    if (video_adaption_ && IsVideo(t)) {
      // Only real estimates feed the close check; a reallocation caused by adding a track keeps
      // the switch as it is.
      if (from_estimate) {
        std::unique_ptr<VideoCloseCheck>& check = close_checks_[t.observer];
        if (check == nullptr)
          check = std::make_unique<VideoCloseCheck>();
        const bool close =
            check->Check(target, t.observer->GetFramePixelCount(), video_can_be_closed_);
        if (close && t.video_on)
          SwitchVideo(t, false);
        else if (!close && !t.video_on)
          SwitchVideo(t, true);
      }
      // The share of a closed video is dropped, not passed on in this run. AudioFirst was
      // evaluated before the switch, so the split reacts to it at the next reallocation.
      if (!t.video_on)
        target = stable_target = 0;
    }
    if (IsVideo(t)) {
      video_total += target;
    } else {
      audio_total += target;
      audio_max = t.config.max_bitrate_bps;
    }
    BitrateAllocationUpdate update;
    update.target_bitrate_bps = target;
    update.stable_target_bitrate_bps = stable_target;
    update.packet_loss_ratio = last_fraction_loss_ / 256.0;
    update.round_trip_time_ms = last_rtt_ms_;
    update.bwe_period_ms = last_bwe_period_ms_;
    update.cwnd_reduce_ratio = last_estimate_.cwnd_reduce_ratio;
    // The observer answers with the part of its target it spends on protection. It must not add or
    // remove tracks from inside this call, as that would invalidate the loop over tracks_.
    const uint32_t protection = t.observer->OnBitrateUpdated(update);

    if (target > 0) {
      if (t.allocated_bitrate_bps == 0) {
        if (last_target_bps_ > 0)
          ++num_pause_events_;
        RTC_LOG(LS_INFO) << "Resuming observer " << t.observer << ", configured min bitrate "
                         << t.config.min_bitrate_bps << ", current allocation " << target
                         << " and protection bitrate " << protection;
      }
      // A target of 100000 with 20000 of protection gives 0.8, which raises this track's
      // hysteresis minimum by a fifth. A paused track keeps its last ratio, so the protection
      // still counts when it wants to resume.
      t.media_ratio = protection > 0 && target >= protection
                          ? static_cast<double>(target - protection) / target
                          : 1.0;
    } else if (t.allocated_bitrate_bps > 0) {
      if (last_target_bps_ > 0)
        ++num_pause_events_;
      RTC_LOG(LS_INFO) << "Pausing observer " << t.observer << " with configured min bitrate "
                       << t.config.min_bitrate_bps << " and current estimate of "
                       << last_target_bps_ << " and protection bitrate "
                       << (1.0 - t.media_ratio) * t.config.min_bitrate_bps;
    }
    // Stored last, because the pause and resume branches above compare against the previous value.
    t.allocated_bitrate_bps = target;
  }
  if (from_estimate) {
    if (*estimate_time_ms - last_estimate_log_ms_ > kEstimateLogIntervalMs) {
      RTC_LOG(LS_INFO) << "[QOE][ADAPTION] Current BWE " << last_target_bps_
                       << ", audio:" << audio_total << ", audio nack:" << audio_nack_bps
                       << ", video:" << video_total << ", lose:" << last_estimate_.loss_rate_ratio
                       << ", rtt:" << last_rtt_ms_;
      last_estimate_log_ms_ = *estimate_time_ms;
    }
    if (audio_adaption_) {
      const bool squeezed = audio_total < audio_max;
      // Reports changes only. Falling below the maximum sets the squeezed state and rising above
      // it clears it; landing exactly on the maximum keeps the previous state. With a maximum of
      // 40000, 35000 reports 1 and 45000 then reports 0.
      if (squeezed != audio_squeezed_ && (squeezed || audio_total > audio_max)) {
        ZLOG_REPORT(LS_INFO, rtc::kLogModuleQoe, rtc::kLogTypeWebrtc)
            << "status: " << (squeezed ? 1 : 0) << ", bandwidth: " << last_target_bps_
            << ", bw_audio: " << audio_total << ", bw_video: " << video_total;
        audio_squeezed_ = squeezed;
      }
    }
  }
  UpdateAllocationLimits();
}

void BitrateAllocator::AddObserver(BitrateAllocatorObserver* observer,
                                   const MediaStreamAllocationConfig& config) {
  auto it = Find(observer);
  if (it != tracks_.end()) {
    // Adding a known observer only replaces its configuration; its allocation, ratio and video
    // switch carry over. This also keeps observers unique, as the allocation maps need.
    it->config = config;
  } else {
    tracks_.push_back(Track{observer, config});
  }
  if (last_target_bps_ > 0) {
    // All tracks are split anew at once, so the others may shrink to make room without waiting for
    // an estimate.
    Reallocate(std::nullopt);
    return;
  }
  // No estimate yet: the new track sends nothing until the first one.
  BitrateAllocationUpdate update;
  update.round_trip_time_ms = last_rtt_ms_;
  update.bwe_period_ms = last_bwe_period_ms_;
  observer->OnBitrateUpdated(update);
  UpdateAllocationLimits();
}

void BitrateAllocator::RemoveObserver(BitrateAllocatorObserver* observer) {
  auto it = Find(observer);
  if (it == tracks_.end())
    return;
  tracks_.erase(it);
  // Drops the check's history too, so an observer added again later starts with a new one.
  close_checks_.erase(observer);
  // Only the limits change here; the freed bitrate reaches the other tracks at the next
  // reallocation.
  UpdateAllocationLimits();
}

// An unknown observer is counted as one more track: with 300000 as the last nonzero rate and two
// tracks registered, it gets 100000. A registered track still at -1 gets an even part, and any
// other gets its current allocation, which is 0 when paused.
int64_t BitrateAllocator::GetStartBitrate(BitrateAllocatorObserver* observer) const {
  auto it = Find(observer);
  if (it == tracks_.end())
    return last_non_zero_bitrate_bps_ / static_cast<int64_t>(tracks_.size() + 1);
  if (it->allocated_bitrate_bps == -1)
    return last_non_zero_bitrate_bps_ / static_cast<int64_t>(tracks_.size());
  return it->allocated_bitrate_bps;
}

// Has to run after allocations change, since a paused track without an enforced minimum adds
// nothing to the minimum, and its padding depends on whether it is paused or closed.
void BitrateAllocator::UpdateAllocationLimits() {
  BitrateAllocationLimits limits;
  for (const Track& t : tracks_) {
    if (t.config.enforce_min_bitrate)
      limits.min_allocatable_rate_bps += t.config.min_bitrate_bps;
    else if (t.allocated_bitrate_bps > 0)
      limits.min_allocatable_rate_bps += t.MinBitrateWithHysteresis();
    if (t.allocated_bitrate_bps != 0)
      limits.max_padding_rate_bps += t.config.pad_up_bitrate_bps;
    else if (video_adaption_ && IsVideo(t) && !t.video_on)
      // Closed for bandwidth, it sends nothing that could show the path has
      // room again: padding up to the reopening rate lets the estimate grow.
      limits.max_padding_rate_bps += VideoCloseCheck::kReopenAtBps;
    limits.max_allocatable_rate_bps += t.config.max_bitrate_bps;
  }
  // Unchanged limits are not reported again, which keeps the observer quiet across most
  // reallocations that pause or resume nothing.
  if (limits == current_limits_)
    return;
  current_limits_ = limits;
  RTC_LOG(LS_INFO) << "UpdateAllocationLimits : total_requested_min_bitrate: "
                   << limits.min_allocatable_rate_bps
                   << " bps, total_requested_padding_bitrate: " << limits.max_padding_rate_bps
                   << " bps, total_requested_max_bitrate: " << limits.max_allocatable_rate_bps
                   << " bps";
  if (limit_observer_)
    limit_observer_->OnAllocationLimitsChanged(limits);
}

}  // namespace webrtc
