#include "sdk/zcore_webrtc/zcore_audio_frame_processor.h"

#include <utility>

namespace zelk {

void ZcoreAudioFrameProcessor::Process(std::unique_ptr<webrtc::AudioFrame> frame) {
  OnAudioFrameCallback sink;
  AudioFrameCallback callback;
  rtc::scoped_refptr<webrtc::AudioEffecter> effecter;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> player_mgr;
  {
    webrtc::MutexLock lock(&mu_);
    sink = sink_;
    callback = callback_;
    effecter = effecter_;
    player_mgr = player_mgr_;
  }
  // Called outside the lock: the application may reset its callback from
  // inside it.
  if (callback && frame) callback(*frame);
  // The effects, then the players, mix what they publish into the block.
  if (frame && frame->samples_per_channel() > 0) {
    const size_t channels = frame->num_channels();
    if (effecter) {
      effecter->OnMicData(frame->mutable_data(), frame->samples_per_channel(), 2 * channels,
                          frame->sample_rate_hz(), channels);
    }
    if (player_mgr) {
      player_mgr->OnMicData(frame->mutable_data(), frame->samples_per_channel(), 2 * channels,
                            frame->sample_rate_hz(), channels);
    }
  }
  if (sink) sink(std::move(frame));
}

void ZcoreAudioFrameProcessor::SetSink(OnAudioFrameCallback sink) {
  webrtc::MutexLock lock(&mu_);
  sink_ = std::move(sink);
}

void ZcoreAudioFrameProcessor::SetAudioFrameCallback(AudioFrameCallback callback) {
  webrtc::MutexLock lock(&mu_);
  callback_ = std::move(callback);
}

void ZcoreAudioFrameProcessor::SetAudioEffecter(rtc::scoped_refptr<webrtc::AudioEffecter> effecter) {
  webrtc::MutexLock lock(&mu_);
  effecter_ = std::move(effecter);
}

void ZcoreAudioFrameProcessor::SetMediaPlayerMgr(rtc::scoped_refptr<webrtc::MediaPlayerMgr> mgr) {
  webrtc::MutexLock lock(&mu_);
  player_mgr_ = std::move(mgr);
}

rtc::scoped_refptr<webrtc::AudioEffecter> ZcoreAudioFrameProcessor::audio_effecter() const {
  webrtc::MutexLock lock(&mu_);
  return effecter_;
}

rtc::scoped_refptr<webrtc::MediaPlayerMgr> ZcoreAudioFrameProcessor::media_player_mgr() const {
  webrtc::MutexLock lock(&mu_);
  return player_mgr_;
}

}  // namespace zelk
