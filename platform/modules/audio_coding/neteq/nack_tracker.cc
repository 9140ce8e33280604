#include "modules/audio_coding/neteq/nack_tracker.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr int kBlockMs = 10;
constexpr int kDefaultPacketMs = 20;
// Time to play of a packet when nothing plays yet.
constexpr int64_t kNotPlayingMs = int64_t{1} << 40;

}  // namespace

NackTracker::NackTracker(int sample_rate_hz)
    : sample_rate_khz_(std::max(1, sample_rate_hz / 1000)),
      samples_per_packet_(static_cast<uint32_t>(sample_rate_khz_ * kDefaultPacketMs)) {}

void NackTracker::UpdateSampleRate(int sample_rate_hz) {
  const int khz = std::max(1, sample_rate_hz / 1000);
  if (khz == sample_rate_khz_) return;
  samples_per_packet_ =
      samples_per_packet_ / static_cast<uint32_t>(sample_rate_khz_) * static_cast<uint32_t>(khz);
  sample_rate_khz_ = khz;
}

bool NackTracker::SetMaxNackListSize(size_t max_nack_list_size) {
  if (max_nack_list_size == 0 || max_nack_list_size > kNackListSizeLimit) return false;
  max_list_size_ = max_nack_list_size;
  LimitListSize();
  return true;
}

int64_t NackTracker::TimeToPlayMs(uint32_t timestamp) const {
  // Before play-out starts every missing packet has time to come.
  if (!any_decoded_) return kNotPlayingMs;
  return TimestampDiff(timestamp, ts_last_decoded_) / sample_rate_khz_;
}

void NackTracker::UpdateLastReceivedPacket(uint16_t sequence_number, uint32_t timestamp) {
  if (!any_received_) {
    any_received_ = true;
    seq_last_received_ = sequence_number;
    ts_last_received_ = timestamp;
    return;
  }
  if (sequence_number == seq_last_received_) return;
  // A late or retransmitted packet is no longer missing.
  list_.erase(sequence_number);
  if (!IsNewerSequenceNumber(sequence_number, seq_last_received_)) return;

  const int gap = SequenceNumberDiff(sequence_number, seq_last_received_);
  const int32_t ts_gap = TimestampDiff(timestamp, ts_last_received_);
  if (ts_gap > 0) samples_per_packet_ = static_cast<uint32_t>(ts_gap / gap);

  // Only the newest max_list_size_ missing packets could be kept anyway.
  const int first_missing = std::max(1, gap - static_cast<int>(max_list_size_));
  for (int i = first_missing; i < gap; ++i) {
    const uint16_t seq = static_cast<uint16_t>(seq_last_received_ + i);
    if (any_decoded_ && !IsNewerSequenceNumber(seq, seq_last_decoded_)) continue;
    Entry entry;
    entry.estimated_timestamp = ts_last_received_ + static_cast<uint32_t>(i) * samples_per_packet_;
    list_[seq] = entry;
  }
  seq_last_received_ = sequence_number;
  ts_last_received_ = timestamp;
  for (auto& [seq, entry] : list_) entry.time_to_play_ms = TimeToPlayMs(entry.estimated_timestamp);
  LimitListSize();
}

void NackTracker::AdvanceOneBlock() {
  ts_last_decoded_ += static_cast<uint32_t>(sample_rate_khz_ * kBlockMs);
  for (auto& [seq, entry] : list_) entry.time_to_play_ms -= kBlockMs;
}

void NackTracker::UpdateLastDecodedPacket(uint16_t sequence_number, uint32_t timestamp) {
  if (any_decoded_ && sequence_number == seq_last_decoded_) {
    AdvanceOneBlock();
    return;
  }
  if (any_decoded_ && !IsNewerSequenceNumber(sequence_number, seq_last_decoded_)) {
    // The caller went back in the stream; carry on as if time just passed.
    RTC_LOG(LS_ERROR) << "Check failed: sequence_number != sequence_num_last_decoded_rtp_"
                      << ", UpdateLastDecodedPacket, sequence_number:" << sequence_number
                      << ", sequence_num_last_decoded_rtp_:" << seq_last_decoded_
                      << ", timestamp:" << timestamp;
    AdvanceOneBlock();
    return;
  }
  any_decoded_ = true;
  seq_last_decoded_ = sequence_number;
  ts_last_decoded_ = timestamp;
  while (!list_.empty() && !IsNewerSequenceNumber(list_.begin()->first, sequence_number)) {
    list_.erase(list_.begin());
  }
  for (auto& [seq, entry] : list_) entry.time_to_play_ms = TimeToPlayMs(entry.estimated_timestamp);
}

void NackTracker::LimitListSize() {
  const uint16_t oldest_kept = static_cast<uint16_t>(seq_last_received_ - max_list_size_);
  while (!list_.empty() && IsNewerSequenceNumber(oldest_kept, list_.begin()->first)) {
    list_.erase(list_.begin());
  }
}

std::vector<uint16_t> NackTracker::GetNackList(int64_t round_trip_time_ms) const {
  std::vector<uint16_t> out;
  for (const auto& [seq, entry] : list_) {
    if (entry.time_to_play_ms > round_trip_time_ms) out.push_back(seq);
  }
  return out;
}

std::vector<uint16_t> NackTracker::MissingPackets() const {
  std::vector<uint16_t> out;
  out.reserve(list_.size());
  for (const auto& [seq, entry] : list_) out.push_back(seq);
  return out;
}

void NackTracker::Reset() {
  list_.clear();
  any_received_ = false;
  any_decoded_ = false;
  samples_per_packet_ = static_cast<uint32_t>(sample_rate_khz_ * kDefaultPacketMs);
}

}  // namespace webrtc
