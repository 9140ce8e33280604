#ifndef SDK_ZCORE_WEBRTC_ZCORE_AUDIO_FRAME_PROCESSOR_H_
#define SDK_ZCORE_WEBRTC_ZCORE_AUDIO_FRAME_PROCESSOR_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "api/audio/audio_frame.h"
#include "api/audio/audio_frame_processor.h"
#include "api/scoped_refptr.h"
#include "media/engine/audio_effecter.h"
#include "media/engine/media_player_mgr.h"
#include "rtc_base/synchronization/mutex.h"
#include "sdk/sdk_base/zelkcore_audio_frame_callback.h"

namespace zelk {

// The engine's tap on the microphone path. For each captured block, on the
// audio-processing thread: the application sees it raw, the effects and
// then the players mix what they publish into it, the application sees it
// again as it is sent, and it goes on to the senders.
class ZcoreAudioFrameProcessor : public webrtc::AudioFrameProcessor {
 public:
  ZcoreAudioFrameProcessor() = default;
  ~ZcoreAudioFrameProcessor() override = default;
  ZcoreAudioFrameProcessor(const ZcoreAudioFrameProcessor&) = delete;
  ZcoreAudioFrameProcessor& operator=(const ZcoreAudioFrameProcessor&) = delete;

  void Process(std::unique_ptr<webrtc::AudioFrame> frame) override;
  void SetSink(OnAudioFrameCallback sink) override;

  // Not owned; null clears. Once this returns, the callback it replaced is
  // not called again: a block in progress on another thread is waited for.
  // Called from inside the callback itself it takes effect at once without
  // waiting, so the block in progress sees no further call of the old one.
  // Whoever calls it on the callback's behalf from another thread while the
  // callback waits for that would deadlock: call it on the caller's thread.
  void SetAudioFrameCallback(ZELKCoreAudioFrameCallback* callback);
  // True on the thread that is inside the callback now: what it asks of the
  // callback must be done on this thread.
  bool InCallback() const { return callback_thread_.load() == std::this_thread::get_id(); }
  void SetAudioEffecter(rtc::scoped_refptr<webrtc::AudioEffecter> effecter);
  void SetMediaPlayerMgr(rtc::scoped_refptr<webrtc::MediaPlayerMgr> mgr);
  rtc::scoped_refptr<webrtc::AudioEffecter> audio_effecter() const;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> media_player_mgr() const;

 private:
  mutable webrtc::Mutex mu_;
  OnAudioFrameCallback sink_;
  rtc::scoped_refptr<webrtc::AudioEffecter> effecter_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> player_mgr_;

  // Held by Process from the raw call to the processed one; the thread
  // holding it is noted so that the callback may replace itself.
  std::mutex callback_mu_;
  std::atomic<std::thread::id> callback_thread_{};
  ZELKCoreAudioFrameCallback* callback_ = nullptr;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_ZCORE_AUDIO_FRAME_PROCESSOR_H_
