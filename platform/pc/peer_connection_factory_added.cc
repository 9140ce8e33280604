// The factory's engine additions: audio sources, the AEC dump, the rotation
// switch and audio player sources.
#include <algorithm>

#include "media/base/media_engine_interfaces.h"
#include "media/engine/media_engine.h"
#include "pc/local_audio_source.h"
#include "pc/rtp_capabilities.h"
#include "pc/peer_connection_factory.h"
#include "rtc_base/logging.h"

namespace webrtc {

rtc::scoped_refptr<AudioSourceInterface> PeerConnectionFactory::CreateAudioSource(
    const cricket::AudioOptions& options) {
  return LocalAudioSource::Create(options);
}

// The caller gives up the file in either case: with no voice engine it is closed here, otherwise
// the engine receives it. A null file skips the fclose.
bool PeerConnectionFactory::StartAecDump(FILE* file, int64_t max_size_bytes) {
  cricket::VoiceEngineInterface* voice = media_engine_ ? media_engine_->voice() : nullptr;
  if (!voice) {
    if (file) fclose(file);
    RTC_LOG(LS_WARNING) << "No voice engine to write an AEC dump";
    return false;
  }
  // The caller waits for the worker and gets the engine's own answer as the result.
  return worker_thread_->Invoke<bool>(
      RTC_FROM_HERE, [voice, file, max_size_bytes] { return voice->StartAecDump(file, max_size_bytes); });
}

// Does nothing without a voice engine, matching StartAecDump, which starts no dump in that case.
void PeerConnectionFactory::StopAecDump() {
  cricket::VoiceEngineInterface* voice = media_engine_ ? media_engine_->voice() : nullptr;
  if (voice) worker_thread_->Invoke<void>(RTC_FROM_HERE, [voice] { voice->StopAecDump(); });
}

RtpCapabilities PeerConnectionFactory::GetRtpSenderCapabilities(cricket::MediaType kind) const {
  return EngineCapabilities(kind, /*send=*/true);
}

RtpCapabilities PeerConnectionFactory::GetRtpReceiverCapabilities(cricket::MediaType kind) const {
  return EngineCapabilities(kind, /*send=*/false);
}

// Serves both the sender and receiver queries; send picks the codec list, while the header
// extensions are the same for both. The lists are read on the worker, where SetRotationSwitch also
// changes them, so a query sees them before or after a change and not halfway.
RtpCapabilities PeerConnectionFactory::EngineCapabilities(cricket::MediaType kind, bool send) const {
  if (!media_engine_) return RtpCapabilities();
  cricket::MediaEngineInterface* engine = media_engine_.get();
  return worker_thread_->Invoke<RtpCapabilities>(RTC_FROM_HERE, [engine, kind, send] {
    if (kind == cricket::MEDIA_TYPE_AUDIO && engine->voice()) {
      cricket::VoiceEngineInterface* voice = engine->voice();
      return ToRtpCapabilities("audio", send ? voice->send_codecs() : voice->recv_codecs(),
                               voice->GetRtpHeaderExtensions());
    }
    if (kind == cricket::MEDIA_TYPE_VIDEO && engine->video()) {
      cricket::VideoEngineInterface* video = engine->video();
      return ToRtpCapabilities("video", send ? video->send_codecs() : video->recv_codecs(),
                               video->GetRtpHeaderExtensions());
    }
    // Reached for other media kinds and for a kind whose engine is absent; the result is empty, as
    // it is with no media engine.
    return RtpCapabilities();
  });
}

// The flag is stored even without a video engine, so GetRotationSwitch reports the last value
// asked for rather than what an engine applied.
void PeerConnectionFactory::SetRotationSwitch(bool enable) {
  {
    // The inner scope frees mu_ before the blocking call to the worker.
    std::lock_guard<std::mutex> lock(mu_);
    rotation_switch_ = enable;
  }
  // Peer connections made from now on offer the engine's changed list.
  cricket::VideoEngineInterface* video = media_engine_ ? media_engine_->video() : nullptr;
  if (video) worker_thread_->Invoke<void>(RTC_FROM_HERE, [video, enable] {
    video->SetRotationSwitch(enable);
  });
}

bool PeerConnectionFactory::GetRotationSwitch() {
  std::lock_guard<std::mutex> lock(mu_);
  return rotation_switch_;
}

// Adding is idempotent: A, B, A leaves the list as A, B and forwards each once. The list holds raw
// pointers, so a source has to stay alive until it is removed. Without a voice engine it is still
// listed, just not forwarded.
void PeerConnectionFactory::AddAudioPlayerSource(AudioMixer::Source* source) {
  if (!source) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (std::find(audio_player_sources_.begin(), audio_player_sources_.end(), source) !=
        audio_player_sources_.end()) {
      return;
    }
    audio_player_sources_.push_back(source);
  }
  ForwardAudioPlayerSource(source, /*add=*/true);
}

void PeerConnectionFactory::RemoveAudioPlayerSource(AudioMixer::Source* source) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = std::find(audio_player_sources_.begin(), audio_player_sources_.end(), source);
    // An unknown source, null included since null is never listed, stops here, so the engine is
    // asked to remove only what was added before.
    if (it == audio_player_sources_.end()) return;
    audio_player_sources_.erase(it);
  }
  ForwardAudioPlayerSource(source, /*add=*/false);
}

// The voice engine's playout mixer pulls player sources; its audio state
// lives on the worker thread. Called without mu_ held: the worker may be
// waiting on it.
void PeerConnectionFactory::ForwardAudioPlayerSource(AudioMixer::Source* source, bool add) {
  cricket::VoiceEngineInterface* voice = media_engine_ ? media_engine_->voice() : nullptr;
  if (!voice || !source) return;
  worker_thread_->Invoke<void>(RTC_FROM_HERE, [voice, source, add] {
    if (add) {
      voice->AddAudioPlayerSource(source);
    } else {
      voice->RemoveAudioPlayerSource(source);
    }
  });
}

// Returns a copy, because the list may change as soon as mu_ is released.
std::vector<AudioMixer::Source*> PeerConnectionFactory::audio_player_sources() const {
  std::lock_guard<std::mutex> lock(mu_);
  return audio_player_sources_;
}

}  // namespace webrtc
