#ifndef CALL_AUDIO_STATE_H_
#define CALL_AUDIO_STATE_H_

#include <cstddef>

#include "api/audio/audio_frame_processor.h"
#include "api/audio/audio_mixer.h"
#include "api/audio/audio_processing.h"
#include "api/scoped_refptr.h"
#include "call/audio_sender.h"
#include "modules/audio_device/include/audio_device.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// What the audio streams of every Call made by one factory share: the
// device, the capture processing, the playout mixer and the audio
// transport between them, which feeds captured frames to the sending
// streams.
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

  virtual AudioMixer* mixer() = 0;
  virtual AudioDeviceModule* audio_device_module() = 0;

  // Remote streams play through the mixer; playout runs while one exists
  // (or a player source does) and playout is enabled. Worker thread.
  virtual void AddReceivingStream(AudioMixer::Source* stream) = 0;
  virtual void RemoveReceivingStream(AudioMixer::Source* stream) = 0;
  // Sending streams get every processed capture block at the rate and
  // channel count they encode; recording runs while one exists and
  // recording is enabled. Worker thread.
  virtual void AddSendingStream(AudioSender* stream, int sample_rate_hz, size_t num_channels) = 0;
  virtual void RemoveSendingStream(AudioSender* stream) = 0;
  // Local players and effects mixed into the playout; playout starts for
  // them whatever SetPlayout said. Not owned. Worker thread.
  virtual void AddAudioPlayerSource(AudioMixer::Source* source) = 0;
  virtual void RemoveAudioPlayerSource(AudioMixer::Source* source) = 0;
  // Swaps left and right of stereo capture.
  virtual void SetStereoChannelSwapping(bool enable) = 0;

 protected:
  ~AudioState() override = default;
};

}  // namespace webrtc

#endif  // CALL_AUDIO_STATE_H_
