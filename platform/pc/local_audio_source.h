#ifndef PC_LOCAL_AUDIO_SOURCE_H_
#define PC_LOCAL_AUDIO_SOURCE_H_

#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"
#include "media/base/audio_options.h"

namespace webrtc {

// The source behind a local audio track: only the options the voice engine
// applies when a sender takes the track.
class LocalAudioSource : public AudioSourceInterface {
 public:
  static rtc::scoped_refptr<LocalAudioSource> Create(const cricket::AudioOptions& options);

  bool remote() const override { return false; }
  const cricket::AudioOptions& options() const { return options_; }

 protected:
  explicit LocalAudioSource(const cricket::AudioOptions& options) : options_(options) {}
  ~LocalAudioSource() override = default;

 private:
  const cricket::AudioOptions options_;
};

}  // namespace webrtc

#endif  // PC_LOCAL_AUDIO_SOURCE_H_
