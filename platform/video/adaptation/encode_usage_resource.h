/*
 * Declares a reference-counted resource that sits between the encoder and an overuse detector it
 * owns, acting as that detector's observer. Frame events go in, and verdicts come back through the
 * two observer overrides.
 */
#ifndef VIDEO_ADAPTATION_ENCODE_USAGE_RESOURCE_H_
#define VIDEO_ADAPTATION_ENCODE_USAGE_RESOURCE_H_

#include <memory>
#include <optional>

#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_base.h"
#include "video/adaptation/overuse_frame_detector.h"
#include "video/adaptation/video_stream_encoder_resource.h"

namespace webrtc {

// CPU as a resource: encode usage above the high threshold is overuse
// (state 1), below the low one underuse (state 2). Used on the encoder
// queue.
class EncodeUsageResource : public VideoStreamEncoderResource,
                            public OveruseFrameDetectorObserverInterface {
 public:
  static rtc::scoped_refptr<EncodeUsageResource> Create(
      std::unique_ptr<OveruseFrameDetector> detector);

  // Also true after a start with a null queue, when no timer runs.
  bool is_started() const { return started_; }
  void StartCheckForOveruse(TaskQueueBase* queue);
  void StopCheckForOveruse();

  // Call the pair in turn for each frame: the detector holds a single pending interval, which the
  // next start overwrites.
  void OnEncodeStarted(int64_t capture_time_us);
  void OnEncodeCompleted(int64_t capture_time_us, int64_t encode_duration_us);
  void OnInputSizeChanged();
  std::optional<int> EncodeUsagePercent() const { return detector_->EncodeUsagePercent(); }
  // Still owned by this resource.
  OveruseFrameDetector* detector() { return detector_.get(); }

  // OveruseFrameDetectorObserverInterface.
  void AdaptDown() override;
  void AdaptUp() override;

 protected:
  explicit EncodeUsageResource(std::unique_ptr<OveruseFrameDetector> detector);
  ~EncodeUsageResource() override;

 private:
  // Never null: the constructor makes a default detector when given none.
  std::unique_ptr<OveruseFrameDetector> detector_;
  bool started_ = false;
};

}  // namespace webrtc

#endif  // VIDEO_ADAPTATION_ENCODE_USAGE_RESOURCE_H_
