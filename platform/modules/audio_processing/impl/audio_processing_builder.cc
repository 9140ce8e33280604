#include "modules/audio_processing/impl/audio_processing_builder.h"

#include <utility>

#include "modules/audio_processing/aec/echo_canceller.h"
#include "modules/audio_processing/impl/audio_processing_impl.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {

AudioProcessingBuilder::AudioProcessingBuilder() = default;
AudioProcessingBuilder::~AudioProcessingBuilder() = default;

AudioProcessingBuilder& AudioProcessingBuilder::SetEchoControlFactory(
    std::unique_ptr<EchoControlFactory> factory) {
  echo_control_factory_ = std::move(factory);
  return *this;
}

AudioProcessingBuilder& AudioProcessingBuilder::SetConfig(const AudioProcessing::Config& config) {
  config_ = config;
  return *this;
}

rtc::scoped_refptr<AudioProcessing> AudioProcessingBuilder::Create() {
  if (!echo_control_factory_)
    echo_control_factory_ = std::make_unique<EchoCancellerFactory>();
  rtc::scoped_refptr<AudioProcessing> apm(
      new rtc::RefCountedObject<AudioProcessingImpl>(std::move(echo_control_factory_)));
  apm->ApplyConfig(config_);
  return apm;
}

}  // namespace webrtc
