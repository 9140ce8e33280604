#include "sdk/zcore_webrtc/zcore_audio_frame_processor.h"

#include <utility>

#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

// Points into the block: no copy of the samples.
ZELKCoreAudioFrame FrameOf(webrtc::AudioFrame* block) {
  ZELKCoreAudioFrame frame;
  frame.data = reinterpret_cast<uint8_t*>(block->mutable_data());
  frame.length = static_cast<uint32_t>(block->total_samples() * sizeof(int16_t));
  frame.sample_rate = static_cast<uint32_t>(block->sample_rate_hz());
  frame.channels = static_cast<uint32_t>(block->num_channels());
  frame.timestamp = rtc::TimeMillis();
  return frame;
}

}  // namespace

void ZcoreAudioFrameProcessor::Process(std::unique_ptr<webrtc::AudioFrame> frame) {
  if (!frame) return;
  OnAudioFrameCallback sink;
  rtc::scoped_refptr<webrtc::AudioEffecter> effecter;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> player_mgr;
  {
    webrtc::MutexLock lock(&mu_);
    sink = sink_;
    effecter = effecter_;
    player_mgr = player_mgr_;
  }
  {
    std::lock_guard<std::mutex> lock(callback_mu_);
    callback_thread_ = std::this_thread::get_id();
    if (callback_) {
      ZELKCoreAudioFrame raw = FrameOf(frame.get());
      callback_->OnCapturedRawAudioFrame(&raw);
    }
    if (frame->samples_per_channel() > 0) {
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
    // Read again: the raw call may have cleared or replaced the callback.
    if (callback_) {
      ZELKCoreAudioFrame processed = FrameOf(frame.get());
      callback_->OnLocalProcessedAudioFrame(&processed);
    }
    callback_thread_ = std::thread::id();
  }
  if (sink) sink(std::move(frame));
}

void ZcoreAudioFrameProcessor::SetSink(OnAudioFrameCallback sink) {
  webrtc::MutexLock lock(&mu_);
  sink_ = std::move(sink);
}

void ZcoreAudioFrameProcessor::SetAudioFrameCallback(ZELKCoreAudioFrameCallback* callback) {
  if (callback_thread_.load() == std::this_thread::get_id()) {
    // From inside the callback: this thread holds the lock already.
    callback_ = callback;
    return;
  }
  std::lock_guard<std::mutex> lock(callback_mu_);
  callback_ = callback;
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
