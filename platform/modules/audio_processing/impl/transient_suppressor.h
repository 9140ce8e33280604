#ifndef MODULES_AUDIO_PROCESSING_IMPL_TRANSIENT_SUPPRESSOR_H_
#define MODULES_AUDIO_PROCESSING_IMPL_TRANSIENT_SUPPRESSOR_H_

#include <cstddef>
#include <vector>

namespace webrtc {

class AudioBuffer;

// Keystrokes and clicks: bursts that jump far above the background within a
// millisecond and are over within a few. The suppressor watches the energy
// of 1 ms segments against a slowly tracked background; a segment more than
// 13 dB above it, at most 20 ms into such a burst, is scaled down to 3 dB
// above the background. A burst that lasts longer (speech, music) is not a
// click: it is left alone and becomes the new background.
class TransientSuppressor {
 public:
  TransientSuppressor(int sample_rate_hz, size_t num_channels);

  // In place; the same gain goes to every channel.
  void Process(AudioBuffer* audio);
  void Process(float* const* channels, size_t num_channels, size_t num_frames);

  // A click was attenuated in the last block.
  bool transient_detected() const { return detected_; }
  void Reset();

 private:
  const size_t segment_;
  double background_ = 0.0;
  bool started_ = false;
  int burst_ms_ = 0;      // length of the current loud burst
  int hangover_ms_ = 0;   // the click's tail is still being held down
  float gain_ = 1.0f;
  bool detected_ = false;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_TRANSIENT_SUPPRESSOR_H_
