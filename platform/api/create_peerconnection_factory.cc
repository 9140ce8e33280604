#include "api/create_peerconnection_factory.h"

#include "api/call/call_factory_interface.h"
#include "api/rtc_event_log/rtc_event_log_factory.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/transport/field_trial_based_config.h"
#include "media/engine/media_engine.h"

namespace webrtc {

rtc::scoped_refptr<PeerConnectionFactoryInterface> CreatePeerConnectionFactory(
    rtc::Thread* network_thread, rtc::Thread* worker_thread, rtc::Thread* signaling_thread,
    rtc::scoped_refptr<AudioDeviceModule> default_adm,
    rtc::scoped_refptr<AudioEncoderFactory> audio_encoder_factory,
    rtc::scoped_refptr<AudioDecoderFactory> audio_decoder_factory,
    std::unique_ptr<VideoEncoderFactory> video_encoder_factory,
    std::unique_ptr<VideoDecoderFactory> video_decoder_factory,
    rtc::scoped_refptr<AudioMixer> audio_mixer,
    rtc::scoped_refptr<AudioProcessing> audio_processing,
    rtc::scoped_refptr<AudioEffecter> audio_effecter,
    rtc::scoped_refptr<MediaPlayerMgr> media_player_mgr,
    AudioFrameProcessor* audio_frame_processor) {
  PeerConnectionFactoryDependencies deps;
  deps.network_thread = network_thread;
  deps.worker_thread = worker_thread;
  deps.signaling_thread = signaling_thread;
  deps.task_queue_factory = CreateDefaultTaskQueueFactory();
  deps.call_factory = CreateCallFactory();
  deps.event_log_factory = std::make_unique<RtcEventLogFactory>(deps.task_queue_factory.get());
  deps.trials = std::make_unique<FieldTrialBasedConfig>();

  cricket::MediaEngineDependencies media;
  media.task_queue_factory = deps.task_queue_factory.get();
  media.adm = std::move(default_adm);
  media.audio_encoder_factory = std::move(audio_encoder_factory);
  media.audio_decoder_factory = std::move(audio_decoder_factory);
  media.audio_mixer = std::move(audio_mixer);
  // Null: the voice engine builds the default audio processing.
  media.audio_processing = std::move(audio_processing);
  media.audio_frame_processor = audio_frame_processor;
  media.video_encoder_factory = std::move(video_encoder_factory);
  media.video_decoder_factory = std::move(video_decoder_factory);
  media.trials = deps.trials.get();
  media.audio_effecter = std::move(audio_effecter);
  media.media_player_mgr = std::move(media_player_mgr);
  deps.media_engine = cricket::CreateMediaEngine(std::move(media));
  return CreateModularPeerConnectionFactory(std::move(deps));
}

}  // namespace webrtc
