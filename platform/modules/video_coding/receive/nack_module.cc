#include "modules/video_coding/receive/nack_module.h"

#include "modules/video_coding/receive/receive_field_trials.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {

NackModule::NackModule(NackSender* nack_sender, KeyFrameRequestSender* keyframe_request_sender,
                       std::optional<int64_t> send_nack_delay_ms)
    : nack_sender_(nack_sender),
      keyframe_request_sender_(keyframe_request_sender),
      send_nack_delay_ms_(send_nack_delay_ms ? *send_nack_delay_ms : SendNackDelayMsFromTrial()) {}

int NackModule::OnReceivedPacket(uint16_t seq_num, bool is_keyframe, bool is_recovered) {
  if (!newest_seq_num_) {
    newest_seq_num_ = seq_num;
    if (is_keyframe) keyframe_list_.insert(seq_num);
    return 0;
  }
  if (is_keyframe) keyframe_list_.insert(seq_num);
  if (seq_num == *newest_seq_num_) return 0;

  if (AheadOf(*newest_seq_num_, seq_num)) {
    // Late: reordered, recovered, or the answer to a NACK.
    auto it = nack_list_.find(seq_num);
    if (it == nack_list_.end()) return 0;
    const int retries = it->second.retries;
    nack_list_.erase(it);
    return retries;
  }

  // Key frames and recovered packets older than the age limit are of no use.
  const uint16_t oldest = static_cast<uint16_t>(seq_num - kMaxPacketAge);
  keyframe_list_.erase(keyframe_list_.begin(), keyframe_list_.lower_bound(oldest));
  if (is_recovered) {
    recovered_list_.insert(seq_num);
    recovered_list_.erase(recovered_list_.begin(), recovered_list_.lower_bound(oldest));
  }

  AddPacketsToNack(static_cast<uint16_t>(*newest_seq_num_ + 1), seq_num);
  newest_seq_num_ = seq_num;

  // A recovered packet says nothing about the network's order: only real
  // arrivals trigger requests.
  if (is_recovered) return 0;
  std::vector<uint16_t> batch = GetNackBatch(Trigger::kSeqNum);
  if (!batch.empty()) nack_sender_->SendNack(batch, /*buffering_allowed=*/true);
  return 0;
}

void NackModule::ClearUpTo(uint16_t seq_num) {
  nack_list_.erase(nack_list_.begin(), nack_list_.lower_bound(seq_num));
  keyframe_list_.erase(keyframe_list_.begin(), keyframe_list_.lower_bound(seq_num));
  recovered_list_.erase(recovered_list_.begin(), recovered_list_.lower_bound(seq_num));
}

void NackModule::UpdateRtt(int64_t rtt_ms, int loss_percent) {
  if (loss_percent >= kMinLossPercentForRtt) {
    rtt_ms_ = rtt_ms;
    loss_percent_ = loss_percent;
  } else {
    rtt_ms_ = 0;
    loss_percent_ = 0;
  }
}

void NackModule::Process() {
  std::vector<uint16_t> batch = GetNackBatch(Trigger::kTime);
  if (!batch.empty()) nack_sender_->SendNack(batch, /*buffering_allowed=*/false);
}

std::vector<uint16_t> NackModule::MissingPackets() const {
  std::vector<uint16_t> missing;
  missing.reserve(nack_list_.size());
  for (const auto& entry : nack_list_) missing.push_back(entry.first);
  return missing;
}

bool NackModule::RemovePacketsUntilKeyFrame() {
  while (!keyframe_list_.empty()) {
    auto first_missing = nack_list_.begin();
    if (first_missing == nack_list_.end()) return false;
    auto key = keyframe_list_.lower_bound(first_missing->first);
    if (key == keyframe_list_.end()) return false;
    auto cut = nack_list_.lower_bound(*key);
    if (cut != nack_list_.begin()) {
      nack_list_.erase(nack_list_.begin(), cut);
      return true;
    }
    // Nothing before this key frame is missing; try the next one.
    keyframe_list_.erase(key);
  }
  return false;
}

void NackModule::AddPacketsToNack(uint16_t seq_num_start, uint16_t seq_num_end) {
  const uint16_t oldest = static_cast<uint16_t>(seq_num_end - kMaxPacketAge);
  nack_list_.erase(nack_list_.begin(), nack_list_.lower_bound(oldest));

  // A jump further than the age limit leaves only its last part worth asking for.
  uint16_t start = seq_num_start;
  if (ForwardDiff(start, seq_num_end) > kMaxPacketAge) start = oldest;
  const size_t num_new = ForwardDiff(start, seq_num_end);
  if (nack_list_.size() + num_new > kMaxNackPackets) {
    while (RemovePacketsUntilKeyFrame() && nack_list_.size() + num_new > kMaxNackPackets) {
    }
    if (nack_list_.size() + num_new > kMaxNackPackets) {
      nack_list_.clear();
      RTC_LOG(LS_WARNING) << "NACK list full, clearing NACK list and requesting keyframe.";
      keyframe_request_sender_->RequestKeyFrame();
      return;
    }
  }

  const int64_t now_ms = rtc::TimeMillis();
  for (uint16_t seq = start; seq != seq_num_end; ++seq) {
    if (recovered_list_.count(seq)) continue;
    NackInfo info;
    info.created_at_ms = now_ms;
    nack_list_[seq] = info;
  }
}

std::vector<uint16_t> NackModule::GetNackBatch(Trigger trigger) {
  const int64_t now_ms = rtc::TimeMillis();
  std::vector<uint16_t> batch;
  for (auto it = nack_list_.begin(); it != nack_list_.end();) {
    NackInfo& info = it->second;
    const bool delay_passed = now_ms - info.created_at_ms >= send_nack_delay_ms_;
    const bool never_sent = info.sent_at_ms < 0;
    const bool due = trigger == Trigger::kSeqNum
                         ? never_sent
                         : never_sent || now_ms - info.sent_at_ms >= rtt_ms_;
    if (!delay_passed || !due) {
      ++it;
      continue;
    }
    batch.push_back(it->first);
    info.sent_at_ms = now_ms;
    if (++info.retries >= kMaxNackRetries) {
      RTC_LOG(LS_WARNING) << "Sequence number " << it->first << " removed from NACK list after "
                          << info.retries << " requests.";
      it = nack_list_.erase(it);
    } else {
      ++it;
    }
  }
  return batch;
}

}  // namespace webrtc
