// The factory's engine additions: audio sources, the AEC dump, the rotation
// switch and audio player sources.
#include <algorithm>

#include "pc/local_audio_source.h"
#include "pc/peer_connection_factory.h"
#include "rtc_base/logging.h"

namespace webrtc {

rtc::scoped_refptr<AudioSourceInterface> PeerConnectionFactory::CreateAudioSource(
    const cricket::AudioOptions& options) {
  return LocalAudioSource::Create(options);
}

bool PeerConnectionFactory::StartAecDump(FILE* file, int64_t max_size_bytes) {
  (void)max_size_bytes;
  // The voice engine writes the dump; until one is attached nobody can.
  if (file) fclose(file);
  RTC_LOG(LS_WARNING) << "No voice engine to write an AEC dump";
  return false;
}

void PeerConnectionFactory::StopAecDump() {}

void PeerConnectionFactory::SetRotationSwitch(bool enable) {
  std::lock_guard<std::mutex> lock(mu_);
  rotation_switch_ = enable;
}

bool PeerConnectionFactory::GetRotationSwitch() {
  std::lock_guard<std::mutex> lock(mu_);
  return rotation_switch_;
}

void PeerConnectionFactory::AddAudioPlayerSource(AudioMixer::Source* source) {
  if (!source) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (std::find(audio_player_sources_.begin(), audio_player_sources_.end(), source) ==
      audio_player_sources_.end()) {
    audio_player_sources_.push_back(source);
  }
}

void PeerConnectionFactory::RemoveAudioPlayerSource(AudioMixer::Source* source) {
  std::lock_guard<std::mutex> lock(mu_);
  audio_player_sources_.erase(
      std::remove(audio_player_sources_.begin(), audio_player_sources_.end(), source),
      audio_player_sources_.end());
}

std::vector<AudioMixer::Source*> PeerConnectionFactory::audio_player_sources() const {
  std::lock_guard<std::mutex> lock(mu_);
  return audio_player_sources_;
}

}  // namespace webrtc
