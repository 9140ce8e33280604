#include "modules/audio_coding/neteq/delay_manager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/audio_coding/neteq/rtp_sequence.h"

namespace webrtc {
namespace {

// Play-out pulls 10 ms at a time, so the level dips by up to that much
// between arrivals even on a perfect network.
constexpr int kPullMarginMs = 10;
// Packet lengths outside this range come from timestamp jumps (DTX, a
// restarted sender), not from the packetisation.
constexpr int kMinPacketMs = 5;
constexpr int kMaxPacketMs = 120;

}  // namespace

DelayManager::DelayManager(const Config& config, int sample_rate_hz)
    : config_(config),
      sample_rate_khz_(std::max(1, sample_rate_hz / 1000)),
      raw_target_ms_(config.start_target_ms) {
  if (config_.window_packets < 2) config_.window_packets = 2;
}

void DelayManager::Update(uint16_t sequence_number, uint32_t timestamp, int64_t arrival_time_ms) {
  int64_t packet_ts = 0;
  if (last_ts_) {
    // Unwrap against the newest packet so that reordered ones land before
    // it and the reference follows the stream.
    const int32_t ts_step = TimestampDiff(timestamp, *last_ts_);
    const int seq_step = SequenceNumberDiff(sequence_number, *last_seq_);
    packet_ts = unwrapped_ts_ + ts_step;
    if (seq_step > 0) {
      const int ms = ts_step / seq_step / sample_rate_khz_;
      if (ms >= kMinPacketMs && ms <= kMaxPacketMs) packet_ms_ = ms;
      last_seq_ = sequence_number;
      last_ts_ = timestamp;
      unwrapped_ts_ = packet_ts;
    }
  } else {
    last_seq_ = sequence_number;
    last_ts_ = timestamp;
    unwrapped_ts_ = 0;
  }
  transits_.push_back(static_cast<double>(arrival_time_ms) -
                      static_cast<double>(packet_ts) / sample_rate_khz_);
  while (transits_.size() > config_.window_packets) transits_.pop_front();
  Recompute();
}

void DelayManager::Recompute() {
  if (transits_.size() < 2) {
    raw_target_ms_ = config_.start_target_ms;
    return;
  }
  const double fastest = *std::min_element(transits_.begin(), transits_.end());
  std::vector<double> relative;
  relative.reserve(transits_.size());
  for (double t : transits_) relative.push_back(t - fastest);
  const size_t index = std::min(
      relative.size() - 1,
      static_cast<size_t>(std::ceil(config_.quantile * static_cast<double>(relative.size()))) - 1);
  std::nth_element(relative.begin(), relative.begin() + static_cast<long>(index), relative.end());
  raw_target_ms_ = static_cast<int>(std::lround(relative[index])) + packet_ms_ + kPullMarginMs;
}

int DelayManager::TargetLevelMs() const {
  int target = std::max(raw_target_ms_, config_.min_target_ms);
  if (config_.max_target_ms > 0) target = std::min(target, config_.max_target_ms);
  return target;
}

bool DelayManager::SetMinimumDelay(int delay_ms) {
  if (delay_ms < 0 || (config_.max_target_ms > 0 && delay_ms > config_.max_target_ms)) {
    return false;
  }
  config_.min_target_ms = delay_ms;
  return true;
}

bool DelayManager::SetMaximumDelay(int delay_ms) {
  if (delay_ms < 0 || (delay_ms > 0 && delay_ms < config_.min_target_ms)) return false;
  config_.max_target_ms = delay_ms;
  return true;
}

void DelayManager::Reset() {
  last_seq_.reset();
  last_ts_.reset();
  unwrapped_ts_ = 0;
  transits_.clear();
  raw_target_ms_ = config_.start_target_ms;
  packet_ms_ = 20;
}

}  // namespace webrtc
