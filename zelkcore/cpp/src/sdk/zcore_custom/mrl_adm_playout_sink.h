#ifndef SDK_ZCORE_CUSTOM_MRL_ADM_PLAYOUT_SINK_H_
#define SDK_ZCORE_CUSTOM_MRL_ADM_PLAYOUT_SINK_H_

#include <cstddef>
#include <cstdint>

#include "modules/audio_device/src/audio_node_interfaces.h"
#include "rtc_base/synchronization/mutex.h"

namespace zelk {

// Whoever wants the audio the custom device plays.
class AdmPlayoutObserver {
 public:
  virtual void OnPlayoutData(const void* data, size_t size_bytes, uint32_t sample_rate,
                             size_t channels, int64_t time_ms) = 0;

 protected:
  virtual ~AdmPlayoutObserver() = default;
};

// Forwards each played block to its observer with the time it was played.
class MrlAdmPlayoutSink : public NodeOutPlaySink {
 public:
  // Not owned; null clears.
  void SetObserver(AdmPlayoutObserver* observer);
  void OnPlayoutData(const void* data, size_t size_bytes, size_t channels,
                     uint32_t sample_rate) override;

 private:
  webrtc::Mutex mutex_;
  AdmPlayoutObserver* observer_ = nullptr;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CUSTOM_MRL_ADM_PLAYOUT_SINK_H_
