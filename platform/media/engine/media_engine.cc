#include "media/engine/media_engine.h"

#if defined(ZELK_HAVE_VOICE_ENGINE)
#include "media/engine/webrtc_voice_engine.h"
#endif
#if defined(ZELK_HAVE_VIDEO_ENGINE)
#include "media/engine/webrtc_video_engine.h"
#endif

namespace cricket {

namespace {

class CompositeMediaEngine : public MediaEngineInterface {
 public:
  explicit CompositeMediaEngine(MediaEngineDependencies deps) : deps_(std::move(deps)) {}

  ~CompositeMediaEngine() override {
    // Channels are gone by now; video first, as it may feed the audio sync.
    video_.reset();
    voice_.reset();
  }

  bool Init() override {
    if (initialized_) return true;
    initialized_ = true;
    // The engines take what they need out of the dependencies. What is
    // shared (reference counted or not owned) stays visible here as well;
    // the video codec factories belong to the video engine from now on.
    MediaEngineDependencies shared;
    shared.task_queue_factory = deps_.task_queue_factory;
    shared.adm = deps_.adm;
    shared.audio_encoder_factory = deps_.audio_encoder_factory;
    shared.audio_decoder_factory = deps_.audio_decoder_factory;
    shared.audio_mixer = deps_.audio_mixer;
    shared.audio_processing = deps_.audio_processing;
    shared.audio_frame_processor = deps_.audio_frame_processor;
    shared.trials = deps_.trials;
    shared.audio_effecter = deps_.audio_effecter;
    shared.media_player_mgr = deps_.media_player_mgr;
#if defined(ZELK_HAVE_VOICE_ENGINE)
    voice_ = CreateWebRtcVoiceEngine(&deps_);
    if (voice_) voice_->Init();
#endif
#if defined(ZELK_HAVE_VIDEO_ENGINE)
    video_ = CreateWebRtcVideoEngine(&deps_);
#endif
    shared.video_encoder_factory = std::move(deps_.video_encoder_factory);
    shared.video_decoder_factory = std::move(deps_.video_decoder_factory);
    deps_ = std::move(shared);
    if (voice_) return true;
    // Without a voice engine nobody else brings the audio device up.
    return !deps_.adm || deps_.adm->Initialized() || deps_.adm->Init() == 0;
  }
  const MediaEngineDependencies& dependencies() const override { return deps_; }
  VoiceEngineInterface* voice() override { return voice_.get(); }
  VideoEngineInterface* video() override { return video_.get(); }

 private:
  MediaEngineDependencies deps_;
  std::unique_ptr<VoiceEngineInterface> voice_;
  std::unique_ptr<VideoEngineInterface> video_;
  bool initialized_ = false;
};

}  // namespace

std::unique_ptr<MediaEngineInterface> CreateMediaEngine(MediaEngineDependencies dependencies) {
  return std::make_unique<CompositeMediaEngine>(std::move(dependencies));
}

}  // namespace cricket
