#include "call/adaptation/video_stream_adapter.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// Frame rate a frame size usually runs at, for the balanced preference.
int BalancedFramerate(int pixels) {
  if (pixels <= 320 * 240) return 7;
  if (pixels <= 480 * 360) return 10;
  if (pixels <= 640 * 480) return 15;
  return 24;
}

}  // namespace

const char* Adaptation::StatusToString(Status status) {
  switch (status) {
    case Status::kValid:
      return "kValid";
    case Status::kLimitReached:
      return "kLimitReached";
    case Status::kAwaitingPreviousAdaptation:
      return "kAwaitingPreviousAdaptation";
    case Status::kInsufficientInput:
      return "kInsufficientInput";
    case Status::kAdaptationDisabled:
      return "kAdaptationDisabled";
  }
  return "unknown";
}

VideoStreamAdapter::VideoStreamAdapter(VideoStreamInputStateProvider* input_state_provider)
    : input_state_provider_(input_state_provider) {}

VideoStreamAdapter::~VideoStreamAdapter() = default;

void VideoStreamAdapter::AddRestrictionsListener(VideoSourceRestrictionsListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void VideoStreamAdapter::RemoveRestrictionsListener(VideoSourceRestrictionsListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void VideoStreamAdapter::ClearRestrictions() {
  current_restrictions_ = VideoSourceRestrictions();
  current_counters_ = VideoAdaptationCounters();
  awaiting_frame_size_change_from_.reset();
  ++validation_id_;
  BroadcastRestrictions(nullptr, 0);
}

void VideoStreamAdapter::SetDegradationPreference(DegradationPreference preference) {
  if (preference == degradation_preference_) return;
  degradation_preference_ = preference;
  // Steps taken under another preference mean nothing under this one.
  ClearRestrictions();
}

Adaptation VideoStreamAdapter::GetAdaptationDown(int /*usage_state*/) {
  const VideoStreamInputState input = input_state_provider_->InputState();
  if (degradation_preference_ == DegradationPreference::DISABLED)
    return Adaptation(validation_id_, Adaptation::Status::kAdaptationDisabled, input);
  if (!input.HasInputFrameSizeAndFramesPerSecond())
    return Adaptation(validation_id_, Adaptation::Status::kInsufficientInput, input);
  Step step = GetAdaptationDownStep(input);
  if (step.status != Adaptation::Status::kValid)
    return Adaptation(validation_id_, step.status, input);
  return Adaptation(validation_id_, step.restrictions, step.counters, input);
}

Adaptation VideoStreamAdapter::GetAdaptationUp(int /*usage_state*/) {
  const VideoStreamInputState input = input_state_provider_->InputState();
  if (degradation_preference_ == DegradationPreference::DISABLED)
    return Adaptation(validation_id_, Adaptation::Status::kAdaptationDisabled, input);
  if (!input.HasInputFrameSizeAndFramesPerSecond())
    return Adaptation(validation_id_, Adaptation::Status::kInsufficientInput, input);
  Step step = GetAdaptationUpStep(input);
  if (step.status != Adaptation::Status::kValid)
    return Adaptation(validation_id_, step.status, input);
  return Adaptation(validation_id_, step.restrictions, step.counters, input);
}

VideoStreamAdapter::Step VideoStreamAdapter::GetAdaptationDownStep(
    const VideoStreamInputState& input) const {
  // The system's own down step for maintain-resolution with the custom
  // flag takes this place; until then the stock rules serve every mode.
  switch (degradation_preference_) {
    case DegradationPreference::MAINTAIN_FRAMERATE:
      return DecreaseResolution(input);
    case DegradationPreference::MAINTAIN_RESOLUTION:
      return DecreaseFramerate(input, std::nullopt);
    case DegradationPreference::BALANCED: {
      const int fps = current_restrictions_.max_frame_rate()
                          ? static_cast<int>(*current_restrictions_.max_frame_rate())
                          : input.frames_per_second;
      const int balanced = BalancedFramerate(*input.frame_size_pixels);
      if (fps > balanced) return DecreaseFramerate(input, balanced);
      return DecreaseResolution(input);
    }
    case DegradationPreference::DISABLED:
      break;
  }
  Step step;
  step.status = Adaptation::Status::kAdaptationDisabled;
  return step;
}

VideoStreamAdapter::Step VideoStreamAdapter::GetAdaptationUpStep(
    const VideoStreamInputState& input) const {
  switch (degradation_preference_) {
    case DegradationPreference::MAINTAIN_FRAMERATE:
      return IncreaseResolution(input);
    case DegradationPreference::MAINTAIN_RESOLUTION:
      return IncreaseFramerate(input, std::nullopt);
    case DegradationPreference::BALANCED: {
      // Undo in the reverse order of balanced's down steps: resolution
      // comes back first, once the frame rate suits the current size.
      const int fps = current_restrictions_.max_frame_rate()
                          ? static_cast<int>(*current_restrictions_.max_frame_rate())
                          : input.frames_per_second;
      if (current_counters_.resolution_adaptations > 0 &&
          (fps >= BalancedFramerate(*input.frame_size_pixels) ||
           current_counters_.fps_adaptations == 0)) {
        return IncreaseResolution(input);
      }
      return IncreaseFramerate(input, std::nullopt);
    }
    case DegradationPreference::DISABLED:
      break;
  }
  Step step;
  step.status = Adaptation::Status::kAdaptationDisabled;
  return step;
}

VideoStreamAdapter::Step VideoStreamAdapter::DecreaseResolution(
    const VideoStreamInputState& input) const {
  Step step;
  const int pixels = *input.frame_size_pixels;
  if (awaiting_frame_size_change_from_ && !awaiting_increase_ &&
      pixels >= *awaiting_frame_size_change_from_) {
    step.status = Adaptation::Status::kAwaitingPreviousAdaptation;
    return step;
  }
  const int target = pixels * 3 / 5;
  if (target < input.min_pixels_per_frame) {
    step.status = Adaptation::Status::kLimitReached;
    return step;
  }
  RTC_LOG(LS_INFO) << "Scaling down resolution, max pixels: " << target;
  step.restrictions = current_restrictions_;
  step.restrictions.set_max_pixels_per_frame(static_cast<size_t>(target));
  step.restrictions.set_target_pixels_per_frame(std::nullopt);
  step.counters = current_counters_;
  ++step.counters.resolution_adaptations;
  return step;
}

VideoStreamAdapter::Step VideoStreamAdapter::IncreaseResolution(
    const VideoStreamInputState& input) const {
  Step step;
  if (current_counters_.resolution_adaptations == 0) {
    step.status = Adaptation::Status::kLimitReached;
    return step;
  }
  const int pixels = *input.frame_size_pixels;
  if (awaiting_frame_size_change_from_ && awaiting_increase_ &&
      pixels <= *awaiting_frame_size_change_from_) {
    step.status = Adaptation::Status::kAwaitingPreviousAdaptation;
    return step;
  }
  step.restrictions = current_restrictions_;
  step.counters = current_counters_;
  if (--step.counters.resolution_adaptations == 0) {
    RTC_LOG(LS_INFO) << "Removing resolution down-scaling setting.";
    step.restrictions.set_max_pixels_per_frame(std::nullopt);
    step.restrictions.set_target_pixels_per_frame(std::nullopt);
  } else {
    const int target = pixels * 5 / 3;
    RTC_LOG(LS_INFO) << "Scaling up resolution, max pixels: " << target * 12 / 5;
    step.restrictions.set_max_pixels_per_frame(static_cast<size_t>(target) * 12 / 5);
    step.restrictions.set_target_pixels_per_frame(static_cast<size_t>(target));
  }
  return step;
}

VideoStreamAdapter::Step VideoStreamAdapter::DecreaseFramerate(const VideoStreamInputState& input,
                                                               std::optional<int> to_fps) const {
  Step step;
  const int fps = current_restrictions_.max_frame_rate()
                      ? static_cast<int>(*current_restrictions_.max_frame_rate())
                      : input.frames_per_second;
  const int target = std::max(kMinFrameRateFps, to_fps.value_or(fps * 2 / 3));
  if (fps <= kMinFrameRateFps || target >= fps) {
    step.status = Adaptation::Status::kLimitReached;
    return step;
  }
  RTC_LOG(LS_INFO) << "Scaling down framerate: " << target;
  step.restrictions = current_restrictions_;
  step.restrictions.set_max_frame_rate(target);
  step.counters = current_counters_;
  ++step.counters.fps_adaptations;
  return step;
}

VideoStreamAdapter::Step VideoStreamAdapter::IncreaseFramerate(const VideoStreamInputState& input,
                                                               std::optional<int> to_fps) const {
  Step step;
  if (current_counters_.fps_adaptations == 0) {
    step.status = Adaptation::Status::kLimitReached;
    return step;
  }
  step.restrictions = current_restrictions_;
  step.counters = current_counters_;
  if (--step.counters.fps_adaptations == 0) {
    RTC_LOG(LS_INFO) << "Removing framerate down-scaling setting.";
    step.restrictions.set_max_frame_rate(std::nullopt);
  } else {
    const int fps = current_restrictions_.max_frame_rate()
                        ? static_cast<int>(*current_restrictions_.max_frame_rate())
                        : input.frames_per_second;
    const int target = to_fps.value_or(fps * 3 / 2);
    RTC_LOG(LS_INFO) << "Scaling up framerate: " << target;
    step.restrictions.set_max_frame_rate(target);
  }
  return step;
}

void VideoStreamAdapter::ApplyAdaptation(const Adaptation& adaptation,
                                         rtc::scoped_refptr<Resource> resource, int usage_state) {
  if (adaptation.status() != Adaptation::Status::kValid) return;
  if (adaptation.validation_id_ != validation_id_) {
    RTC_LOG(LS_WARNING) << "Ignoring an adaptation made from an outdated state.";
    return;
  }
  const VideoSourceRestrictions& next = adaptation.restrictions();
  if (next.max_pixels_per_frame() != current_restrictions_.max_pixels_per_frame() ||
      next.target_pixels_per_frame() != current_restrictions_.target_pixels_per_frame()) {
    awaiting_increase_ =
        adaptation.counters().resolution_adaptations < current_counters_.resolution_adaptations;
    awaiting_frame_size_change_from_ = adaptation.input_state().frame_size_pixels;
    // Once unrestricted there is nothing further to wait for.
    if (adaptation.counters().resolution_adaptations == 0) awaiting_frame_size_change_from_.reset();
  }
  current_restrictions_ = next;
  current_counters_ = adaptation.counters();
  ++validation_id_;
  BroadcastRestrictions(std::move(resource), usage_state);
}

void VideoStreamAdapter::BroadcastRestrictions(rtc::scoped_refptr<Resource> resource,
                                               int usage_state) {
  for (VideoSourceRestrictionsListener* listener : listeners_)
    listener->OnVideoSourceRestrictionsUpdated(current_restrictions_, current_counters_, resource,
                                               usage_state);
}

}  // namespace webrtc
