#include "modules/video_coding/receive/frame_buffer.h"

#include <utility>

#include "modules/video_coding/receive/receive_field_trials.h"
#include "rtc_base/numerics/sequence_number_util.h"
#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr double kTicksPerMs = 90.0;

}  // namespace

FrameBuffer::FrameBuffer(VCMTiming* timing, std::optional<bool> fec_version_2)
    : timing_(timing),
      fec_version_2_(fec_version_2 ? *fec_version_2 : IsFecVersion2()),
      rtt_mult_experiment_(field_trial::IsEnabled("WebRTC-RttMult")),
      add_rtt_to_playout_delay_(field_trial::IsEnabled("WebRTC-AddRttToPlayoutDelay")),
      jitter_(fec_version_2_) {}

FrameBuffer::~FrameBuffer() = default;

double FrameBuffer::rtt_multiplier() const {
  // With FEC 2.0 next to NACK, losses are mostly repaired without waiting a
  // round trip.
  return fec_version_2_ && protection_mode_ == kProtectionNackFEC ? 0.0 : 1.0;
}

bool FrameBuffer::CountsAsNacked(const RtpFrameObject& frame) const {
  if (!frame.delayed_by_retransmission()) return false;
  return rtt_mult_experiment_ || (!add_rtt_to_playout_delay_ && !fec_version_2_);
}

void FrameBuffer::UpdateRtt(int64_t max_rtt_ms) { jitter_.UpdateRtt(max_rtt_ms); }

bool FrameBuffer::IsDecoded(int64_t id) const { return decoded_ids_.count(id) != 0; }

bool FrameBuffer::Decodable(const RtpFrameObject& frame) const {
  for (int64_t ref : frame.references) {
    if (!IsDecoded(ref)) return false;
  }
  return true;
}

void FrameBuffer::Clear(int64_t now_ms) {
  frames_.clear();
  decoded_ids_.clear();
  last_decoded_id_.reset();
  last_decoded_timestamp_.reset();
  last_continuous_id_.reset();
  prev_timestamp_.reset();
  last_progress_ms_ = now_ms;
}

int64_t FrameBuffer::InsertFrame(std::unique_ptr<RtpFrameObject> frame, int64_t now_ms) {
  auto last_continuous = [this] { return last_continuous_id_ ? *last_continuous_id_ : -1; };
  if (!frame || frame->id < 0) return last_continuous();
  const int64_t id = frame->id;

  if (frame->references.size() > RtpFrameObject::kMaxReferences) {
    RTC_LOG(LS_WARNING) << "Frame " << id << " has too many references, dropping it.";
    return last_continuous();
  }
  for (int64_t ref : frame->references) {
    if (ref >= id) {
      RTC_LOG(LS_WARNING) << "Frame " << id << " refers to a newer frame " << ref
                          << ", dropping it.";
      return last_continuous();
    }
  }

  if (last_decoded_id_ && id <= *last_decoded_id_) {
    if (frame->is_keyframe() && last_decoded_timestamp_ &&
        AheadOf(frame->timestamp, *last_decoded_timestamp_)) {
      // The ids started again (a new sender); so do we.
      RTC_LOG(LS_WARNING) << "Key frame " << id << " is newer but has an older id; clearing.";
      Clear(now_ms);
    } else {
      return last_continuous();  // too late to be of use
    }
  }
  if (frames_.count(id)) return last_continuous();

  if (frames_.size() >= kMaxFramesBuffered) {
    if (!frame->is_keyframe()) {
      RTC_LOG(LS_WARNING) << "Frame " << id << " could not be inserted, the buffer is full.";
      return last_continuous();
    }
    ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::LS_WARNING, ::rtc::kLogModuleLocal,
                      ::rtc::kLogTypeWebrtc, true)
            .stream()
        << "Inserting keyframe " << id
        << " but buffer is full, clearing buffer and inserting the frame.";
    Clear(now_ms);
  }

  if (!frame->delayed_by_retransmission())
    timing_->IncomingTimestamp(frame->timestamp, frame->last_packet_received_ms);
  frames_[id].frame = std::move(frame);
  PropagateContinuity(id);
  return last_continuous();
}

void FrameBuffer::PropagateContinuity(int64_t from_id) {
  for (auto it = frames_.lower_bound(from_id); it != frames_.end(); ++it) {
    FrameInfo& info = it->second;
    if (info.continuous) continue;
    bool continuous = true;
    for (int64_t ref : info.frame->references) {
      auto ref_it = frames_.find(ref);
      if (!IsDecoded(ref) && (ref_it == frames_.end() || !ref_it->second.continuous)) {
        continuous = false;
        break;
      }
    }
    if (!continuous) continue;
    info.continuous = true;
    if (!last_continuous_id_ || it->first > *last_continuous_id_) last_continuous_id_ = it->first;
  }
}

void FrameBuffer::DropFramesUpTo(int64_t id) {
  frames_.erase(frames_.begin(), frames_.upper_bound(id));
}

FrameBuffer::NextFrameResult FrameBuffer::NextFrame(int64_t now_ms, bool keyframe_required) {
  NextFrameResult result;
  if (!last_progress_ms_) last_progress_ms_ = now_ms;

  auto candidate = [&](const FrameInfo& info) {
    return info.continuous && Decodable(*info.frame) &&
           (!keyframe_required || info.frame->is_keyframe());
  };

  for (auto it = frames_.begin(); it != frames_.end();) {
    if (!candidate(it->second)) {
      ++it;
      continue;
    }
    RtpFrameObject& frame = *it->second.frame;
    if (frame.render_time_ms < 0)
      frame.render_time_ms = timing_->RenderTimeMs(frame.timestamp, now_ms);
    const int64_t wait_ms = timing_->MaxWaitingTime(frame.render_time_ms, now_ms);

    if (wait_ms < -kMaxAllowedLateMs) {
      auto later = std::next(it);
      while (later != frames_.end() && !candidate(later->second)) ++later;
      if (later != frames_.end()) {
        // A newer frame can be shown instead; this one is too late to matter.
        if (!fec_version_2_) jitter_.RemoveDelaySample(static_cast<double>(-wait_ms));
        it = frames_.erase(it);
        continue;
      }
    }
    if (wait_ms > 0) {
      result.wait_ms = wait_ms;
      return result;
    }

    std::unique_ptr<RtpFrameObject> out = std::move(it->second.frame);
    OnFrameDecodable(out.get(), now_ms);
    DropFramesUpTo(out->id);
    last_progress_ms_ = now_ms;
    result.frame = std::move(out);
    return result;
  }

  const int64_t limit_ms = keyframe_required ? kMaxWaitForKeyframeMs : kMaxWaitForFrameMs;
  if (now_ms - *last_progress_ms_ >= limit_ms &&
      (!last_keyframe_request_ms_ || now_ms - *last_keyframe_request_ms_ >= limit_ms)) {
    result.request_keyframe = true;
    last_keyframe_request_ms_ = now_ms;
  }
  return result;
}

void FrameBuffer::OnFrameDecodable(RtpFrameObject* frame, int64_t now_ms) {
  if (!frame->delayed_by_retransmission()) {
    if (prev_timestamp_ && AheadOf(frame->timestamp, *prev_timestamp_)) {
      const int64_t receive_delta = frame->last_packet_received_ms - prev_receive_ms_;
      const double send_delta =
          static_cast<uint32_t>(frame->timestamp - *prev_timestamp_) / kTicksPerMs;
      jitter_.UpdateEstimate(static_cast<int64_t>(receive_delta - send_delta),
                             static_cast<uint32_t>(frame->payload.size()));
    }
    prev_timestamp_ = frame->timestamp;
    prev_receive_ms_ = frame->last_packet_received_ms;
  } else if (CountsAsNacked(*frame)) {
    jitter_.FrameNacked();
  }
  timing_->SetJitterDelay(jitter_.GetJitterEstimate(rtt_multiplier(), std::nullopt));
  timing_->UpdateCurrentDelay();
  if (frame->render_time_ms < 0)
    frame->render_time_ms = timing_->RenderTimeMs(frame->timestamp, now_ms);

  last_decoded_id_ = frame->id;
  last_decoded_timestamp_ = frame->timestamp;
  decoded_ids_.insert(frame->id);
  while (decoded_ids_.size() > kMaxDecodedHistory) decoded_ids_.erase(decoded_ids_.begin());
}

}  // namespace webrtc
