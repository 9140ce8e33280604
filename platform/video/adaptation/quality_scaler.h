#ifndef VIDEO_ADAPTATION_QUALITY_SCALER_H_
#define VIDEO_ADAPTATION_QUALITY_SCALER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "api/task_queue/task_queue_base.h"
#include "api/video_codecs/video_encoder.h"

namespace webrtc {

class QualityScalerQpUsageHandlerInterface {
 public:
  virtual ~QualityScalerQpUsageHandlerInterface() = default;
  // The encoder spends too many bits per pixel to keep the picture sharp:
  // fewer pixels would look better.
  virtual void OnReportQpUsageHigh() = 0;
  // Quality to spare: more pixels can be afforded.
  virtual void OnReportQpUsageLow() = 0;
};

// Watches the QP of encoded frames against the encoder's thresholds and
// the share of frames the encoder or rate control dropped. Every sampling
// period it reports high or low QP (then forgets its samples, so each
// report rests on fresh frames) or nothing. After a high report it looks
// again sooner, since the picture is still bad. Made, used and destroyed
// on one task queue; with no queue it only checks when told to.
class QualityScaler {
 public:
  static constexpr int64_t kSamplingPeriodMs = 2000;
  static constexpr int kMinFramesNeededToScale = 20;
  static constexpr size_t kMaxSamples = 60;
  static constexpr int kFrameDropPercentThreshold = 60;

  QualityScaler(QualityScalerQpUsageHandlerInterface* handler,
                VideoEncoder::QpThresholds thresholds, TaskQueueBase* queue,
                int64_t sampling_period_ms = kSamplingPeriodMs);
  ~QualityScaler();
  QualityScaler(const QualityScaler&) = delete;
  QualityScaler& operator=(const QualityScaler&) = delete;

  void ReportQp(int qp);
  void ReportDroppedFrameByMediaOpt();
  void ReportDroppedFrameByEncoder();
  void SetQpThresholds(VideoEncoder::QpThresholds thresholds);
  const VideoEncoder::QpThresholds& thresholds() const { return thresholds_; }
  void ClearSamples();
  // Runs one check now; normally the timer does.
  void CheckQp();

  std::optional<int> AverageQp() const;
  size_t qp_samples() const { return qp_samples_.size(); }

 private:
  void ScheduleCheck(int64_t delay_ms);
  void ReportFrame(bool dropped);

  QualityScalerQpUsageHandlerInterface* const handler_;
  VideoEncoder::QpThresholds thresholds_;
  TaskQueueBase* const queue_;
  const int64_t sampling_period_ms_;
  std::shared_ptr<bool> alive_;
  std::deque<int> qp_samples_;
  // 100 for a dropped frame, 0 for an encoded one.
  std::deque<int> drop_samples_;
  bool last_report_was_high_ = false;
};

}  // namespace webrtc

#endif  // VIDEO_ADAPTATION_QUALITY_SCALER_H_
