#include "sdk/zcore_custom/mrl_adm_playout_sink.h"

#include "rtc_base/time_utils.h"

namespace zelk {

void MrlAdmPlayoutSink::SetObserver(AdmPlayoutObserver* observer) {
  webrtc::MutexLock lock(&mutex_);
  observer_ = observer;
}

void MrlAdmPlayoutSink::OnPlayoutData(const void* data, size_t size_bytes, size_t channels,
                                      uint32_t sample_rate) {
  webrtc::MutexLock lock(&mutex_);
  // The device gives channels before the rate; the observer takes the rate
  // first.
  if (observer_) observer_->OnPlayoutData(data, size_bytes, sample_rate, channels, rtc::TimeMillis());
}

}  // namespace zelk
