#ifndef API_AUDIO_AUDIO_MIXER_H_
#define API_AUDIO_AUDIO_MIXER_H_

#include <cstddef>

#include "api/audio/audio_frame.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// Mixes the audio of several sources into one frame, pulling each source
// once per block.
class AudioMixer : public rtc::RefCountInterface {
 public:
  // One contributor: a remote stream, a player, a silent keep-alive source.
  class Source {
   public:
    enum class AudioFrameInfo {
      kNormal = 0,  // the frame holds audio
      kMuted = 1,   // nothing to play this block; the frame's samples are ignored
      kError = 2,   // the source failed; the frame is ignored
    };
    virtual ~Source() = default;

    // Fills `audio_frame` with the next 10 ms at `sample_rate_hz`. Called on
    // the mixing thread.
    virtual AudioFrameInfo GetAudioFrameWithInfo(int sample_rate_hz, AudioFrame* audio_frame) = 0;
    // Identifies the source (the SSRC for a remote stream).
    virtual int Ssrc() const = 0;
    // The rate the source would rather be asked for.
    virtual int PreferredSampleRate() const = 0;
  };

  // False if the source is already added.
  virtual bool AddSource(Source* audio_source) = 0;
  virtual void RemoveSource(Source* audio_source) = 0;

  // Mixes every added source into `audio_frame_for_mixing`, with
  // `number_of_channels` channels at a rate the mixer chooses.
  virtual void Mix(size_t number_of_channels, AudioFrame* audio_frame_for_mixing) = 0;

 protected:
  ~AudioMixer() override = default;
};

}  // namespace webrtc

#endif  // API_AUDIO_AUDIO_MIXER_H_
