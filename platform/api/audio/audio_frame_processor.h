#ifndef API_AUDIO_AUDIO_FRAME_PROCESSOR_H_
#define API_AUDIO_AUDIO_FRAME_PROCESSOR_H_

#include <functional>
#include <memory>

#include "api/audio/audio_frame.h"

namespace webrtc {

// A tap on the capture path: every captured block, after audio processing,
// goes through Process; what the processor hands to its sink is what the
// senders transmit. The voice engine installs the sink once, before the first
// block.
class AudioFrameProcessor {
 public:
  using OnAudioFrameCallback = std::function<void(std::unique_ptr<AudioFrame>)>;
  virtual ~AudioFrameProcessor() = default;

  // Takes the block; may change it, delay it or drop it.
  virtual void Process(std::unique_ptr<AudioFrame> frame) = 0;
  // Where processed blocks go; replaces any earlier sink.
  virtual void SetSink(OnAudioFrameCallback sink) = 0;
};

}  // namespace webrtc

#endif  // API_AUDIO_AUDIO_FRAME_PROCESSOR_H_
