#include "call/bitrate_allocator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

using Track = BitrateAllocator::AllocatableTrack;
using Allocation = BitrateAllocator::Allocation;

constexpr double kToggleFactor = 0.1;
constexpr int64_t kMinToggleBitrateBps = 20000;

int64_t SumMin(const std::vector<Track>& tracks) {
  int64_t sum = 0;
  for (const Track& t : tracks)
    sum += t.config.min_bitrate_bps;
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
  std::vector<const Track*> order = tracks;
  // Smallest headroom first, so its leftover is shared by the rest.
  std::stable_sort(order.begin(), order.end(), [&](const Track* a, const Track* b) {
    return cap(*a) - (*allocation)[a->observer] < cap(*b) - (*allocation)[b->observer];
  });
  size_t left = order.size();
  for (const Track* t : order) {
    const int64_t share = bitrate / static_cast<int64_t>(left--);
    const int64_t room = std::max<int64_t>(cap(*t) - (*allocation)[t->observer], 0);
    const int64_t give = std::min(share, room);
    (*allocation)[t->observer] += give;
    bitrate -= give;
  }
  return bitrate;
}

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

Allocation LowRateAllocation(const std::vector<Track>& tracks, int64_t bitrate) {
  Allocation allocation;
  int64_t remaining = bitrate;
  for (const Track& t : tracks) {
    int64_t give = 0;
    if (t.config.enforce_min_bitrate)
      give = std::min<int64_t>(t.config.min_bitrate_bps, remaining);
    allocation[t.observer] = give;
    remaining -= give;
  }
  // Tracks that were sending keep going before paused ones resume.
  for (const Track& t : tracks) {
    if (t.config.enforce_min_bitrate || t.allocated_bitrate_bps == 0)
      continue;
    if (remaining >= t.config.min_bitrate_bps) {
      allocation[t.observer] = t.config.min_bitrate_bps;
      remaining -= t.config.min_bitrate_bps;
    }
  }
  for (const Track& t : tracks) {
    if (t.config.enforce_min_bitrate || t.allocated_bitrate_bps != 0)
      continue;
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

Allocation NormalRateAllocation(const std::vector<Track>& tracks, int64_t bitrate,
                                int64_t sum_min) {
  Allocation allocation;
  for (const Track& t : tracks)
    allocation[t.observer] = t.config.min_bitrate_bps;
  int64_t remaining = bitrate - sum_min;

  // Priority bitrates, when all of them fit.
  int64_t priority_need = 0;
  for (const Track& t : tracks) {
    const int64_t target = std::min<int64_t>(t.config.priority_bitrate_bps, t.config.max_bitrate_bps);
    priority_need += std::max<int64_t>(target - t.config.min_bitrate_bps, 0);
  }
  if (priority_need > 0 && priority_need <= remaining) {
    for (const Track& t : tracks) {
      const int64_t target = std::min<int64_t>(t.config.priority_bitrate_bps, t.config.max_bitrate_bps);
      allocation[t.observer] = std::max<int64_t>(target, t.config.min_bitrate_bps);
    }
    remaining -= priority_need;
  }

  // The rest by bitrate priority, refilling from tracks that hit their max.
  std::vector<const Track*> open;
  for (const Track& t : tracks) {
    if (allocation[t.observer] < t.config.max_bitrate_bps)
      open.push_back(&t);
  }
  for (size_t round = 0; round <= tracks.size() && remaining > 0 && !open.empty(); ++round) {
    double priority_sum = 0;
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
    if (handed == 0)
      break;
  }
  return allocation;
}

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

}  // namespace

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
                                              int64_t bitrate_bps) {
  Allocation allocation;
  if (tracks.empty())
    return allocation;
  if (bitrate_bps <= 0) {
    for (const Track& t : tracks)
      allocation[t.observer] = 0;
    return allocation;
  }
  const int64_t sum_min = SumMin(tracks);
  const int64_t sum_max = SumMax(tracks);
  if (!EnoughBitrateForAll(tracks, bitrate_bps, sum_min))
    return LowRateAllocation(tracks, bitrate_bps);
  if (bitrate_bps <= sum_max)
    return NormalRateAllocation(tracks, bitrate_bps, sum_min);
  return MaxRateAllocation(tracks, bitrate_bps, sum_max);
}

BitrateAllocator::BitrateAllocator(BitrateAllocatorLimitObserver* limit_observer)
    : limit_observer_(limit_observer) {}

BitrateAllocator::~BitrateAllocator() {
  RTC_LOG(LS_INFO) << "Bitrate allocator done after " << num_pause_events_ << " pause events";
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
  if (last_target_bps_ > 0)
    last_non_zero_bitrate_bps_ = last_target_bps_;
  last_fraction_loss_ =
      static_cast<uint8_t>(std::clamp(std::lround(msg.loss_rate_ratio * 255), 0L, 255L));
  last_rtt_ms_ = msg.round_trip_time_ms;
  last_bwe_period_ms_ = msg.bwe_period_ms;
  Reallocate();
}

void BitrateAllocator::Reallocate() {
  const Allocation allocation = AllocateBitrates(tracks_, last_target_bps_);
  const Allocation stable = AllocateBitrates(tracks_, last_stable_target_bps_);
  for (Track& t : tracks_) {
    const int64_t target = allocation.at(t.observer);
    BitrateAllocationUpdate update;
    update.target_bitrate_bps = target;
    update.stable_target_bitrate_bps = stable.at(t.observer);
    update.packet_loss_ratio = last_fraction_loss_ / 256.0;
    update.round_trip_time_ms = last_rtt_ms_;
    update.bwe_period_ms = last_bwe_period_ms_;
    update.cwnd_reduce_ratio = last_estimate_.cwnd_reduce_ratio;
    const uint32_t protection = t.observer->OnBitrateUpdated(update);

    if (target > 0) {
      if (t.allocated_bitrate_bps == 0) {
        RTC_LOG(LS_INFO) << "Resuming observer " << t.observer << ", configured min bitrate "
                         << t.config.min_bitrate_bps << ", current allocation " << target
                         << " and protection bitrate " << protection;
      }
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
    t.allocated_bitrate_bps = target;
  }
  UpdateAllocationLimits();
}

void BitrateAllocator::AddObserver(BitrateAllocatorObserver* observer,
                                   const MediaStreamAllocationConfig& config) {
  auto it = Find(observer);
  if (it != tracks_.end()) {
    it->config = config;
  } else {
    tracks_.push_back(Track{observer, config});
  }
  if (last_target_bps_ > 0) {
    Reallocate();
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
  UpdateAllocationLimits();
}

int64_t BitrateAllocator::GetStartBitrate(BitrateAllocatorObserver* observer) const {
  auto it = Find(observer);
  if (it == tracks_.end())
    return last_non_zero_bitrate_bps_ / static_cast<int64_t>(tracks_.size() + 1);
  if (it->allocated_bitrate_bps == -1)
    return last_non_zero_bitrate_bps_ / static_cast<int64_t>(tracks_.size());
  return it->allocated_bitrate_bps;
}

void BitrateAllocator::UpdateAllocationLimits() {
  BitrateAllocationLimits limits;
  for (const Track& t : tracks_) {
    if (t.config.enforce_min_bitrate)
      limits.min_allocatable_rate_bps += t.config.min_bitrate_bps;
    else if (t.allocated_bitrate_bps > 0)
      limits.min_allocatable_rate_bps += t.MinBitrateWithHysteresis();
    if (t.allocated_bitrate_bps != 0)
      limits.max_padding_rate_bps += t.config.pad_up_bitrate_bps;
    limits.max_allocatable_rate_bps += t.config.max_bitrate_bps;
  }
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
