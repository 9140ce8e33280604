#include "modules/video_coding/receive/rtp_seq_num_only_ref_finder.h"

#include <utility>

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr int64_t kFrameRateWindowMs = 1000;

}  // namespace

RtpSeqNumOnlyRefFinder::RtpSeqNumOnlyRefFinder(OnFrame on_frame, std::optional<bool> svc)
    : on_frame_(std::move(on_frame)),
      svc_(svc ? *svc : field_trial::IsSvcEnabled()),
      window_start_ms_(rtc::TimeMillis()),
      last_handoff_ms_(rtc::TimeMillis()) {}

void RtpSeqNumOnlyRefFinder::UpdateRtt(int64_t rtt_ms) {
  rtt_ms_ = rtt_ms;
  retry_interval_ms_ = kSlowRetryIntervalMs;
}

RtpSeqNumOnlyRefFinder::GopMap::iterator RtpSeqNumOnlyRefFinder::GopFor(uint16_t seq_num) {
  auto it = gops_.upper_bound(seq_num);
  if (it == gops_.begin()) return gops_.end();
  return --it;
}

void RtpSeqNumOnlyRefFinder::ManageFrame(std::unique_ptr<RtpFrameObject> frame) {
  if (!frame) return;
  const int64_t now_ms = rtc::TimeMillis();
  // One frame without marking means the sender does not mark its layers.
  if (svc_ && !frame->frame_marking) svc_ = false;
  if (svc_) {
    ++frame_count_;
    const int64_t elapsed_ms = now_ms - window_start_ms_;
    if (elapsed_ms > kFrameRateWindowMs) {
      frame_rate_ = static_cast<int>(frame_count_ * 1000 / elapsed_ms);
      frame_count_ = 0;
      window_start_ms_ = now_ms;
      retry_interval_ms_ = kSlowRetryIntervalMs;
    }
  }

  handed_off_ = false;
  switch (Decide(frame.get(), /*layer_rule=*/false)) {
    case Decision::kHandOff:
      HandOff(std::move(frame));
      RetryStash();
      break;
    case Decision::kStash:
      Stash(std::move(frame));
      RetryStash();
      break;
    case Decision::kDrop:
      break;
  }

  if (svc_ && !handed_off_ && now_ms - last_handoff_ms_ > retry_interval_ms_) RetryStashByLayer();
}

RtpSeqNumOnlyRefFinder::Decision RtpSeqNumOnlyRefFinder::Decide(RtpFrameObject* frame,
                                                                bool layer_rule) {
  const uint16_t first = frame->first_seq_num;
  const uint16_t last = frame->last_seq_num;
  if (frame->is_keyframe()) {
    if (gops_.emplace(last, Gop{last, last}).second) {
      gop_tl0_[last] = frame->frame_marking ? frame->frame_marking->tl0_pic_idx : 0;
      gop_tid1_seen_[last] = false;
    }
  }
  if (gops_.empty()) return Decision::kStash;

  // Old groups go, but the newest always stays.
  const uint16_t oldest_kept = static_cast<uint16_t>(last - kMaxGopAge);
  while (gops_.size() > 1 && AheadOf(oldest_kept, gops_.begin()->first)) {
    gop_tl0_.erase(gops_.begin()->first);
    gop_tid1_seen_.erase(gops_.begin()->first);
    gops_.erase(gops_.begin());
  }

  auto gop = GopFor(last);
  if (gop == gops_.end()) {
    RTC_LOG(LS_WARNING) << "Generic frame with packet range [" << first << ", " << last
                        << "] has no GoP, dropping frame.";
    return Decision::kDrop;
  }

  if (!frame->is_keyframe()) {
    const bool continuous =
        static_cast<uint16_t>(first - 1) == gop->second.last_picture_id_with_padding;
    if (!layer_rule) {
      if (!continuous) return Decision::kStash;
    } else {
      if (!AheadOf(first, gop->second.last_picture_id)) return Decision::kDrop;
      if (!LayerAllows(*frame, gop->first) && !continuous) return Decision::kStash;
    }
  }
  Finish(frame, gop);
  return Decision::kHandOff;
}

bool RtpSeqNumOnlyRefFinder::LayerAllows(const RtpFrameObject& frame, uint16_t gop_key) const {
  if (!frame.frame_marking) return false;
  const FrameMarking& marking = *frame.frame_marking;
  auto tl0 = gop_tl0_.find(gop_key);
  if (tl0 == gop_tl0_.end()) return false;
  const uint8_t recorded = tl0->second;
  if (marking.temporal_id == 0) return marking.tl0_pic_idx == static_cast<uint8_t>(recorded + 1);
  if (marking.base_layer_sync) return marking.tl0_pic_idx == recorded;
  if (marking.temporal_id == 2) {
    auto seen = gop_tid1_seen_.find(gop_key);
    return marking.tl0_pic_idx == recorded && seen != gop_tid1_seen_.end() && seen->second;
  }
  return false;  // other layers need plain continuity
}

void RtpSeqNumOnlyRefFinder::Finish(RtpFrameObject* frame, GopMap::iterator gop) {
  const uint16_t last = frame->last_seq_num;
  frame->references.clear();
  if (!frame->is_keyframe())
    frame->references.push_back(unwrapper_.Unwrap(gop->second.last_picture_id));
  if (AheadOf(last, gop->second.last_picture_id)) {
    gop->second.last_picture_id = last;
    gop->second.last_picture_id_with_padding = last;
    if (frame->frame_marking) {
      if (frame->frame_marking->temporal_id == 1) {
        gop_tid1_seen_[gop->first] = true;
      } else if (frame->frame_marking->temporal_id == 0) {
        gop_tl0_[gop->first] = frame->frame_marking->tl0_pic_idx;
        gop_tid1_seen_[gop->first] = false;
      }
    }
  }
  ExtendPadding(last);
  frame->id = unwrapper_.Unwrap(last);
}

void RtpSeqNumOnlyRefFinder::HandOff(std::unique_ptr<RtpFrameObject> frame) {
  handed_off_ = true;
  last_handoff_ms_ = rtc::TimeMillis();
  on_frame_(std::move(frame));
}

void RtpSeqNumOnlyRefFinder::Stash(std::unique_ptr<RtpFrameObject> frame) {
  if (stash_.size() > kMaxStashed) stash_.pop_front();
  auto it = stash_.begin();
  while (it != stash_.end() && AheadOf(frame->first_seq_num, (*it)->first_seq_num)) ++it;
  stash_.insert(it, std::move(frame));
}

bool RtpSeqNumOnlyRefFinder::RetryStash() {
  bool any = false;
  bool progressed = true;
  // Each pass removes at least one frame to go on, so this ends.
  while (progressed) {
    progressed = false;
    for (auto it = stash_.begin(); it != stash_.end();) {
      Decision decision = Decide(it->get(), /*layer_rule=*/false);
      if (decision == Decision::kStash) {
        ++it;
        continue;
      }
      std::unique_ptr<RtpFrameObject> frame = std::move(*it);
      it = stash_.erase(it);
      if (decision == Decision::kHandOff) {
        HandOff(std::move(frame));
        progressed = any = true;
      }
    }
  }
  return any;
}

void RtpSeqNumOnlyRefFinder::RetryStashByLayer() {
  for (auto it = stash_.begin(); it != stash_.end();) {
    Decision decision = Decide(it->get(), /*layer_rule=*/true);
    if (decision == Decision::kStash) {
      ++it;
      continue;
    }
    std::unique_ptr<RtpFrameObject> frame = std::move(*it);
    it = stash_.erase(it);
    if (decision == Decision::kHandOff) {
      HandOff(std::move(frame));
      // Frames right after the one let through are continuous now.
      RetryStash();
      return;
    }
  }
}

void RtpSeqNumOnlyRefFinder::ExtendPadding(uint16_t seq_num) {
  auto gop = GopFor(seq_num);
  if (gop == gops_.end()) return;
  uint16_t next = static_cast<uint16_t>(gop->second.last_picture_id_with_padding + 1);
  for (auto it = padding_.find(next); it != padding_.end(); it = padding_.find(next)) {
    gop->second.last_picture_id_with_padding = next;
    padding_.erase(it);
    ++next;
  }
}

void RtpSeqNumOnlyRefFinder::PaddingReceived(uint16_t seq_num) {
  const uint16_t oldest_kept = static_cast<uint16_t>(seq_num - kMaxPaddingAge);
  while (!padding_.empty() && AheadOf(oldest_kept, *padding_.begin()))
    padding_.erase(padding_.begin());

  auto gop = GopFor(seq_num);
  if (gop != gops_.end() && ForwardDiff(gop->first, seq_num) >= kGopResetGap) {
    // So far from its group that the wrap-aware order no longer holds:
    // start again from here.
    const uint8_t tl0 = gop_tl0_[gop->first];
    const bool tid1 = gop_tid1_seen_[gop->first];
    gops_.clear();
    gop_tl0_.clear();
    gop_tid1_seen_.clear();
    padding_.clear();
    gops_.emplace(seq_num, Gop{seq_num, seq_num});
    gop_tl0_[seq_num] = tl0;
    gop_tid1_seen_[seq_num] = tid1;
  } else {
    padding_.insert(seq_num);
    ExtendPadding(seq_num);
  }
  handed_off_ = false;
  RetryStash();
}

void RtpSeqNumOnlyRefFinder::ClearTo(uint16_t seq_num) {
  for (auto it = stash_.begin(); it != stash_.end();) {
    if (AheadOf(seq_num, (*it)->last_seq_num))
      it = stash_.erase(it);
    else
      ++it;
  }
}

}  // namespace webrtc
