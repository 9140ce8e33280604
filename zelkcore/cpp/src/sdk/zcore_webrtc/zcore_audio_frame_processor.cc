#include "sdk/zcore_webrtc/zcore_audio_frame_processor.h"

#include <utility>

namespace zelk {

void ZcoreAudioFrameProcessor::Process(std::unique_ptr<webrtc::AudioFrame> frame) {
  OnAudioFrameCallback sink;
  AudioFrameCallback callback;
  {
    webrtc::MutexLock lock(&mu_);
    sink = sink_;
    callback = callback_;
  }
  // Called outside the lock: the application may reset its callback from
  // inside it.
  if (callback && frame) callback(*frame);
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
