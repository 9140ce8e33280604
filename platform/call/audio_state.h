#ifndef CALL_AUDIO_STATE_H_
#define CALL_AUDIO_STATE_H_

#include "api/audio/audio_frame_processor.h"
#include "api/audio/audio_mixer.h"
#include "api/audio/audio_processing.h"
#include "api/scoped_refptr.h"
#include "modules/audio_device/include/audio_device.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// What the audio streams of every Call made by one factory share: the
// device, the capture processing, the playout mixer and the audio
// transport between them, which feeds captured frames to the sending
// streams. The audio issue's owner extends it as the voice engine needs.
class AudioState : public rtc::RefCountInterface {
 public:
  struct Config {
    rtc::scoped_refptr<AudioMixer> audio_mixer;
    rtc::scoped_refptr<AudioProcessing> audio_processing;
    rtc::scoped_refptr<AudioDeviceModule> audio_device_module;
    // Given every captured block before the senders; not owned, may be null.
    AudioFrameProcessor* audio_frame_processor = nullptr;
  };

  static rtc::scoped_refptr<AudioState> Create(const Config& config);

  virtual AudioProcessing* audio_processing() = 0;
  virtual AudioTransport* audio_transport() = 0;
  // Starts or stops playout and recording on the device while streams want them.
  virtual void SetPlayout(bool enabled) = 0;
  virtual void SetRecording(bool enabled) = 0;

 protected:
  ~AudioState() override = default;
};

}  // namespace webrtc

#endif  // CALL_AUDIO_STATE_H_
