#ifndef MEDIA_ENGINE_MEDIA_ENGINE_DEPENDENCIES_H_
#define MEDIA_ENGINE_MEDIA_ENGINE_DEPENDENCIES_H_

#include <memory>

#include "api/audio/audio_frame_processor.h"
#include "api/audio/audio_mixer.h"
#include "api/audio/audio_processing.h"
#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/transport/webrtc_key_value_config.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "media/engine/audio_effecter.h"
#include "media/engine/media_player_mgr.h"
#include "modules/audio_device/include/audio_device.h"

namespace cricket {

// Everything the voice and video engines are made from. Each may be null:
// the engine then does without it or builds its own default.
struct MediaEngineDependencies {
  MediaEngineDependencies() = default;
  MediaEngineDependencies(MediaEngineDependencies&&) = default;
  MediaEngineDependencies& operator=(MediaEngineDependencies&&) = default;

  // Not owned; outlives the engine.
  webrtc::TaskQueueFactory* task_queue_factory = nullptr;
  rtc::scoped_refptr<webrtc::AudioDeviceModule> adm;
  rtc::scoped_refptr<webrtc::AudioEncoderFactory> audio_encoder_factory;
  rtc::scoped_refptr<webrtc::AudioDecoderFactory> audio_decoder_factory;
  rtc::scoped_refptr<webrtc::AudioMixer> audio_mixer;
  rtc::scoped_refptr<webrtc::AudioProcessing> audio_processing;
  // Not owned; outlives the engine.
  webrtc::AudioFrameProcessor* audio_frame_processor = nullptr;

  std::unique_ptr<webrtc::VideoEncoderFactory> video_encoder_factory;
  std::unique_ptr<webrtc::VideoDecoderFactory> video_decoder_factory;

  // Not owned; outlives the engine.
  const webrtc::WebRtcKeyValueConfig* trials = nullptr;

  // The engine's audio effects and media players; the voice engine
  // registers both with its audio state.
  rtc::scoped_refptr<webrtc::AudioEffecter> audio_effecter;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> media_player_mgr;
};

}  // namespace cricket

#endif  // MEDIA_ENGINE_MEDIA_ENGINE_DEPENDENCIES_H_
