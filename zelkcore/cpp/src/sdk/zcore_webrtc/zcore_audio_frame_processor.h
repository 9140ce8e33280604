#ifndef SDK_ZCORE_WEBRTC_ZCORE_AUDIO_FRAME_PROCESSOR_H_
#define SDK_ZCORE_WEBRTC_ZCORE_AUDIO_FRAME_PROCESSOR_H_

#include <functional>
#include <memory>

#include "api/audio/audio_frame.h"
#include "api/audio/audio_frame_processor.h"
#include "api/scoped_refptr.h"
#include "media/engine/audio_effecter.h"
#include "media/engine/media_player_mgr.h"
#include "rtc_base/synchronization/mutex.h"

namespace zelk {

// The tap through which captured audio reaches the application's callback
// before it goes on to the senders. Process runs on the capture thread;
// the setters on the engine's thread.
class ZcoreAudioFrameProcessor : public webrtc::AudioFrameProcessor {
 public:
  using AudioFrameCallback = std::function<void(const webrtc::AudioFrame&)>;

  void Process(std::unique_ptr<webrtc::AudioFrame> frame) override;
  void SetSink(OnAudioFrameCallback sink) override;

  void SetAudioFrameCallback(AudioFrameCallback callback);
  void SetAudioEffecter(rtc::scoped_refptr<webrtc::AudioEffecter> effecter);
  void SetMediaPlayerMgr(rtc::scoped_refptr<webrtc::MediaPlayerMgr> mgr);
  rtc::scoped_refptr<webrtc::AudioEffecter> audio_effecter() const;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> media_player_mgr() const;

 private:
  mutable webrtc::Mutex mu_;
  OnAudioFrameCallback sink_;
  AudioFrameCallback callback_;
  rtc::scoped_refptr<webrtc::AudioEffecter> effecter_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> player_mgr_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_ZCORE_AUDIO_FRAME_PROCESSOR_H_
