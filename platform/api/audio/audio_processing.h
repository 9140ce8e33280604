#ifndef API_AUDIO_AUDIO_PROCESSING_H_
#define API_AUDIO_AUDIO_PROCESSING_H_

#include "rtc_base/ref_count.h"

namespace webrtc {

// The capture-path audio processing (echo cancellation, gain control, noise
// suppression) the voice engine runs every captured block through. Declared
// here so that the factory can carry one; the audio processing module grows
// this class with its configuration, processing and statistics.
class AudioProcessing : public rtc::RefCountInterface {
 protected:
  ~AudioProcessing() override = default;
};

}  // namespace webrtc

#endif  // API_AUDIO_AUDIO_PROCESSING_H_
