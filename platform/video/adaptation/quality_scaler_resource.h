#ifndef VIDEO_ADAPTATION_QUALITY_SCALER_RESOURCE_H_
#define VIDEO_ADAPTATION_QUALITY_SCALER_RESOURCE_H_

#include <memory>

#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_base.h"
#include "api/video/encoded_image.h"
#include "api/video_codecs/video_encoder.h"
#include "video/adaptation/quality_scaler.h"
#include "video/adaptation/video_stream_encoder_resource.h"

namespace webrtc {

// Encoded quality as a resource: high QP is overuse (state 1), low QP
// underuse (state 2). Used on the encoder queue.
class QualityScalerResource : public VideoStreamEncoderResource,
                              public QualityScalerQpUsageHandlerInterface {
 public:
  static rtc::scoped_refptr<QualityScalerResource> Create();

  bool is_started() const { return quality_scaler_ != nullptr; }
  // `queue` runs the periodic checks (null: only CheckQp by hand).
  void StartCheckForOveruse(VideoEncoder::QpThresholds thresholds, TaskQueueBase* queue);
  void StopCheckForOveruse();
  void SetQpThresholds(VideoEncoder::QpThresholds thresholds);
  void ClearSamples();

  void OnEncodeCompleted(const EncodedImage& encoded_image);
  void OnFrameDropped(EncodedImageCallback::DropReason reason);

  // Reports of the two states beyond plain over- and underuse.
  void ReportOveruseUseHardware();
  void ReportUnderuseReported();

  QualityScaler* quality_scaler() { return quality_scaler_.get(); }

  // QualityScalerQpUsageHandlerInterface.
  void OnReportQpUsageHigh() override;
  void OnReportQpUsageLow() override;

 protected:
  QualityScalerResource();
  ~QualityScalerResource() override;

 private:
  std::unique_ptr<QualityScaler> quality_scaler_;
};

}  // namespace webrtc

#endif  // VIDEO_ADAPTATION_QUALITY_SCALER_RESOURCE_H_
