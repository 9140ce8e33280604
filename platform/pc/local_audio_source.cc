#include "pc/local_audio_source.h"

#include "rtc_base/ref_counted_object.h"

namespace webrtc {

rtc::scoped_refptr<LocalAudioSource> LocalAudioSource::Create(
    const cricket::AudioOptions& options) {
  return rtc::scoped_refptr<LocalAudioSource>(new rtc::RefCountedObject<LocalAudioSource>(options));
}

}  // namespace webrtc
