#include "modules/audio_effecter/audio_effecter_impl.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "modules/audio_effecter/audio_file_decoder.h"
#include "rtc_base/location.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

constexpr int kMaxVolume = 150;
constexpr int kMusicOutputRate = 48000;
constexpr int kMixLoopPeriodMs = 10;
// The send mixer keeps the loudest three: the microphone and two more.
constexpr size_t kMaxMixedSendSources = 3;

bool VolumeAccepted(int32_t v) { return v >= 0 && v <= kMaxVolume; }

}  // namespace

rtc::scoped_refptr<webrtc::AudioEffecter> CreateAudioEffecter(bool pace_music) {
  return new rtc::RefCountedObject<AudioEffecterImpl>(pace_music);
}

AudioEffecterImpl::AudioEffecterImpl(bool pace_music)
    : pace_music_(pace_music), send_mixer_(webrtc::AudioMixerImpl::Create(kMaxMixedSendSources)) {
  RTC_LOG(LS_INFO) << "audio effecter create";
  mix_frame_.SetLayout(480, 48000, 1);
}

AudioEffecterImpl::~AudioEffecterImpl() {
  Clear();
  RegisterAudioState(nullptr);
  RTC_LOG(LS_INFO) << "audio effecter destroy";
}

bool AudioEffecterImpl::has_mic_send_source_for_testing() {
  std::lock_guard<std::mutex> lock(mic_send_lock_);
  return mic_send_source_ != nullptr;
}

void AudioEffecterImpl::RegisterAudioState(rtc::scoped_refptr<webrtc::AudioState> audio_state) {
  RTC_LOG(LS_INFO) << "audio effecter register audio_state[" << audio_state.get() << "]";
  std::lock_guard<std::mutex> lock(state_lock_);
  audio_state_ = std::move(audio_state);
}

void AudioEffecterImpl::SetWorkerThread(rtc::Thread* worker_thread) {
  std::lock_guard<std::mutex> lock(state_lock_);
  worker_thread_ = worker_thread;
}

void AudioEffecterImpl::AddToAudioState(webrtc::AudioMixer::Source* source, const char* where) {
  ChangeAudioState(source, /*add=*/true, where);
}

void AudioEffecterImpl::RemoveFromAudioState(webrtc::AudioMixer::Source* source,
                                             const char* where) {
  ChangeAudioState(source, /*add=*/false, where);
}

// The playout mixer is the worker thread's: the change is made there when
// the effecter knows that thread.
void AudioEffecterImpl::ChangeAudioState(webrtc::AudioMixer::Source* source, bool add,
                                         const char* where) {
  rtc::scoped_refptr<webrtc::AudioState> state;
  rtc::Thread* worker;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    state = audio_state_;
    worker = worker_thread_;
  }
  if (!state || !source) return;
  auto change = [&] {
    if (add) {
      state->AddAudioPlayerSource(source);
    } else {
      state->RemoveAudioPlayerSource(source);
    }
  };
  if (!worker) {
    change();
    return;
  }
  worker->Invoke<void>(rtc::Location(where, __FILE__, __LINE__), change);
}

void AudioEffecterImpl::SetMusicObserver(int32_t music_id,
                                         rtc::scoped_refptr<webrtc::MusicPlayObserver> observer) {
  {
    std::lock_guard<std::mutex> lock(observer_lock_);
    observers_[music_id] = observer;
  }
  if (auto player = FindPlayer(music_id)) player->SetObserver(observer);
}

void AudioEffecterImpl::SetMicLookback(bool enable) {
  std::lock_guard<std::mutex> lock(lookback_lock_);
  if (lookback_enabled_ == enable) return;
  RTC_LOG(LS_INFO) << "mic lookback enable[" << enable << "]";
  lookback_enabled_ = enable;
  if (enable) {
    lookback_source_ = std::make_unique<AudioMixerSource>(webrtc::kMicSendSourceSsrc, mic_rate_,
                                                          mic_channels_, false);
    lookback_source_->SetMixEnable(true);
    AddToAudioState(lookback_source_.get(), "SetMicLookback");
  } else if (lookback_source_) {
    RemoveFromAudioState(lookback_source_.get(), "SetMicLookback");
    lookback_source_.reset();
  }
}

void AudioEffecterImpl::SetMicLookbackVolume(int32_t volume) {
  if (!VolumeAccepted(volume)) return;
  std::lock_guard<std::mutex> lock(lookback_lock_);
  if (lookback_source_) lookback_source_->set_gain(volume / 100.0f);
}

void AudioEffecterImpl::EnsureMicSendSource() {
  std::lock_guard<std::mutex> lock(mic_send_lock_);
  if (mic_send_source_) return;
  mic_send_source_ = std::make_unique<AudioMixerSource>(webrtc::kMicSendSourceSsrc, mic_rate_,
                                                        mic_channels_, true);
  mic_send_source_->SetMicSampleRate(mic_rate_);
  mic_send_source_->SetMixEnable(true);
  send_mixer_->AddSource(mic_send_source_.get());
}

void AudioEffecterImpl::DropMicSendSourceIfUnused() {
  {
    std::lock_guard<std::mutex> lock(player_lock_);
    if (!players_.empty()) return;
  }
  if (external_send_enabled_) return;
  std::lock_guard<std::mutex> lock(mic_send_lock_);
  if (!mic_send_source_) return;
  send_mixer_->RemoveSource(mic_send_source_.get());
  mic_send_source_.reset();
}

void AudioEffecterImpl::SetMixExternalAudio(bool send_enable, bool play_enable) {
  {
    std::lock_guard<std::mutex> lock(external_play_lock_);
    if (external_play_enabled_ != play_enable) {
      RTC_LOG(LS_INFO) << "mix external audio play_enable[" << play_enable << "]";
      external_play_enabled_ = play_enable;
      if (play_enable) {
        int rate, channels;
        {
          std::lock_guard<std::mutex> f(format_lock_);
          rate = external_rate_;
          channels = external_channels_;
        }
        external_play_source_ = std::make_unique<AudioMixerSource>(
            webrtc::kExternalAudioSourceSsrc, rate, channels, false);
        external_play_source_->SetMixEnable(true);
        AddToAudioState(external_play_source_.get(), "SetMixExternalAudio");
      } else if (external_play_source_) {
        RemoveFromAudioState(external_play_source_.get(), "SetMixExternalAudio");
        external_play_source_.reset();
      }
    }
  }
  if (external_send_enabled_ != send_enable) {
    RTC_LOG(LS_INFO) << "mix external audio send_enable[" << send_enable << "]";
    if (send_enable) {
      external_send_enabled_ = true;
      EnsureMicSendSource();
      int rate, channels;
      {
        std::lock_guard<std::mutex> f(format_lock_);
        rate = external_rate_;
        channels = external_channels_;
      }
      std::lock_guard<std::mutex> lock(external_send_lock_);
      external_send_source_ = std::make_unique<AudioMixerSource>(webrtc::kExternalAudioSourceSsrc,
                                                                 rate, channels, true);
      external_send_source_->SetMicSampleRate(mic_rate_);
      external_send_source_->SetMixEnable(true);
      send_mixer_->AddSource(external_send_source_.get());
    } else {
      external_send_enabled_ = false;
      DropMicSendSourceIfUnused();
      std::lock_guard<std::mutex> lock(external_send_lock_);
      if (external_send_source_) {
        send_mixer_->RemoveSource(external_send_source_.get());
        external_send_source_.reset();
      }
    }
  }
  bool play_on;
  {
    std::lock_guard<std::mutex> lock(external_play_lock_);
    play_on = external_play_enabled_;
  }
  if (!play_on && !external_send_enabled_) ClearProvider();
}

void AudioEffecterImpl::SetExternalAudioProvider(
    rtc::scoped_refptr<webrtc::ExternalAudioProvider> provider) {
  if (!provider) {
    ClearProvider();
    return;
  }
  std::lock_guard<std::mutex> lock(provider_lock_);
  // A second provider does not replace the first: clear first.
  if (provider_active_) return;
  provider_ = std::move(provider);
  provider_active_ = true;
  mix_thread_ = rtc::PlatformThread::SpawnJoinable([this] { MixLoop(); },
                                                   "audio_effect_mix_thread",
                                                   rtc::ThreadPriority::kRealtime);
}

void AudioEffecterImpl::ClearProvider() {
  std::lock_guard<std::mutex> lock(provider_lock_);
  if (!provider_active_) return;
  provider_active_ = false;
  mix_thread_.Finalize();
  last_tick_ms_ = 0;
  provider_ = nullptr;
}

void AudioEffecterImpl::MixLoop() {
  RTC_LOG(LS_INFO) << "mix loop thread start";
  while (provider_active_) {
    if (last_tick_ms_ == 0) last_tick_ms_ = rtc::TimeMillis();
    webrtc::AudioEffecterFrame frame;
    provider_->GetAudioFrame(&frame);
    if (frame.data && frame.length > 0) {
      PushExternal(static_cast<const int16_t*>(frame.data), static_cast<int32_t>(frame.length),
                   static_cast<int32_t>(frame.sample_rate), static_cast<int32_t>(frame.channels));
    }
    int64_t now = rtc::TimeMillis();
    const int64_t deadline = last_tick_ms_ + kMixLoopPeriodMs;
    while (now < deadline && provider_active_) {
      rtc::Thread::SleepMs(static_cast<int>((deadline - now + 1) / 2));
      now = rtc::TimeMillis();
    }
    last_tick_ms_ = now;
  }
  RTC_LOG(LS_INFO) << "mix loop thread exit";
}

int32_t AudioEffecterImpl::PushExternalAudioFrame(const int16_t* data, int32_t length,
                                                  int32_t sample_rate, int32_t channels) {
  if (provider_active_) return -1;
  return PushExternal(data, length, sample_rate, channels);
}

int32_t AudioEffecterImpl::PushExternal(const int16_t* data, int32_t length, int32_t sample_rate,
                                        int32_t channels) {
  if (!data || length <= 0) return -1;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(format_lock_);
    if (sample_rate != external_rate_ || channels != external_channels_) {
      external_rate_ = sample_rate;
      external_channels_ = channels;
      changed = true;
      RTC_LOG(LS_INFO) << "external data sample_rate[" << sample_rate << "], channel_num["
                       << channels << "]";
    }
  }
  int play_count = -1;
  bool have_play = false;
  {
    std::lock_guard<std::mutex> lock(external_play_lock_);
    if (external_play_source_) {
      have_play = true;
      if (changed) external_play_source_->SetFormat(sample_rate, channels);
      play_count = external_play_source_->PushAudio(data, static_cast<size_t>(length));
    }
  }
  int send_count = -1;
  bool have_send = false;
  {
    std::lock_guard<std::mutex> lock(external_send_lock_);
    if (external_send_source_) {
      have_send = true;
      if (changed) external_send_source_->SetFormat(sample_rate, channels);
      send_count = external_send_source_->PushAudio(data, static_cast<size_t>(length));
    }
  }
  // Kept as it was asked for: without the play source the push reports -1
  // even though the sending side took the data.
  if (!have_play || play_count < 0) return -1;
  if (have_send) return std::min(play_count, send_count);
  return play_count;
}

void AudioEffecterImpl::SetMixExternalAudioVolume(int32_t send_volume, int32_t play_volume) {
  if (VolumeAccepted(play_volume)) {
    std::lock_guard<std::mutex> lock(external_play_lock_);
    if (external_play_source_) external_play_source_->set_gain(play_volume / 100.0f);
  }
  if (VolumeAccepted(send_volume)) {
    std::lock_guard<std::mutex> lock(external_send_lock_);
    if (external_send_source_) external_send_source_->set_gain(send_volume / 100.0f);
  }
}

std::shared_ptr<MusicAudioPlayerSource> AudioEffecterImpl::FindPlayer(int32_t music_id) {
  std::lock_guard<std::mutex> lock(player_lock_);
  auto it = players_.find(music_id);
  return it == players_.end() ? nullptr : it->second;
}

int32_t AudioEffecterImpl::StartMusicPlay(const webrtc::AudioMusicParam& p) {
  rtc::scoped_refptr<webrtc::MusicPlayObserver> observer;
  {
    std::lock_guard<std::mutex> lock(observer_lock_);
    auto it = observers_.find(p.musicId);
    if (it != observers_.end()) observer = it->second;
  }
  if (p.musicId == webrtc::kExternalAudioSourceSsrc || p.musicId == webrtc::kMicSendSourceSsrc ||
      (p.musicId == webrtc::kReservedMusicId && !p.internal)) {
    if (observer) observer->OnStart(p.musicId, 105);
    return -1;
  }
  if (FindPlayer(p.musicId)) StopMusicPlay(p.musicId);
  RTC_LOG(LS_INFO) << "StartMusicPlay, ssrc[" << p.musicId << "], loopCount[" << p.loopCount
                   << "]";
  auto player = std::make_shared<MusicAudioPlayerSource>(
      p.musicId, p.musicSourcePath, p.loopCount, p.shortFile, p.startTimeInMs, p.endTimeInMs,
      kMusicOutputRate, pace_music_, observer);
  if (!player->ready()) return -1;
  AddToAudioState(player.get(), "StartMusicPlay");
  {
    std::lock_guard<std::mutex> lock(player_lock_);
    if (players_.count(p.musicId)) {
      RTC_LOG(LS_WARNING) << "music player source has exist, ssrc[" << p.musicId << "]";
    } else {
      players_[p.musicId] = player;
    }
  }
  if (p.publish) {
    EnsureMicSendSource();
    auto send = std::make_unique<AudioMixerSource>(p.musicId, kMusicOutputRate,
                                                   player->channels(), true);
    send->SetMicSampleRate(mic_rate_);
    send->SetMixEnable(true);
    send_mixer_->AddSource(send.get());
    player->SetSendSource(send.get());
    std::lock_guard<std::mutex> lock(player_lock_);
    music_send_sources_[p.musicId] = std::move(send);
  }
  return 0;
}

void AudioEffecterImpl::StopMusicPlay(int32_t music_id) {
  RTC_LOG(LS_INFO) << "StopMusicPlay, ssrc[" << music_id << "]";
  auto player = FindPlayer(music_id);
  if (!player) return;
  player->SetStopped();
  RemoveFromAudioState(player.get(), "StopMusicPlay");
  std::unique_ptr<AudioMixerSource> send;
  {
    std::lock_guard<std::mutex> lock(player_lock_);
    auto it = music_send_sources_.find(music_id);
    if (it != music_send_sources_.end()) {
      send = std::move(it->second);
      music_send_sources_.erase(it);
    }
    players_.erase(music_id);
  }
  if (send) send_mixer_->RemoveSource(send.get());
  player->SetSendSource(nullptr);
  send.reset();
  player.reset();
  DropMicSendSourceIfUnused();
}

void AudioEffecterImpl::PauseMusicPlay(int32_t music_id, bool pause) {
  RTC_LOG(LS_INFO) << "PauseMusicPlay, id[" << music_id << "], pause[" << pause << "]";
  if (auto player = FindPlayer(music_id)) player->SetPause(pause);
}

void AudioEffecterImpl::SetMusicPitch(int32_t music_id, float pitch) {
  RTC_LOG(LS_INFO) << "SetMusicPitch, id[" << music_id << "], pitch[" << pitch << "]";
  if (pitch < -1.0f || pitch > 1.0f) return;
  if (auto player = FindPlayer(music_id)) player->SetPitch(pitch);
}

void AudioEffecterImpl::SetMusicSpeedRate(int32_t music_id, float speed_rate) {
  RTC_LOG(LS_INFO) << "SetMusicSpeedRate, id[" << music_id << "], speed_rate[" << speed_rate
                   << "]";
  if (speed_rate < 0.5f || speed_rate > 2.0f) return;
  if (auto player = FindPlayer(music_id)) player->SetSpeed(speed_rate);
}

void AudioEffecterImpl::SetAllMusicVolume(int32_t volume) {
  if (!VolumeAccepted(volume)) return;
  RTC_LOG(LS_INFO) << "SetAllMusicVolume, volume[" << volume << "]";
  std::lock_guard<std::mutex> lock(player_lock_);
  for (auto& entry : players_) entry.second->set_volume(volume / 100.0f);
  for (auto& entry : music_send_sources_) entry.second->set_gain(volume / 100.0f);
}

void AudioEffecterImpl::SetMusicPublishVolume(int32_t music_id, int32_t volume) {
  if (!VolumeAccepted(volume)) return;
  RTC_LOG(LS_INFO) << "SetMusicPublishVolume, id[" << music_id << "], volume[" << volume << "]";
  std::lock_guard<std::mutex> lock(player_lock_);
  auto it = music_send_sources_.find(music_id);
  if (it != music_send_sources_.end()) it->second->set_gain(volume / 100.0f);
}

void AudioEffecterImpl::SetMusicPlayoutVolume(int32_t music_id, int32_t volume) {
  if (!VolumeAccepted(volume)) return;
  RTC_LOG(LS_INFO) << "SetMusicPlayoutVolume, id[" << music_id << "], volume[" << volume << "]";
  std::lock_guard<std::mutex> lock(player_lock_);
  auto it = players_.find(music_id);
  if (it != players_.end()) it->second->set_volume(volume / 100.0f);
}

int64_t AudioEffecterImpl::GetMusicCurrentPosInMS(int32_t music_id) {
  auto player = FindPlayer(music_id);
  return player ? player->GetPosition() : -1;
}

void AudioEffecterImpl::SeekMusicToPosInTime(int32_t music_id, int32_t position_ms) {
  if (auto player = FindPlayer(music_id)) player->Seek(position_ms);
}

int64_t AudioEffecterImpl::GetMusicDurationInMS(const std::string& path) {
  if (path.empty()) return -1;
  AudioFileDecoder decoder(path, 0, 0, 0, false, /*open_codec=*/false);
  return decoder.GetDurationMs();
}

void AudioEffecterImpl::Clear() {
  ClearProvider();
  {
    std::lock_guard<std::mutex> lock(lookback_lock_);
    if (lookback_source_) {
      RemoveFromAudioState(lookback_source_.get(), "Clear");
      lookback_source_.reset();
    }
    lookback_enabled_ = false;
  }
  std::map<int32_t, std::shared_ptr<MusicAudioPlayerSource>> players;
  std::map<int32_t, std::unique_ptr<AudioMixerSource>> sends;
  {
    std::lock_guard<std::mutex> lock(player_lock_);
    players.swap(players_);
    sends.swap(music_send_sources_);
  }
  for (auto& entry : players) {
    entry.second->SetStopped();
    RemoveFromAudioState(entry.second.get(), "Clear");
    auto it = sends.find(entry.first);
    if (it != sends.end()) send_mixer_->RemoveSource(it->second.get());
    entry.second->SetSendSource(nullptr);
  }
  sends.clear();
  players.clear();
  {
    std::lock_guard<std::mutex> lock(mic_send_lock_);
    if (mic_send_source_) send_mixer_->RemoveSource(mic_send_source_.get());
    mic_send_source_.reset();
  }
  {
    std::lock_guard<std::mutex> lock(external_play_lock_);
    if (external_play_source_) {
      RemoveFromAudioState(external_play_source_.get(), "Clear");
      external_play_source_.reset();
    }
    external_play_enabled_ = false;
  }
  {
    std::lock_guard<std::mutex> lock(external_send_lock_);
    if (external_send_source_) send_mixer_->RemoveSource(external_send_source_.get());
    external_send_source_.reset();
    external_send_enabled_ = false;
  }
  std::lock_guard<std::mutex> lock(observer_lock_);
  observers_.clear();
}

void AudioEffecterImpl::OnMicData(int16_t* data, size_t samples_per_channel,
                                  size_t bytes_per_frame, int sample_rate, size_t channels) {
  if (!data || samples_per_channel == 0 || sample_rate <= 0 || channels == 0) return;
  const size_t bytes = samples_per_channel * bytes_per_frame;
  if (!mic_format_logged_) {
    mic_format_logged_ = true;
    RTC_LOG(LS_INFO) << "mic format, sample_rate[" << sample_rate << "], channels[" << channels
                     << "]";
  }
  const bool changed =
      sample_rate != mic_rate_ || static_cast<int>(channels) != mic_channels_;
  if (changed) {
    mic_rate_ = sample_rate;
    mic_channels_ = static_cast<int>(channels);
    RTC_LOG(LS_INFO) << "mic data sample_rate[" << sample_rate << "], channel_num[" << channels
                     << "]";
    std::lock_guard<std::mutex> lock(player_lock_);
    for (auto& entry : music_send_sources_) entry.second->SetMicSampleRate(sample_rate);
  }
  {
    std::lock_guard<std::mutex> lock(lookback_lock_);
    if (lookback_source_) {
      if (changed || lookback_source_->sample_rate() != sample_rate ||
          lookback_source_->channels() != static_cast<int>(channels)) {
        lookback_source_->SetFormat(sample_rate, static_cast<int>(channels));
      }
      lookback_source_->PushAudio(data, bytes);
    }
  }
  if (changed) mix_frame_.SetLayout(static_cast<size_t>(sample_rate / 100), sample_rate, channels);
  {
    std::lock_guard<std::mutex> lock(external_send_lock_);
    if (changed && external_send_source_) external_send_source_->SetMicSampleRate(sample_rate);
  }
  std::lock_guard<std::mutex> lock(mic_send_lock_);
  if (!mic_send_source_) return;
  if (mic_send_source_->sample_rate() != sample_rate ||
      mic_send_source_->channels() != static_cast<int>(channels)) {
    mic_send_source_->SetFormat(sample_rate, static_cast<int>(channels));
    mic_send_source_->SetMicSampleRate(sample_rate);
  }
  mic_send_source_->PushAudio(data, bytes);
  send_mixer_->Mix(channels, &mix_frame_);
  // The mixer works at 8, 16, 32 or 48 kHz: a mix at another rate than the
  // microphone's is brought back to it, so the block keeps its length.
  const int16_t* mixed = mix_frame_.data();
  size_t mixed_samples = mix_frame_.samples_per_channel() * mix_frame_.num_channels();
  // Nothing mixed: the block goes on as it came.
  if (mix_frame_.muted()) return;
  if (mix_frame_.sample_rate_hz() != sample_rate) {
    mix_copy_.resize(samples_per_channel * channels);
    resampler_.InitializeIfNeeded(mix_frame_.sample_rate_hz(), sample_rate, channels);
    const int n = resampler_.Resample(mixed, mixed_samples, mix_copy_.data(), mix_copy_.size());
    if (n < 0) return;
    mixed = mix_copy_.data();
    mixed_samples = static_cast<size_t>(n);
  }
  // Never past the block, whatever the mix gave.
  const size_t copy = std::min(bytes, mixed_samples * sizeof(int16_t));
  std::memcpy(data, mixed, copy);
  if (copy < bytes) std::memset(reinterpret_cast<uint8_t*>(data) + copy, 0, bytes - copy);
}

}  // namespace zelk
