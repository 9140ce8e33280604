#ifndef MEDIA_BASE_MEDIA_ENGINE_INTERFACES_H_
#define MEDIA_BASE_MEDIA_ENGINE_INTERFACES_H_

#include <cstdint>
#include <cstdio>
#include <vector>

#include "api/scoped_refptr.h"
#include "call/audio_state.h"
#include "media/base/audio_options.h"
#include "media/base/media_channel.h"
#include "api/rtp_extension.h"
#include "api/sdp_codec.h"

namespace webrtc {
class Call;
}

namespace cricket {

// The voice half of the media engine. On the worker thread.
class VoiceEngineInterface {
 public:
  virtual ~VoiceEngineInterface() = default;
  virtual void Init() = 0;
  virtual rtc::scoped_refptr<webrtc::AudioState> GetAudioState() const = 0;
  // The caller owns the channel; `call` outlives it.
  virtual VoiceMediaChannel* CreateMediaChannel(webrtc::Call* call, const MediaConfig& config,
                                                const AudioOptions& options) = 0;
  // The codecs we offer and accept, with payload types, fmtp and feedback.
  virtual const std::vector<Codec>& send_codecs() const = 0;
  virtual const std::vector<Codec>& recv_codecs() const = 0;
  virtual std::vector<webrtc::RtpExtension> GetRtpHeaderExtensions() const = 0;
  // Takes ownership of `file`; max_size_bytes <= 0 is unlimited.
  virtual bool StartAecDump(FILE* file, int64_t max_size_bytes) = 0;
  virtual void StopAecDump() = 0;
  // Local players and effects mixed into the playout; worker thread. An
  // engine without a playout mixer ignores them.
  virtual void AddAudioPlayerSource(webrtc::AudioMixer::Source* source) { (void)source; }
  virtual void RemoveAudioPlayerSource(webrtc::AudioMixer::Source* source) { (void)source; }
};

// The video half of the media engine. On the worker thread.
class VideoEngineInterface {
 public:
  virtual ~VideoEngineInterface() = default;
  // The caller owns the channel; `call` outlives it.
  virtual VideoMediaChannel* CreateMediaChannel(webrtc::Call* call, const MediaConfig& config,
                                                const VideoOptions& options) = 0;
  virtual std::vector<Codec> send_codecs() const = 0;
  virtual std::vector<Codec> recv_codecs() const = 0;
  // Frames rotated before encoding (true) carry no orientation of their
  // own: the offered header extensions shrink to the orientation and the
  // system's own ones.
  virtual void SetRotationSwitch(bool enable) { (void)enable; }
  virtual bool GetRotationSwitch() const { return false; }
  virtual std::vector<webrtc::RtpExtension> GetRtpHeaderExtensions() const = 0;
};

}  // namespace cricket

#endif  // MEDIA_BASE_MEDIA_ENGINE_INTERFACES_H_
