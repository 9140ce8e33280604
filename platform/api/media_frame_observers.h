#ifndef API_MEDIA_FRAME_OBSERVERS_H_
#define API_MEDIA_FRAME_OBSERVERS_H_

#include <cstdint>
#include <string>

#include "api/scoped_refptr.h"
#include "api/video/video_frame.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// SEI payloads found in received video. Called on a media thread.
class SeiObserver {
 public:
  virtual ~SeiObserver() = default;
  virtual void OnRecvSEIMsg(const char* data, int length) = 0;
};

// The first frames of each direction. Called on media threads; the values
// are the media side's (a time in ms, the frame, the encoder's stream index).
class FirstMediaFrameObserver {
 public:
  virtual ~FirstMediaFrameObserver() = default;
  virtual void OnFirstAudioFrame(int64_t time_ms) = 0;
  virtual void OnFirstVideoFrame(int64_t time_ms, const VideoFrame& frame) = 0;
  virtual void OnSendFirstLocalVideoFrame(int value) = 0;
  virtual void OnSendFirstLocalAudioFrame() = 0;
};

// Decisions of the video encoder's adaptation: the whole video on or off,
// and a simulcast layer switch. Found by the encoder in the named-object
// registry under "videoSwitch<ssrc>" / "simulcastSwitch<ssrc>".
class SwitchObserver {
 public:
  virtual ~SwitchObserver() = default;
  virtual void OnVideoSwitch(bool enabled, int type) = 0;
  virtual void OnSimulcastSwitch(int layer, int type) = 0;
};

// Receives the streams' periodic statistics. Called on media threads (the
// audio capture and playout threads, the streams' worker); every operation
// must return quickly. The bodies do nothing, so an observer takes only
// what it wants.
class StreamStatisticsObserver {
 public:
  virtual ~StreamStatisticsObserver() = default;
  // The level of the stream's audio, 0 (silence) to 1 (full scale), about
  // every 100 ms while audio flows.
  virtual void OnAudioLevel(double level) { (void)level; }
  // Summary lines of a send or receive stream ("name value" per line),
  // when the stream stops.
  virtual void OnSenderHistogramsUpdated(const std::string& text) { (void)text; }
  virtual void OnReceiverHistogramsUpdated(const std::string& text) { (void)text; }
  virtual void OnAdaptationChanged(const std::string& text) { (void)text; }
};

// Hooks on pre-encoded media, one reference per kind of stream; each is
// handed to the streams of its kind as they are made. Any may be null.
struct CustomEncodedDataDependencies {
  rtc::scoped_refptr<rtc::RefCountInterface> video_receive;
  rtc::scoped_refptr<rtc::RefCountInterface> audio_receive;
  rtc::scoped_refptr<rtc::RefCountInterface> video_send;
  rtc::scoped_refptr<rtc::RefCountInterface> audio_send;
  rtc::scoped_refptr<rtc::RefCountInterface> video_send_second;
};

}  // namespace webrtc

#endif  // API_MEDIA_FRAME_OBSERVERS_H_
