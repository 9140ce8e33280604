#ifndef SDK_SDK_BASE_ZELKCORE_AUDIO_FRAME_CALLBACK_H_
#define SDK_SDK_BASE_ZELKCORE_AUDIO_FRAME_CALLBACK_H_

#include <cstdint>

namespace zelk {

// One block of interleaved signed 16-bit samples as the application sees it.
struct ZELKCoreAudioFrame {
  uint8_t* data = nullptr;  // valid only during the call that hands it over
  uint32_t length = 0;      // bytes: channels x samples per channel x 2
  uint32_t sample_rate = 0;
  uint32_t channels = 0;
  int64_t timestamp = 0;    // ms of the monotonic clock when it was filled
};

// The application's view of the local audio path. The engine calls the
// first two on the audio-processing thread for each captured 10 ms block:
// the microphone as captured, then what is sent. They must return quickly;
// clearing the callback from inside one of them is allowed.
class ZELKCoreAudioFrameCallback {
 public:
  virtual ~ZELKCoreAudioFrameCallback() = default;
  virtual void OnCapturedRawAudioFrame(ZELKCoreAudioFrame* frame) = 0;
  virtual void OnLocalProcessedAudioFrame(ZELKCoreAudioFrame* frame) = 0;
  virtual void OnPlayAudioFrame(ZELKCoreAudioFrame* frame, const char* user_id) = 0;
  virtual void OnMixedPlayAudioFrame(ZELKCoreAudioFrame* frame) = 0;
  virtual void OnCustomAudioRenderingFrame(ZELKCoreAudioFrame* frame) = 0;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_ZELKCORE_AUDIO_FRAME_CALLBACK_H_
