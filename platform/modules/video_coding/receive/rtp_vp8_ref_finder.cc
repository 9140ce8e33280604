#include "modules/video_coding/receive/rtp_vp8_ref_finder.h"

#include <utility>

namespace webrtc {

RtpVp8RefFinder::RtpVp8RefFinder(OnFrame on_frame) : on_frame_(std::move(on_frame)) {}

void RtpVp8RefFinder::ManageFrame(std::unique_ptr<RtpFrameObject> frame) {
  if (!frame || frame->vp8.pictureId == kNoPictureId) return;
  frame->id = UnwrapPictureId(static_cast<uint16_t>(frame->vp8.pictureId));
  switch (Decide(frame.get())) {
    case Decision::kHandOff:
      on_frame_(std::move(frame));
      RetryStash();
      break;
    case Decision::kStash:
      if (stash_.size() >= kMaxStashed) {
        seen_.erase(stash_.front()->id);
        stash_.pop_front();
      }
      seen_.insert(frame->id);
      stash_.push_back(std::move(frame));
      break;
    case Decision::kDrop:
      break;
  }
}

int64_t RtpVp8RefFinder::UnwrapPictureId(uint16_t picture_id) {
  if (seven_bit_ids_ && picture_id < 128) return short_id_unwrapper_.Unwrap(picture_id);
  // A 15-bit stream: up to here its ids were below 128 and never wrapped,
  // so both unwrappers agree on them.
  seven_bit_ids_ = false;
  return picture_id_unwrapper_.Unwrap(picture_id);
}

bool RtpVp8RefFinder::AllSeenBetween(int64_t from_exclusive, int64_t to_exclusive) const {
  // More pictures missing than the stash could ever fill in.
  if (to_exclusive - from_exclusive > static_cast<int64_t>(kMaxStashed)) return false;
  for (int64_t id = from_exclusive + 1; id < to_exclusive; ++id) {
    if (seen_.count(id) == 0) return false;
  }
  return true;
}

RtpVp8RefFinder::Decision RtpVp8RefFinder::Decide(RtpFrameObject* frame) {
  const int64_t id = frame->id;
  frame->references.clear();
  const bool layered =
      frame->vp8.tl0PicIdx != kNoTl0PicIdx && frame->vp8.temporalIdx != kNoTemporalIdx;
  const int tid = layered ? frame->vp8.temporalIdx : 0;
  if (tid >= kMaxLayers) return Decision::kDrop;

  if (frame->is_keyframe()) {
    if (last_key_picture_id_ && id < *last_key_picture_id_) return Decision::kDrop;
    last_key_picture_id_ = id;
    seen_.erase(seen_.begin(), seen_.lower_bound(id));
    seen_.insert(id);
    if (layered) {
      const int64_t tl0 = tl0_unwrapper_.Unwrap(static_cast<uint8_t>(frame->vp8.tl0PicIdx));
      layer_info_.clear();
      layer_info_[tl0] = {id, -1, -1, -1};
    }
    return Decision::kHandOff;
  }
  if (!last_key_picture_id_) return Decision::kStash;
  if (id <= *last_key_picture_id_) return Decision::kDrop;

  if (!layered) {
    seen_.insert(id);
    frame->references.push_back(id - 1);
    return Decision::kHandOff;
  }

  const int64_t tl0 = tl0_unwrapper_.Peek(static_cast<uint8_t>(frame->vp8.tl0PicIdx));
  if (tid == 0) {
    auto prev = layer_info_.find(tl0 - 1);
    if (prev == layer_info_.end())
      return layer_info_.count(tl0) ? Decision::kDrop : Decision::kStash;
    tl0_unwrapper_.Unwrap(static_cast<uint8_t>(frame->vp8.tl0PicIdx));
    frame->references.push_back(prev->second[0]);
    layer_info_[tl0] = {id, -1, -1, -1};
    while (layer_info_.size() > 1 && layer_info_.begin()->first < tl0 - kMaxTl0History)
      layer_info_.erase(layer_info_.begin());
    seen_.insert(id);
    return Decision::kHandOff;
  }

  auto info = layer_info_.find(tl0);
  if (info == layer_info_.end()) return Decision::kStash;
  std::array<int64_t, kMaxLayers>& layers = info->second;
  if (id <= layers[0]) return Decision::kDrop;
  if (frame->vp8.layerSync) {
    frame->references.push_back(layers[0]);
  } else {
    if (!AllSeenBetween(layers[0], id)) return Decision::kStash;
    for (int layer = 0; layer <= tid; ++layer) {
      if (layers[layer] != -1 && layers[layer] < id) frame->references.push_back(layers[layer]);
    }
  }
  if (layers[tid] < id) layers[tid] = id;
  seen_.insert(id);
  return Decision::kHandOff;
}

void RtpVp8RefFinder::RetryStash() {
  bool progressed = true;
  while (progressed) {
    progressed = false;
    for (auto it = stash_.begin(); it != stash_.end();) {
      Decision decision = Decide(it->get());
      if (decision == Decision::kStash) {
        ++it;
        continue;
      }
      std::unique_ptr<RtpFrameObject> frame = std::move(*it);
      it = stash_.erase(it);
      if (decision == Decision::kHandOff) {
        on_frame_(std::move(frame));
        progressed = true;
      }
    }
  }
}

void RtpVp8RefFinder::ClearTo(uint16_t seq_num) {
  for (auto it = stash_.begin(); it != stash_.end();) {
    if (AheadOf(seq_num, (*it)->last_seq_num))
      it = stash_.erase(it);
    else
      ++it;
  }
}

}  // namespace webrtc
