#ifndef MODULES_AUDIO_PROCESSING_IMPL_AUDIO_PROCESSING_BUILDER_H_
#define MODULES_AUDIO_PROCESSING_IMPL_AUDIO_PROCESSING_BUILDER_H_

#include <memory>

#include "api/scoped_refptr.h"
#include "modules/audio_processing/include/audio_processing.h"
#include "modules/audio_processing/include/echo_control.h"

namespace webrtc {

// Makes the audio processing module, with the full echo canceller supplied
// by the factory given, or the block-based EchoCanceller when none is set.
class AudioProcessingBuilder {
 public:
  AudioProcessingBuilder();
  ~AudioProcessingBuilder();

  AudioProcessingBuilder& SetEchoControlFactory(std::unique_ptr<EchoControlFactory> factory);
  AudioProcessingBuilder& SetConfig(const AudioProcessing::Config& config);
  // The builder gives up its factory to the module.
  rtc::scoped_refptr<AudioProcessing> Create();

 private:
  std::unique_ptr<EchoControlFactory> echo_control_factory_;
  AudioProcessing::Config config_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_AUDIO_PROCESSING_BUILDER_H_
