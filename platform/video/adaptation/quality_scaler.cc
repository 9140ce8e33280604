/*
 * Keeps two sliding windows, one of QP values and one of encoded-or-dropped marks, and turns their
 * averages into high or low calls on the handler. Frame reports just append to the windows;
 * CheckQp does the judging, either from the delayed task that ScheduleCheck keeps re-posting or by
 * a direct call. A shared alive flag lets a pending task outlive the object.
 */
#include "video/adaptation/quality_scaler.h"

#include <numeric>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// Divides by the size, so callers must rule out an empty deque first. The result is truncated: 20
// samples summing to 749 give 37, not 37.45, which is not above a high threshold of 37.
int Average(const std::deque<int>& v) {
  return static_cast<int>(std::accumulate(v.begin(), v.end(), int64_t{0}) /
                          static_cast<int64_t>(v.size()));
}

}  // namespace

QualityScaler::QualityScaler(QualityScalerQpUsageHandlerInterface* handler,
                             VideoEncoder::QpThresholds thresholds, TaskQueueBase* queue,
                             int64_t sampling_period_ms)
    : handler_(handler),
      thresholds_(thresholds),
      queue_(queue),
      sampling_period_ms_(sampling_period_ms),
      alive_(std::make_shared<bool>(true)) {
  RTC_LOG(LS_INFO) << "QP thresholds: low: " << thresholds_.low << ", high: " << thresholds_.high;
  ScheduleCheck(sampling_period_ms_);
}

QualityScaler::~QualityScaler() { *alive_ = false; }

void QualityScaler::ScheduleCheck(int64_t delay_ms) {
  if (!queue_) return;
  // The task holds its own reference to the flag, so it can still read it after the destructor has
  // set it to false; no member may be touched before that test.
  std::shared_ptr<bool> alive = alive_;
  queue_->PostDelayedTask(
      ToQueuedTask([this, alive] {
        if (!*alive) return;
        CheckQp();
        // The handler may have destroyed us.
        if (!*alive) return;
        ScheduleCheck(last_report_was_high_ ? sampling_period_ms_ / 2 : sampling_period_ms_);
      }),
      static_cast<uint32_t>(delay_ms));
}

void QualityScaler::ReportFrame(bool dropped) {
  // Stored as 0 or 100 so that the plain average is a percentage: 36 drops in 60 frames give 60,
  // which just meets the threshold.
  drop_samples_.push_back(dropped ? 100 : 0);
  if (drop_samples_.size() > kMaxSamples) drop_samples_.pop_front();
}

void QualityScaler::ReportQp(int qp) {
  // A frame of unknown QP was still encoded, so it lowers the drop share.
  ReportFrame(false);
  if (qp < 0) return;  // the encoder does not know it
  qp_samples_.push_back(qp);
  if (qp_samples_.size() > kMaxSamples) qp_samples_.pop_front();
}

void QualityScaler::ReportDroppedFrameByMediaOpt() { ReportFrame(true); }

void QualityScaler::ReportDroppedFrameByEncoder() { ReportFrame(true); }

void QualityScaler::SetQpThresholds(VideoEncoder::QpThresholds thresholds) {
  thresholds_ = thresholds;
}

void QualityScaler::ClearSamples() {
  qp_samples_.clear();
  drop_samples_.clear();
}

std::optional<int> QualityScaler::AverageQp() const {
  if (qp_samples_.empty()) return std::nullopt;
  return Average(qp_samples_);
}

void QualityScaler::CheckQp() {
  last_report_was_high_ = false;
  // Many dropped frames mean the rate is too low for this size whatever
  // the QP of the frames that made it.
  if (drop_samples_.size() >= static_cast<size_t>(kMinFramesNeededToScale) &&
      Average(drop_samples_) >= kFrameDropPercentThreshold) {
    RTC_LOG(LS_INFO) << "Reporting high QP, framedrop percent " << Average(drop_samples_);
    // Samples and flag are settled before the handler call, because the handler may destroy this
    // object; no member may be used after it.
    ClearSamples();
    last_report_was_high_ = true;
    handler_->OnReportQpUsageHigh();
    return;
  }
  if (qp_samples_.size() < static_cast<size_t>(kMinFramesNeededToScale)) return;
  const int avg = Average(qp_samples_);
  RTC_LOG(LS_INFO) << "[QOE][ADAPTION][QP] Checking average QP " << avg << " (" << thresholds_.low << ", "
                   << thresholds_.high << ").";
  if (avg > thresholds_.high) {
    ClearSamples();
    last_report_was_high_ = true;
    handler_->OnReportQpUsageHigh();
  } else if (avg <= thresholds_.low) {
    ClearSamples();
    handler_->OnReportQpUsageLow();
  }
}

}  // namespace webrtc
