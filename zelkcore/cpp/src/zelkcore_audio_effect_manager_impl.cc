/*
 * Puts the application's music calls, and the engine's own mixing and microphone lookback calls,
 * through to one shared audio effecter. Most operations go through OnEngine, which carries a
 * lambda to the engine thread and brings its result back; a few run directly on the calling
 * thread. On either path the effecter and the closed flag are checked first, and a refused call
 * logs a warning and returns a fixed value. Application objects are wrapped in counted adapters
 * before the effecter gets them. ClearAudioEffecter has to come before Close, since a closed
 * manager refuses the clearing too.
 */
#include "zelkcore_audio_effect_manager_impl.h"

#include <string>
#include <utility>

#include "audio_effect_adapters.h"
#include "engine_thread_call.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {

// The constructor and destructor are protected, so instances are made here. RefCountedObject
// derives from the class and supplies the counting; the returned scoped_refptr holds the first
// reference.
rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> ZELKCoreAudioEffectManagerImpl::Create(
    rtc::Thread* engine_thread, rtc::scoped_refptr<webrtc::AudioEffecter> effecter) {
  return rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl>(
      new rtc::RefCountedObject<ZELKCoreAudioEffectManagerImpl>(engine_thread,
                                                                std::move(effecter)));
}

ZELKCoreAudioEffectManagerImpl::ZELKCoreAudioEffectManagerImpl(
    rtc::Thread* engine_thread, rtc::scoped_refptr<webrtc::AudioEffecter> effecter)
    : engine_thread_(engine_thread), effecter_(std::move(effecter)) {}

// Runs on whichever thread drops the last reference, which need not be the engine thread, so
// nothing here may depend on the thread.
ZELKCoreAudioEffectManagerImpl::~ZELKCoreAudioEffectManagerImpl() {
  ZLOG(LS_INFO) << "~ZELKCoreAudioEffectManagerImpl";
}

// Runs f on the engine thread under the given name and returns its result as R. The caller is held
// until f has run: StartPlayMusic and GetMusicDurationInMS capture their arguments by reference
// and rely on that.
template <class R, class F>
R ZELKCoreAudioEffectManagerImpl::OnEngine(const char* name, F&& f) {
  // Holds the manager for the whole call. The lambdas capture a bare this, so without this
  // reference the engine could let go of the last one while f is waiting or running.
  rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> self(this);
  return CallOnThread<R>(engine_thread_, name, std::forward<F>(f));
}

// The refusal of every operation without an effecter, under the
// operation's own name.
#define RETURN_WITHOUT_EFFECTER(op, ...)                     \
  if (!effecter_ || closed_) {                               \
    ZLOG_OP(LS_WARNING, op) << "audio_effecter_ is nullptr"; \
    return __VA_ARGS__;                                      \
  }

void ZELKCoreAudioEffectManagerImpl::SetMusicObserver(int32_t music_id,
                                                      ZELKCoreMusicPlayObserver* observer) {
  OnEngine<void>("SetMusicObserver", [this, music_id, observer] {
    // Checked on the engine thread, when the operation really runs, so a Close that came in while
    // the call was waiting is still seen. With no value given, the macro ends in a plain return,
    // which leaves only the lambda.
    RETURN_WITHOUT_EFFECTER("SetMusicObserver");
    // The effecter takes counted observers, so the application's plain pointer is wrapped in a new
    // adapter on each call. The adapter is counted; the application's object behind it is not.
    effecter_->SetMusicObserver(
        music_id, rtc::scoped_refptr<webrtc::MusicPlayObserver>(
                      new rtc::RefCountedObject<MusicPlayObserverAdapter>(observer)));
  });
}

void ZELKCoreAudioEffectManagerImpl::StartPlayMusic(const ZELKCoreAudioMusicParam& param) {
  // Capturing param by reference spares a copy of the path string, and holds only because OnEngine
  // does not return before the lambda is done.
  OnEngine<void>("StartPlayMusic", [this, &param] {
    RETURN_WITHOUT_EFFECTER("StartPlayMusic");
    webrtc::AudioMusicParam p;
    p.musicId = param.musicId;
    p.musicSourcePath = param.musicSourcePath;
    p.loopCount = param.loopCount;
    p.publish = param.publish;
    p.shortFile = param.shortFile;
    p.startTimeInMs = param.startTimeInMs;
    p.endTimeInMs = param.endTimeInMs;
    p.internal = false;  // the reserved id is the engine's alone
    effecter_->StartMusicPlay(p);
  });
}

void ZELKCoreAudioEffectManagerImpl::StopPlayMusic(int32_t music_id) {
  OnEngine<void>("StopPlayMusic", [this, music_id] {
    RETURN_WITHOUT_EFFECTER("StopPlayMusic");
    effecter_->StopMusicPlay(music_id);
  });
}

void ZELKCoreAudioEffectManagerImpl::PausePlayMusic(int32_t music_id) {
  OnEngine<void>("PausePlayMusic", [this, music_id] {
    RETURN_WITHOUT_EFFECTER("PausePlayMusic");
    // Pause and resume are one effecter operation told apart by the flag: true here, false in
    // ResumePlayMusic.
    effecter_->PauseMusicPlay(music_id, true);
  });
}

void ZELKCoreAudioEffectManagerImpl::ResumePlayMusic(int32_t music_id) {
  OnEngine<void>("ResumePlayMusic", [this, music_id] {
    RETURN_WITHOUT_EFFECTER("ResumePlayMusic");
    effecter_->PauseMusicPlay(music_id, false);
  });
}

void ZELKCoreAudioEffectManagerImpl::SetAllMusicVolume(int32_t volume) {
  OnEngine<void>("SetAllMusicVolume", [this, volume] {
    RETURN_WITHOUT_EFFECTER("SetAllMusicVolume");
    effecter_->SetAllMusicVolume(volume);
  });
}

void ZELKCoreAudioEffectManagerImpl::SetMusicPublishVolume(int32_t music_id, int32_t volume) {
  OnEngine<void>("SetMusicPublishVolume", [this, music_id, volume] {
    RETURN_WITHOUT_EFFECTER("SetMusicPublishVolume");
    effecter_->SetMusicPublishVolume(music_id, volume);
  });
}

void ZELKCoreAudioEffectManagerImpl::SetMusicPlayoutVolume(int32_t music_id, int32_t volume) {
  OnEngine<void>("SetMusicPlayoutVolume", [this, music_id, volume] {
    RETURN_WITHOUT_EFFECTER("SetMusicPlayoutVolume");
    effecter_->SetMusicPlayoutVolume(music_id, volume);
  });
}

int64_t ZELKCoreAudioEffectManagerImpl::GetMusicCurrentPosInMS(int32_t music_id) {
  return OnEngine<int64_t>("GetMusicCurrentPosInMS", [this, music_id]() -> int64_t {
    // Without an effecter the position is 0, while the effecter itself may answer -1, as it does
    // for an id that was not started. Callers can meet both values.
    RETURN_WITHOUT_EFFECTER("GetMusicCurrentPosInMS", 0);
    return effecter_->GetMusicCurrentPosInMS(music_id);
  });
}

int64_t ZELKCoreAudioEffectManagerImpl::GetMusicDurationInMS(const char* path) {
  // Null becomes an empty string before the thread change, so both take the same branch below. The
  // copy lives on this stack frame, which outlasts the lambda that refers to it.
  const std::string text = path ? path : "";
  return OnEngine<int64_t>("GetMusicDurationInMS", [this, &text]() -> int64_t {
    RETURN_WITHOUT_EFFECTER("GetMusicDurationInMS", 0);
    if (text.empty()) {
      ZLOG_OP(LS_WARNING, "GetMusicDurationInMS") << "path is invalid";
      return 0;
    }
    return effecter_->GetMusicDurationInMS(text);
  });
}

void ZELKCoreAudioEffectManagerImpl::SeekMusicToPosInTime(int32_t music_id, int32_t position_ms) {
  OnEngine<void>("SeekMusicToPosInTime", [this, music_id, position_ms] {
    RETURN_WITHOUT_EFFECTER("SeekMusicToPosInTime");
    effecter_->SeekMusicToPosInTime(music_id, position_ms);
  });
}

void ZELKCoreAudioEffectManagerImpl::SetMusicPitch(int32_t music_id, float pitch) {
  OnEngine<void>("SetMusicPitch", [this, music_id, pitch] {
    RETURN_WITHOUT_EFFECTER("SetMusicPitch");
    effecter_->SetMusicPitch(music_id, pitch);
  });
}

void ZELKCoreAudioEffectManagerImpl::SetMusicSpeedRate(int32_t music_id, float speed_rate) {
  OnEngine<void>("SetMusicSpeedRate", [this, music_id, speed_rate] {
    RETURN_WITHOUT_EFFECTER("SetMusicSpeedRate");
    effecter_->SetMusicSpeedRate(music_id, speed_rate);
  });
}

void ZELKCoreAudioEffectManagerImpl::SetMusicScratchSpeedRate(int32_t, float) {}

// Runs on the calling thread. Once closed_ is set this only logs and leaves the effecter
// uncleared, hence the order of clear first, close second.
void ZELKCoreAudioEffectManagerImpl::ClearAudioEffecter() {
  RETURN_WITHOUT_EFFECTER("ClearAudioEffecter");
  effecter_->Clear();
}

int32_t ZELKCoreAudioEffectManagerImpl::SetMicLookback(bool enable) {
  RETURN_WITHOUT_EFFECTER("SetMicLookback", -1);
  effecter_->SetMicLookback(enable);
  // Reports only that an effecter was there to take the request; the effecter's call gives nothing
  // back that is looked at here.
  return 0;
}

void ZELKCoreAudioEffectManagerImpl::SetMicLookbackVolume(int32_t volume) {
  RETURN_WITHOUT_EFFECTER("SetMicLookbackVolume");
  effecter_->SetMicLookbackVolume(volume);
}

void ZELKCoreAudioEffectManagerImpl::EnableMixExternalAudioFrame(bool publish, bool playout) {
  RETURN_WITHOUT_EFFECTER("EnableMixExternalAudioFrame");
  effecter_->SetMixExternalAudio(publish, playout);
}

void ZELKCoreAudioEffectManagerImpl::SetMixExternalAudioProvider(
    ZELKCoreExternalAudioProvider* provider) {
  OnEngine<void>("SetMixExternalAudioProvider", [this, provider] {
    RETURN_WITHOUT_EFFECTER("SetMixExternalAudioProvider");
    rtc::scoped_refptr<webrtc::ExternalAudioProvider> adapter;
    // A null provider leaves the adapter null, and that null is what clears the current provider.
    // Wrapping it would hand the effecter a provider object instead.
    if (provider) adapter = new rtc::RefCountedObject<ExternalAudioProviderAdapter>(provider);
    effecter_->SetExternalAudioProvider(adapter);
  });
}

int32_t ZELKCoreAudioEffectManagerImpl::MixExternalAudioFrame(const uint8_t* data,
                                                              uint32_t length,
                                                              uint32_t sample_rate,
                                                              uint32_t channels) {
  // The arguments are checked before the effecter, so null data gives -3 even on a closed manager,
  // and neither this nor the zero length is logged.
  if (!data) return -3;
  if (length == 0) return -4;
  RETURN_WITHOUT_EFFECTER("MixExternalAudioFrame", -5);
  // The length is passed on in bytes although the pointer becomes one to 16-bit samples: 960 bytes
  // of mono are 480 samples, and 480 is what the effecter answers when playout is on.
  return effecter_->PushExternalAudioFrame(reinterpret_cast<const int16_t*>(data),
                                           static_cast<int32_t>(length),
                                           static_cast<int32_t>(sample_rate),
                                           static_cast<int32_t>(channels));
}

void ZELKCoreAudioEffectManagerImpl::SetMixExternalAudioVolume(int32_t publish_volume,
                                                               int32_t playout_volume) {
  OnEngine<void>("SetMixExternalAudioVolume", [this, publish_volume, playout_volume] {
    RETURN_WITHOUT_EFFECTER("SetMixExternalAudioVolume");
    effecter_->SetMixExternalAudioVolume(publish_volume, playout_volume);
  });
}

#undef RETURN_WITHOUT_EFFECTER

}  // namespace zelk
