#ifndef CALL_ADAPTATION_VIDEO_STREAM_ADAPTER_H_
#define CALL_ADAPTATION_VIDEO_STREAM_ADAPTER_H_

#include <optional>
#include <vector>

#include "api/adaptation/resource.h"
#include "api/degradation_preference.h"
#include "api/scoped_refptr.h"
#include "call/adaptation/video_adaptation_counters.h"
#include "call/adaptation/video_source_restrictions.h"
#include "call/adaptation/video_stream_input_state.h"

namespace webrtc {

// Told of every change of the restrictions. `usage_state` is the state of
// the resource that caused it (0 when none did).
class VideoSourceRestrictionsListener {
 public:
  virtual ~VideoSourceRestrictionsListener() = default;
  virtual void OnVideoSourceRestrictionsUpdated(VideoSourceRestrictions restrictions,
                                                const VideoAdaptationCounters& counters,
                                                rtc::scoped_refptr<Resource> reason,
                                                int usage_state) = 0;
};

// Told when adaptation closes a simulcast layer instead of scaling below
// the next lower one.
class VideoLayerObserver {
 public:
  virtual ~VideoLayerObserver() = default;
  virtual void OnLayerClosed(int layer_index, int reason) = 0;
};

// One proposed step, valid only for the input and restrictions it was made
// from.
class Adaptation {
 public:
  enum class Status {
    kValid,
    kLimitReached,
    // The source has not yet delivered what the last step asked for.
    kAwaitingPreviousAdaptation,
    kInsufficientInput,
    kAdaptationDisabled,
  };
  static const char* StatusToString(Status status);

  Status status() const { return status_; }
  const VideoStreamInputState& input_state() const { return input_state_; }
  const VideoSourceRestrictions& restrictions() const { return restrictions_; }
  const VideoAdaptationCounters& counters() const { return counters_; }

 private:
  friend class VideoStreamAdapter;
  Adaptation(int validation_id, Status status, VideoStreamInputState input)
      : validation_id_(validation_id), status_(status), input_state_(input) {}
  Adaptation(int validation_id, VideoSourceRestrictions restrictions,
             VideoAdaptationCounters counters, VideoStreamInputState input)
      : validation_id_(validation_id),
        status_(Status::kValid),
        input_state_(input),
        restrictions_(restrictions),
        counters_(counters) {}

  int validation_id_;
  Status status_;
  VideoStreamInputState input_state_;
  VideoSourceRestrictions restrictions_;
  VideoAdaptationCounters counters_;
};

// Turns "adapt up" and "adapt down" into concrete restrictions for the
// degradation preference: maintain-framerate steps the resolution (3/5 of
// the pixels down, 5/3 up), maintain-resolution steps the frame rate (2/3
// down, 3/2 up), balanced trades frame rate first down to what the frame
// size usually runs at and then resolution. Runs on the adaptation queue.
class VideoStreamAdapter {
 public:
  static constexpr int kMinFrameRateFps = 2;

  // The pixel count of the largest standard size (1920x1080, 1280x720,
  // 960x540, 640x360, 480x270, 320x180, else 0) not above `pixels`.
  static int RoundToStandardPixels(int pixels);

  explicit VideoStreamAdapter(VideoStreamInputStateProvider* input_state_provider);
  ~VideoStreamAdapter();

  void AddRestrictionsListener(VideoSourceRestrictionsListener* listener);
  void RemoveRestrictionsListener(VideoSourceRestrictionsListener* listener);

  VideoSourceRestrictions source_restrictions() const { return current_restrictions_; }
  const VideoAdaptationCounters& adaptation_counters() const { return current_counters_; }
  void ClearRestrictions();

  DegradationPreference degradation_preference() const { return degradation_preference_; }
  void SetDegradationPreference(DegradationPreference preference);

  // The system's own adaptation rules replace the stock steps where they
  // apply.
  void SetCustomAdaption(bool enabled) { custom_adaption_ = enabled; }
  bool custom_adaption() const { return custom_adaption_; }
  void SetLayerObserver(VideoLayerObserver* observer) { layer_observer_ = observer; }
  VideoLayerObserver* layer_observer() const { return layer_observer_; }

  Adaptation GetAdaptationUp(int usage_state);
  Adaptation GetAdaptationDown(int usage_state);
  // Applies an adaptation made from the current state (a stale one is
  // ignored) and tells the listeners.
  void ApplyAdaptation(const Adaptation& adaptation, rtc::scoped_refptr<Resource> resource,
                       int usage_state);

 private:
  struct Step {
    Adaptation::Status status = Adaptation::Status::kValid;
    VideoSourceRestrictions restrictions;
    VideoAdaptationCounters counters;
  };
  Step GetAdaptationDownStep(const VideoStreamInputState& input) const;
  Step GetAdaptationUpStep(const VideoStreamInputState& input) const;
  Step DecreaseResolution(const VideoStreamInputState& input) const;
  Step IncreaseResolution(const VideoStreamInputState& input) const;
  Step DecreaseFramerate(const VideoStreamInputState& input, std::optional<int> to_fps) const;
  Step IncreaseFramerate(const VideoStreamInputState& input, std::optional<int> to_fps) const;
  // The system's maintain-resolution steps: frame rate first, and
  // resolution once the rate would fall below what the size needs.
  Step CustomDownStep(const VideoStreamInputState& input) const;
  Step CustomUpStep(const VideoStreamInputState& input) const;
  void BroadcastRestrictions(rtc::scoped_refptr<Resource> resource, int usage_state);

  VideoStreamInputStateProvider* const input_state_provider_;
  DegradationPreference degradation_preference_ = DegradationPreference::DISABLED;
  bool custom_adaption_ = false;
  VideoLayerObserver* layer_observer_ = nullptr;
  VideoSourceRestrictions current_restrictions_;
  VideoAdaptationCounters current_counters_;
  // Pixels of the input when the last resolution step was applied; a new
  // step waits until the source has changed size.
  std::optional<int> awaiting_frame_size_change_from_;
  bool awaiting_increase_ = false;
  int validation_id_ = 0;
  std::vector<VideoSourceRestrictionsListener*> listeners_;
};

}  // namespace webrtc

#endif  // CALL_ADAPTATION_VIDEO_STREAM_ADAPTER_H_
