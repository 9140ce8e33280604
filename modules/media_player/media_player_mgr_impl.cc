/*
 * Maps player ids to streams and connects their audio to two places: playout, through the audio
 * state, and, for a publishing player, a mixer whose result overwrites the microphone block. Play
 * makes these connections, Stop undoes them before it drops the stream, and OnMicData runs the mix
 * for each block it is given. One mutex guards the player map, one the audio state, worker and
 * observer, and one the mixer's sources and the mix. No method here takes one of them while
 * holding another, so they need no fixed order; keep it that way.
 */
#include "modules/media_player/media_player_mgr_impl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"

namespace zelk {

rtc::scoped_refptr<webrtc::MediaPlayerMgr> CreateMediaPlayerMgr(bool enable_sync_fix) {
  RTC_LOG(LS_INFO) << "MediaPlayerMgr create";
  return rtc::scoped_refptr<webrtc::MediaPlayerMgr>(
      new rtc::RefCountedObject<MediaPlayerMgr>(enable_sync_fix));
}

MediaPlayerMgr::MediaPlayerMgr(bool enable_sync_fix)
    : enable_sync_fix_(enable_sync_fix), mixer_(webrtc::AudioMixerImpl::Create(3)) {
  // 480 samples at 48000 Hz are one 10 ms block of mono. OnMicData reshapes the frame when the
  // microphone's format changes.
  mix_frame_.UpdateFrame(0, nullptr, 480, 48000, webrtc::AudioFrame::kUndefined,
                         webrtc::AudioFrame::kVadUnknown, 1);
}

MediaPlayerMgr::~MediaPlayerMgr() {
  // Comes before the lock because Clear takes state_lock_ itself, and before audio_state_ is
  // dropped because Stop needs it to take the playback sources out of playout.
  Clear();
  std::lock_guard<std::mutex> lock(state_lock_);
  audio_state_ = nullptr;
  RTC_LOG(LS_INFO) << "MediaPlayerMgr destroy";
  observer_ = nullptr;
}

// Returns a shared_ptr copy, so a stream that Stop erases on another thread stays alive until the
// caller is done with it. The lock covers only the lookup.
std::shared_ptr<MediaPlayerStream> MediaPlayerMgr::Find(int32_t player_id) {
  std::lock_guard<std::mutex> lock(map_lock_);
  auto it = players_.find(player_id);
  return it == players_.end() ? nullptr : it->second;
}

// Invoke blocks until the task has run, which is why callers can capture their locals by
// reference. The lock is released first because the tasks of Play and Stop take state_lock_
// themselves and would deadlock. With no worker set, the task runs on the calling thread.
void MediaPlayerMgr::RunOnWorker(const char* name, std::function<void()> task) {
  rtc::Thread* worker;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    worker = worker_thread_;
  }
  (void)name;
  if (worker) {
    worker->Invoke<void>(RTC_FROM_HERE, [&task] { task(); });
  } else {
    task();
  }
}

void MediaPlayerMgr::RegisterAudioState(rtc::scoped_refptr<webrtc::AudioState> audio_state) {
  RTC_LOG(LS_INFO) << "mediaplayermgr register audio_state[" << audio_state.get() << "]";
  std::lock_guard<std::mutex> lock(state_lock_);
  audio_state_ = audio_state;
}

void MediaPlayerMgr::SetWorkerThread(rtc::Thread* worker_thread) {
  std::lock_guard<std::mutex> lock(state_lock_);
  worker_thread_ = worker_thread;
}

void MediaPlayerMgr::SetObserver(rtc::scoped_refptr<webrtc::MediaPlayerObserver> observer) {
  std::lock_guard<std::mutex> lock(state_lock_);
  observer_ = observer;
}

void MediaPlayerMgr::SetVideoSink(int32_t player_id,
                                  rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  if (auto stream = Find(player_id)) stream->SetVideoSink(sink);
}

int32_t MediaPlayerMgr::Open(const webrtc::MediaPlayerSourceConfig& config) {
  RTC_LOG(LS_INFO) << "mediaplayermgr Open, player_id[" << config.player_id << "]";
  // Reopening an id first stops its old stream, so the old audio sources are disconnected before
  // the id is used again.
  if (Find(config.player_id)) Stop(config.player_id);
  rtc::scoped_refptr<webrtc::MediaPlayerObserver> observer;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    observer = observer_;
  }
  auto stream = std::make_shared<MediaPlayerStream>(config.player_id, enable_sync_fix_, observer);
  // The stream enters the map only when its open succeeds; after a failure it is released here and
  // the id stays unknown to the other calls.
  const int32_t result = stream->Open(config);
  if (result == 0) {
    std::lock_guard<std::mutex> lock(map_lock_);
    if (!players_.emplace(config.player_id, stream).second) {
      RTC_LOG(LS_ERROR) << "music player source has exist, ssrc[" << config.player_id << "]";
    }
  }
  RTC_LOG(LS_INFO) << "mediaplayermgr stream open, player_id[" << config.player_id << "], ret["
                   << result << "]";
  return result;
}

void MediaPlayerMgr::InitMicSendSource() {
  RTC_LOG(LS_INFO) << "mediaplayermgr InitMicSendSource";
  std::lock_guard<std::mutex> lock(mic_lock_);
  // One microphone source serves all publishing players, so a later Play finds it here and changes
  // nothing.
  if (mic_source_) return;
  mic_source_ = std::make_unique<SendAudioMixerSource>(kMicSendSourceSsrc, mic_rate_,
                                                       mic_channels_, true);
  mic_source_->SetMicSampleRate(mic_rate_);
  mic_source_->SetMixEnable(true);
  RTC_LOG(LS_INFO) << "mediaplayermgr InitMicSendSource mixer AddSource";
  mixer_->AddSource(mic_source_.get());
}

void MediaPlayerMgr::DestroyMicSendSource() {
  {
    std::lock_guard<std::mutex> lock(map_lock_);
    // Any remaining player, publishing or not, keeps the microphone source. Stop erases its own
    // entry before calling this, so the last player to go gets past the check.
    if (!players_.empty()) return;
  }
  std::lock_guard<std::mutex> lock(mic_lock_);
  if (!mic_source_) return;
  RTC_LOG(LS_INFO) << "mediaplayermgr DestroyMicSendSource mixer Remove mic_send_source_";
  // Removed before the reset, because the mixer holds only a raw pointer to the source.
  mixer_->RemoveSource(mic_source_.get());
  mic_source_.reset();
}

bool MediaPlayerMgr::has_mic_send_source() {
  std::lock_guard<std::mutex> lock(mic_lock_);
  return mic_source_ != nullptr;
}

int32_t MediaPlayerMgr::Play(int32_t player_id) {
  RTC_LOG(LS_INFO) << "mediaplayermgr Play, player_id[" << player_id << "]";
  auto stream = Find(player_id);
  if (!stream) return -1;
  const int32_t result = stream->Play();
  // 1 is success with the wiring below skipped; 0 goes on to it.
  if (result == 1) return 0;
  if (result < 0) return -1;
  auto playback = stream->GetPlaybackAudioMixerSource();
  if (!playback) {
    // Kept as documented: a source without audio plays its video, yet
    // reports -1 here.
    RTC_LOG(LS_ERROR) << "mediaplayermgr GetPlaybackAudioMixerSource fail, player_id["
                      << player_id << "]";
    return -1;
  }
  RunOnWorker("Play", [this, &playback] {
    rtc::scoped_refptr<webrtc::AudioState> state;
    {
      std::lock_guard<std::mutex> lock(state_lock_);
      state = audio_state_;
    }
    if (state) {
      RTC_LOG(LS_INFO) << "mediaplayermgr audio_state AddAudioPlayerSource";
      state->AddAudioPlayerSource(playback.get());
    }
  });
  // Only a publishing player has a send source.
  if (auto send = stream->GetAudioSendSource()) {
    InitMicSendSource();
    // Asked at the microphone's rate from the start, so that the mix comes
    // out at the block's rate.
    send->SetMicSampleRate(mic_rate_);
    // InitMicSendSource has released mic_lock_ by now. Holding it here keeps the source list from
    // changing during a mix in OnMicData.
    std::lock_guard<std::mutex> lock(mic_lock_);
    mixer_->AddSource(send.get());
  }
  return 0;
}

int32_t MediaPlayerMgr::Stop(int32_t player_id) {
  RTC_LOG(LS_INFO) << "mediaplayermgr Stop, player_id[" << player_id << "]";
  auto stream = Find(player_id);
  // An unknown id counts as already stopped, so a second Stop returns 0, where Pause or Seek would
  // return -1.
  if (!stream) return 0;
  if (auto playback = stream->GetPlaybackAudioMixerSource()) {
    playback->SetStopped();
    RunOnWorker("Stop", [this, &playback] {
      rtc::scoped_refptr<webrtc::AudioState> state;
      {
        std::lock_guard<std::mutex> lock(state_lock_);
        state = audio_state_;
      }
      if (state) state->RemoveAudioPlayerSource(playback.get());
    });
    if (auto send = playback->GetSendSource()) {
      {
        // Taken out under the lock that OnMicData mixes with, so no mix is still using the source
        // when the playback side lets go of it.
        std::lock_guard<std::mutex> lock(mic_lock_);
        mixer_->RemoveSource(send.get());
      }
      playback->SetSendSource(nullptr);
    }
  }
  stream->Stop();
  stream->SetVideoSink(nullptr);
  {
    std::lock_guard<std::mutex> lock(map_lock_);
    players_.erase(player_id);
  }
  DestroyMicSendSource();
  RTC_LOG(LS_INFO) << "mediaplayermgr Stop success, player_id[" << player_id << "]";
  return 0;
}

int32_t MediaPlayerMgr::Seek(int32_t player_id, int64_t position_ms) {
  auto stream = Find(player_id);
  return stream ? stream->Seek(position_ms) : -1;
}

int32_t MediaPlayerMgr::Pause(int32_t player_id) {
  auto stream = Find(player_id);
  return stream ? stream->Pause() : -1;
}

int32_t MediaPlayerMgr::Resume(int32_t player_id) {
  auto stream = Find(player_id);
  if (!stream) return -1;
  const int32_t state = stream->GetState();
  // Checked before wired(), so that a failed player is not started again through Play.
  if (state == webrtc::kPlayerStateStopped || state == webrtc::kPlayerStateFailed) return -1;
  // Paused before its first Play: its audio was never wired.
  if (!stream->wired()) return Play(player_id);
  return stream->Resume();
}

int32_t MediaPlayerMgr::MuteAudio(int32_t player_id, bool mute) {
  auto stream = Find(player_id);
  return stream ? stream->MuteAudio(mute) : -1;
}

int32_t MediaPlayerMgr::SetAllAudioVolume(int32_t player_id, int32_t volume) {
  auto stream = Find(player_id);
  return stream ? stream->SetAllAudioVolume(volume) : -1;
}

int32_t MediaPlayerMgr::SetAudioPublishVolume(int32_t player_id, int32_t volume) {
  auto stream = Find(player_id);
  return stream ? stream->SetAudioPublishVolume(volume) : -1;
}

int32_t MediaPlayerMgr::SetAudioPlayoutVolume(int32_t player_id, int32_t volume) {
  auto stream = Find(player_id);
  return stream ? stream->SetAudioPlayoutVolume(volume) : -1;
}

int64_t MediaPlayerMgr::GetCurrentPlayPosInMS(int32_t player_id) {
  auto stream = Find(player_id);
  return stream ? stream->GetCurrentPlayPosInMS() : -1;
}

int64_t MediaPlayerMgr::GetDurationInMS(int32_t player_id) {
  auto stream = Find(player_id);
  return stream ? stream->GetDurationInMS() : -1;
}

// Pitch, speed and cache folder are not supported by this manager: the arguments are ignored and
// the result is -1.
int32_t MediaPlayerMgr::SetAudioPitch(int32_t, float) { return -1; }
int32_t MediaPlayerMgr::SetPlaybackSpeed(int32_t, float) { return -1; }
int32_t MediaPlayerMgr::SetCacheDir(int32_t, const std::string&) { return -1; }

void MediaPlayerMgr::Clear() {
  std::vector<int32_t> ids;
  {
    std::lock_guard<std::mutex> lock(map_lock_);
    // The ids are copied first because Stop locks map_lock_ and erases from the map: calling it
    // inside this loop would deadlock.
    for (const auto& entry : players_) ids.push_back(entry.first);
  }
  for (int32_t id : ids) Stop(id);
  std::lock_guard<std::mutex> lock(state_lock_);
  // Until SetObserver is called again, Open passes a null observer to new streams.
  observer_ = nullptr;
}

int32_t MediaPlayerMgr::GetPlayerState(int32_t player_id) {
  auto stream = Find(player_id);
  return stream ? stream->GetState() : webrtc::kPlayerStateStopped;
}

void MediaPlayerMgr::MuteLocalMicAudio(bool mute) { mic_muted_ = mute; }

// Overwrites one captured block in place with the mix of microphone and publishing players. Muting
// comes before the mix, so the players are still sent while the microphone is silent. With no
// microphone source the block is left unmixed and only the mute applies.
void MediaPlayerMgr::OnMicData(int16_t* samples, size_t samples_per_channel,
                               size_t bytes_per_frame, int sample_rate, size_t channels) {
  if (first_block_) {
    first_block_ = false;
    RTC_LOG(LS_INFO) << "mediaplayermgr mic format, sample_rate[" << sample_rate
                     << "], channels[" << channels << "]";
  }
  // Carries the format change down to the part under mic_lock_, where the mix frame and the
  // microphone source are updated.
  bool changed = false;
  if (sample_rate != mic_rate_ || static_cast<int>(channels) != mic_channels_) {
    mic_rate_ = sample_rate;
    mic_channels_ = static_cast<int>(channels);
    changed = true;
    RTC_LOG(LS_INFO) << "mediaplayermgr mic data sample_rate[" << sample_rate
                     << "], channel_num[" << channels << "]";
    // The streams are copied out so that SetMicSampleRate runs without map_lock_ held.
    std::vector<std::shared_ptr<MediaPlayerStream>> streams;
    {
      std::lock_guard<std::mutex> lock(map_lock_);
      for (const auto& entry : players_) streams.push_back(entry.second);
    }
    for (const auto& stream : streams) stream->SetMicSampleRate(sample_rate);
  }
  // bytes_per_frame has to cover all channels: 480 samples per channel of 16-bit stereo at 4 bytes
  // make 1920.
  const size_t bytes = samples_per_channel * bytes_per_frame;
  if (mic_muted_) std::memset(samples, 0, bytes);
  std::lock_guard<std::mutex> lock(mic_lock_);
  if (changed) {
    // Done even without a microphone source. The new format is already stored, so the next block
    // no longer counts as a change, and a source created later would find the frame in the old
    // format.
    mix_frame_.UpdateFrame(0, nullptr, sample_rate / 100, sample_rate,
                           webrtc::AudioFrame::kUndefined, webrtc::AudioFrame::kVadUnknown,
                           channels);
  }
  if (!mic_source_) return;
  if (changed) {
    mic_source_->SetFormat(sample_rate, static_cast<int>(channels));
    mic_source_->SetMicSampleRate(sample_rate);
  }
  // Pushed before Mix, which pulls from the sources: the other order would leave this block out of
  // its own mix.
  mic_source_->PushAudio(samples, bytes);
  mixer_->Mix(channels, &mix_frame_);
  const int16_t* mixed = mix_frame_.data();
  size_t mixed_samples = mix_frame_.samples_per_channel() * mix_frame_.num_channels();
  // The mixer works at 8, 16, 32 or 48 kHz: a block at another rate (44.1
  // kHz) comes back at the block's rate.
  if (mix_frame_.sample_rate_hz() != sample_rate &&
      mix_frame_.num_channels() == channels) {
    // 10 ms at the block's rate: 44100 / 100 is 441 samples per channel, 882 for stereo.
    resampled_mix_.resize(static_cast<size_t>(sample_rate / 100) * channels);
    if (mix_resampler_.InitializeIfNeeded(mix_frame_.sample_rate_hz(), sample_rate,
                                          channels) == 0) {
      const int n = mix_resampler_.Resample(mixed, mixed_samples, resampled_mix_.data(),
                                            resampled_mix_.size());
      if (n > 0) {
        mixed = resampled_mix_.data();
        mixed_samples = static_cast<size_t>(n);
      }
    }
  }
  // Never more than the block holds.
  std::memcpy(samples, mixed, std::min(bytes, mixed_samples * sizeof(int16_t)));
}

}  // namespace zelk
