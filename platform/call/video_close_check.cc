#include "call/video_close_check.h"

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {

bool VideoCloseCheck::Check(int64_t bitrate_bps, int64_t pixels, bool closing_allowed) {
  MutexLock lock(&mutex_);
  // A larger picture can still be scaled down before video must go.
  if (pixels > kMaxOpenPixels || pixels == -1)
    return false;
  const int64_t now_ms = rtc::TimeMillis();
  if (ring_.size() >= kCapacity) {
    sum_bps_ -= ring_.front().bitrate_bps;
    ring_.pop_front();
  }
  ring_.push_back({bitrate_bps, now_ms});
  sum_bps_ += bitrate_bps;
  if (now_ms - ring_.front().time_ms > kWindowMs) {
    sum_bps_ -= ring_.front().bitrate_bps;
    ring_.pop_front();
  }
  if (ring_.empty() || !closing_allowed) {
    closed_ = false;
    return false;
  }
  const int64_t average = sum_bps_ / static_cast<int64_t>(ring_.size());
  if (!closed_) {
    if (average < kCloseBelowBps) {
      closed_ = true;
      RTC_LOG(LS_INFO) << "[adaption] bitrate is low 50k, close video,avg_bitrate:" << average
                       << ",vector_size:" << ring_.size() << ",head ts:" << ring_.back().time_ms
                       << ",tail ts:" << ring_.front().time_ms
                       << ",head bitrate:" << ring_.back().bitrate_bps
                       << ",tail bitrate:" << ring_.front().bitrate_bps;
    }
  } else if (average >= kReopenAtBps) {
    closed_ = false;
  }
  return closed_;
}

bool VideoCloseCheck::closed() const {
  MutexLock lock(&mutex_);
  return closed_;
}

size_t VideoCloseCheck::samples() const {
  MutexLock lock(&mutex_);
  return ring_.size();
}

}  // namespace webrtc
