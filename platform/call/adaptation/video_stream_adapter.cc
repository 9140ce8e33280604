/*
 * Turns a request to go one step down or up into a proposal and, in a separate call, into the
 * current restrictions. GetAdaptationDown and GetAdaptationUp read the input once and let the
 * degradation preference pick a step method, which fills a Step without changing the adapter.
 * ApplyAdaptation then stores the result and tells the listeners. validation_id_ ties the two
 * halves together: applying or clearing raises it, so a proposal made earlier is dropped. The
 * counters record how many steps there are to undo.
 */
#include "call/adaptation/video_stream_adapter.h"

#include <algorithm>
#include <limits>
#include <string>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// Frame rates by frame size for the system's maintain-resolution steps,
// largest size first: a size is scaled up only above its upgrade rate and
// kept only down to its minimum rate.
struct FramerateRow {
  int width;
  int height;
  int nominal_fps;  // not used by the steps
  int upgrade_fps;
  int min_fps;
};
// The order matters, since RowFor takes the first row that fits. A frame of 480000 pixels is below
// 960x540 (518400) and so uses the 640x360 row. Below 320x180 (57600) no row fits, and the table
// then has no say in the step.
constexpr FramerateRow kFramerateTable[] = {
    {1920, 1080, 30, 30, 15}, {1280, 720, 30, 15, 15}, {960, 540, 30, 15, 10},
    {640, 360, 25, 10, 5},    {480, 270, 20, 5, 3},    {320, 180, 15, 3, 2},
};

// The closing 0x0 entry matches whatever is left, so a count below 57600 rounds to 0.
constexpr int kStandardSizes[][2] = {{1920, 1080}, {1280, 720}, {960, 540}, {640, 360},
                                     {480, 270},   {320, 180},  {0, 0}};

// Stands for no frame rate cap inside the custom steps. It has to be kept out of arithmetic, which
// would overflow, and is turned into an unset limit before it reaches the restrictions.
constexpr int kUnlimited = std::numeric_limits<int>::max();

std::string FpsText(int fps) { return fps == kUnlimited ? "unlimited" : std::to_string(fps); }

// The first row (from the largest) whose size fits in `pixels`, logging
// each row looked at; null when none fits.
const FramerateRow* RowFor(const char* what, int pixels) {
  for (size_t i = 0; i < std::size(kFramerateTable); ++i) {
    const FramerateRow& row = kFramerateTable[i];
    // The string comparison only picks which column is logged; the row returned does not depend on
    // it.
    RTC_LOG(LS_INFO) << "[adaption] " << what << " for i:" << i << "width:" << row.width
                     << ",height:" << row.height << ","
                     << (std::string(what) == "FpsIsAchieveUpgradeResolution" ? "upgrade_fps:"
                                                                              : "min_fps:")
                     << (std::string(what) == "FpsIsAchieveUpgradeResolution" ? row.upgrade_fps
                                                                              : row.min_fps);
    if (row.width * row.height <= pixels) return &row;
  }
  return nullptr;
}

// Whether lowering the rate to `*fps` at this size would go below the
// size's minimum; then `*fps` becomes that minimum.
bool FpsIsAchieveDowngradeResolution(int pixels, int* fps) {
  RTC_LOG(LS_INFO) << "[adaption] FpsIsAchieveDowngradeResolution input_pixel_count:" << pixels
                   << ",requested_framerate:" << *fps;
  const FramerateRow* row = RowFor("FpsIsAchieveDowngradeResolution", pixels);
  // A rate equal to the minimum is still allowed. At 1280x720 the minimum is 15: a request for 20
  // returns false and stays 20, while 13 returns true and becomes 15.
  if (row == nullptr || *fps >= row->min_fps) return false;
  *fps = row->min_fps;
  return true;
}

// Whether raising the rate to `*fps` goes above what this size is kept at;
// then `*fps` becomes that rate (unless unlimited).
bool FpsIsAchieveUpgradeResolution(int pixels, int* fps) {
  RTC_LOG(LS_INFO) << "[adaption] FpsIsAchieveUpgradeResolution input_pixel_count:" << pixels
                   << ",requested_framerate:" << FpsText(*fps);
  const FramerateRow* row = RowFor("FpsIsAchieveUpgradeResolution", pixels);
  // The rate must be strictly above the row's. At 960x540 a request for 22 returns true and
  // becomes 15, while 15 itself returns false. An unlimited request passes in any row and stays
  // unlimited.
  if (row == nullptr || *fps <= row->upgrade_fps) return false;
  if (*fps != kUnlimited) *fps = row->upgrade_fps;
  return true;
}

// Frame rate a frame size usually runs at, for the balanced preference.
int BalancedFramerate(int pixels) {
  if (pixels <= 320 * 240) return 7;
  if (pixels <= 480 * 360) return 10;
  if (pixels <= 640 * 480) return 15;
  return 24;
}

}  // namespace

// For example, 1000000 gives 921600 (1280x720), and 921600 gives itself.
int VideoStreamAdapter::RoundToStandardPixels(int pixels) {
  for (const auto& size : kStandardSizes) {
    if (size[0] * size[1] <= pixels) return size[0] * size[1];
  }
  return 0;
}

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

// The provider is not owned and is read on each request for a step, so it must outlive those
// calls.
VideoStreamAdapter::VideoStreamAdapter(VideoStreamInputStateProvider* input_state_provider)
    : input_state_provider_(input_state_provider) {}

VideoStreamAdapter::~VideoStreamAdapter() = default;

void VideoStreamAdapter::AddRestrictionsListener(VideoSourceRestrictionsListener* listener) {
  // Adding a listener twice keeps one entry, so it is told once per change.
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void VideoStreamAdapter::RemoveRestrictionsListener(VideoSourceRestrictionsListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Drops all steps and any wait for a new frame size. Raising the id makes proposals still held by
// callers stale, and the broadcast goes out even if nothing was restricted, with a null resource
// and state 0.
void VideoStreamAdapter::ClearRestrictions() {
  current_restrictions_ = VideoSourceRestrictions();
  current_counters_ = VideoAdaptationCounters();
  awaiting_frame_size_change_from_.reset();
  ++validation_id_;
  BroadcastRestrictions(nullptr, 0);
}

void VideoStreamAdapter::SetDegradationPreference(DegradationPreference preference) {
  // Setting the same preference again must keep the steps already taken.
  if (preference == degradation_preference_) return;
  degradation_preference_ = preference;
  // Steps taken under another preference mean nothing under this one.
  ClearRestrictions();
}

Adaptation VideoStreamAdapter::GetAdaptationDown(int /*usage_state*/) {
  const VideoStreamInputState input = input_state_provider_->InputState();
  if (degradation_preference_ == DegradationPreference::DISABLED)
    return Adaptation(validation_id_, Adaptation::Status::kAdaptationDisabled, input);
  // The step methods dereference frame_size_pixels without testing it, so this check has to come
  // before them.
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
  // The custom rules cover maintain-resolution alone; with any other preference the stock steps
  // run even when the rules are enabled.
  if (custom_adaption_ && degradation_preference_ == DegradationPreference::MAINTAIN_RESOLUTION)
    return CustomDownStep(input);
  switch (degradation_preference_) {
    case DegradationPreference::MAINTAIN_FRAMERATE:
      return DecreaseResolution(input);
    case DegradationPreference::MAINTAIN_RESOLUTION:
      return DecreaseFramerate(input, std::nullopt);
    case DegradationPreference::BALANCED: {
      const int fps = current_restrictions_.max_frame_rate()
                          ? static_cast<int>(*current_restrictions_.max_frame_rate())
                          : input.frames_per_second;
      // At 921600 pixels and 30 fps the balanced rate is 24, so the first step caps the rate at
      // 24. The next finds 24 not above 24 and cuts the size to 552960 instead. The rate is cut
      // again only when the frame is small enough for a lower balanced rate.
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
  if (custom_adaption_ && degradation_preference_ == DegradationPreference::MAINTAIN_RESOLUTION)
    return CustomUpStep(input);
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
      // With no frame rate step to undo, a source that is slow by itself must not block the
      // resolution from coming back. With no step of either kind left, the call below reports
      // kLimitReached.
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
  // After a step down, wait until the input is smaller than it was then. Otherwise a second
  // request at 921600 pixels would propose the same 552960 again and count two steps for one
  // reduction.
  if (awaiting_frame_size_change_from_ && !awaiting_increase_ &&
      pixels >= *awaiting_frame_size_change_from_) {
    step.status = Adaptation::Status::kAwaitingPreviousAdaptation;
    return step;
  }
  // Leaves 3/5 of the measured size, not of the current cap: 921600 becomes 552960. A target equal
  // to the minimum is still accepted.
  const int target = pixels * 3 / 5;
  if (target < input.min_pixels_per_frame) {
    step.status = Adaptation::Status::kLimitReached;
    return step;
  }
  RTC_LOG(LS_INFO) << "Scaling down resolution, max pixels: " << target;
  step.restrictions = current_restrictions_;
  step.restrictions.set_max_pixels_per_frame(static_cast<size_t>(target));
  // A target left by an earlier step up could lie above the new maximum.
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
  // The mirror of the wait in DecreaseResolution: after a step up, the input must have grown
  // before the next one.
  if (awaiting_frame_size_change_from_ && awaiting_increase_ &&
      pixels <= *awaiting_frame_size_change_from_) {
    step.status = Adaptation::Status::kAwaitingPreviousAdaptation;
    return step;
  }
  step.restrictions = current_restrictions_;
  step.counters = current_counters_;
  // Undoing the last step removes the limits altogether instead of computing a size, so no cap
  // remains from rounding or from a source that has changed meanwhile.
  if (--step.counters.resolution_adaptations == 0) {
    RTC_LOG(LS_INFO) << "Removing resolution down-scaling setting.";
    step.restrictions.set_max_pixels_per_frame(std::nullopt);
    step.restrictions.set_target_pixels_per_frame(std::nullopt);
  } else {
    // From 331776 pixels the target is 552960 and the maximum 1327104. The maximum is looser so
    // that a source which cannot hit the target exactly may deliver a somewhat larger frame.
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
  // An existing cap counts before the measured rate, so steps follow on from each other even if
  // the source has not slowed down yet.
  const int fps = current_restrictions_.max_frame_rate()
                      ? static_cast<int>(*current_restrictions_.max_frame_rate())
                      : input.frames_per_second;
  // Without to_fps, 30 goes through 20, 13, 8, 5 and 3 to 2, where the floor stops it. A to_fps at
  // or above the current rate is refused below, since it would take nothing away.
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
  // Steps up do not retrace the steps down: from 13 the cap goes to 19, not 20. Lifting the cap
  // with the last step keeps such rounding from leaving a limit behind.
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

// Starts from the measured rate, not the cap. At 1280x720 and 30 fps, 20 is above the minimum of
// 15, so only the rate drops. At 20 fps, 13 would be too low, so the size goes to 552960 and the
// rate to 15 in one step.
VideoStreamAdapter::Step VideoStreamAdapter::CustomDownStep(
    const VideoStreamInputState& input) const {
  Step step;
  const int pixels = *input.frame_size_pixels;
  const int current_fps = current_restrictions_.max_frame_rate()
                              ? static_cast<int>(*current_restrictions_.max_frame_rate())
                              : kUnlimited;
  int fps = input.frames_per_second * 2 / 3;
  if (FpsIsAchieveDowngradeResolution(pixels, &fps)) {
    const int target = pixels * 3 / 5;
    // This method does not use the wait for a new frame size. A repeated request is caught by the
    // cap instead: with the input still at 921600, the target 552960 is not below the cap of
    // 552960. The minimum is checked against the single active stream when its size is known,
    // otherwise against the whole frame.
    const int single = input.single_active_stream_pixels.value_or(pixels);
    if ((current_restrictions_.max_pixels_per_frame() &&
         static_cast<size_t>(target) >= *current_restrictions_.max_pixels_per_frame()) ||
        single * 3 / 5 < input.min_pixels_per_frame) {
      step.status = Adaptation::Status::kLimitReached;
      return step;
    }
    RTC_LOG(LS_INFO) << "[lf test] Scaling down resolution, max pixels: " << target
                     << ",fps:" << fps;
    step.restrictions = current_restrictions_;
    step.restrictions.set_max_pixels_per_frame(static_cast<size_t>(target));
    step.restrictions.set_target_pixels_per_frame(std::nullopt);
    step.restrictions.set_max_frame_rate(fps);
    step.counters = current_counters_;
    ++step.counters.resolution_adaptations;
    // Counts a frame rate step too, but only if the cap really drops. With no cap before, setting
    // 15 counts; with a cap already at 15 the resolution step alone is counted.
    if (std::max(fps, kMinFrameRateFps) < current_fps) ++step.counters.fps_adaptations;
    return step;
  }
  // For sizes below the table no minimum applies, so this floor is what keeps the rate from
  // falling to 1 or 0.
  fps = std::max(fps, kMinFrameRateFps);
  // Already at that rate: nothing further to take away.
  if (fps >= current_fps || fps >= input.frames_per_second) {
    step.status = Adaptation::Status::kLimitReached;
    return step;
  }
  RTC_LOG(LS_INFO) << "[lf test] Scaling down framerate: " << fps;
  step.restrictions = current_restrictions_;
  step.restrictions.set_max_frame_rate(fps);
  step.counters = current_counters_;
  ++step.counters.fps_adaptations;
  return step;
}

// Suppose the input is 552960 pixels, the cap 15 fps and the counters are one resolution and two
// frame rate steps. The rate asked for is 22, above the 15 of the 960x540 row, so the pixel limit
// goes and the rate stays at 15. Later steps raise it to 22 and then lift the cap.
VideoStreamAdapter::Step VideoStreamAdapter::CustomUpStep(const VideoStreamInputState& input) const {
  Step step;
  const int pixels = *input.frame_size_pixels;
  const int current_fps = current_restrictions_.max_frame_rate()
                              ? static_cast<int>(*current_restrictions_.max_frame_rate())
                              : kUnlimited;
  // Unlimited is passed on as it is, because multiplying it by 3 would overflow.
  int fps = current_fps == kUnlimited ? kUnlimited : current_fps * 3 / 2;
  if (current_counters_.resolution_adaptations > 0 &&
      FpsIsAchieveUpgradeResolution(pixels, &fps)) {
    // Left unset when the last resolution step is undone, which means no pixel limit at all.
    std::optional<int> target;
    if (current_counters_.resolution_adaptations == 1) {
      RTC_LOG(LS_INFO) << "[adaption] Removing resolution down-scaling setting.";
    } else {
      target = pixels * 5 / 3;
    }
    // Refuses a repeat while the source has not grown yet. At 331776 pixels the first step set the
    // maximum to 1327104, and a second one at that size would only ask for the same value.
    if (target && current_restrictions_.max_pixels_per_frame() &&
        *current_restrictions_.max_pixels_per_frame() >= static_cast<size_t>(*target) * 12 / 5) {
      step.status = Adaptation::Status::kLimitReached;
      return step;
    }
    RTC_LOG(LS_INFO) << "[adaption] Scaling up resolution, max pixels: "
                     << (target ? std::to_string(static_cast<int64_t>(*target) * 12 / 5)
                                : std::string("unlimited"));
    // This step up also undoes the last frame rate step, so the cap is lifted to match a counter
    // of zero.
    if (current_counters_.fps_adaptations == 1) {
      RTC_LOG(LS_INFO) << "[adaption]Removing framerate down-scaling setting.";
      fps = kUnlimited;
    }
    RTC_LOG(LS_INFO) << "[adaption] Scaling up framerate: " << FpsText(fps);
    step.restrictions = current_restrictions_;
    step.restrictions.set_max_pixels_per_frame(
        target ? std::optional<size_t>(static_cast<size_t>(*target) * 12 / 5) : std::nullopt);
    step.restrictions.set_target_pixels_per_frame(
        target ? std::optional<size_t>(static_cast<size_t>(*target)) : std::nullopt);
    step.restrictions.set_max_frame_rate(fps == kUnlimited ? std::nullopt
                                                           : std::optional<double>(fps));
    step.counters = current_counters_;
    --step.counters.resolution_adaptations;
    // The frame rate counter goes down only if the cap rises or disappears. If the rate was merely
    // held at the row's value, that step is still there to be undone later.
    if (fps > current_fps || (fps == kUnlimited && current_fps != kUnlimited))
      step.counters.fps_adaptations = std::max(0, step.counters.fps_adaptations - 1);
    return step;
  }
  // Reached when no resolution step is left or the rate is still too low for a larger size. If
  // there is no frame rate step either, the result is kLimitReached.
  return IncreaseFramerate(input, std::nullopt);
}

void VideoStreamAdapter::ApplyAdaptation(const Adaptation& adaptation,
                                         rtc::scoped_refptr<Resource> resource, int usage_state) {
  if (adaptation.status() != Adaptation::Status::kValid) return;
  // Of two proposals made from the same state only the first applied takes effect, because
  // applying it raises the id. Without this check the second would overwrite the first one's
  // restrictions and counters.
  if (adaptation.validation_id_ != validation_id_) {
    RTC_LOG(LS_WARNING) << "Ignoring an adaptation made from an outdated state.";
    return;
  }
  const VideoSourceRestrictions& next = adaptation.restrictions();
  // Only a change of the pixel limits starts a wait; a pure frame rate step leaves an earlier wait
  // as it was.
  if (next.max_pixels_per_frame() != current_restrictions_.max_pixels_per_frame() ||
      next.target_pixels_per_frame() != current_restrictions_.target_pixels_per_frame()) {
    // Compares with the counters from before this step, so it has to run before current_counters_
    // is overwritten below.
    awaiting_increase_ =
        adaptation.counters().resolution_adaptations < current_counters_.resolution_adaptations;
    // Uses the size the proposal was computed from, not a fresh reading, since the source may have
    // changed in between.
    awaiting_frame_size_change_from_ = adaptation.input_state().frame_size_pixels;
    // Once unrestricted there is nothing further to wait for.
    if (adaptation.counters().resolution_adaptations == 0) awaiting_frame_size_change_from_.reset();
  }
  current_restrictions_ = next;
  current_counters_ = adaptation.counters();
  // The state and the id are updated before the broadcast, so a listener that asks the adapter
  // from its callback sees the new step.
  ++validation_id_;
  BroadcastRestrictions(std::move(resource), usage_state);
}

// Calls the listeners in the order they were added. A callback must not add or remove listeners,
// as that would change the vector while this loop walks it.
void VideoStreamAdapter::BroadcastRestrictions(rtc::scoped_refptr<Resource> resource,
                                               int usage_state) {
  for (VideoSourceRestrictionsListener* listener : listeners_)
    listener->OnVideoSourceRestrictionsUpdated(current_restrictions_, current_counters_, resource,
                                               usage_state);
}

}  // namespace webrtc
