#ifndef SDK_ANDROID_VOICE_ENGINE_AUDIO_RECORD_H_
#define SDK_ANDROID_VOICE_ENGINE_AUDIO_RECORD_H_

#include <jni.h>

#include "modules/audio_device/audio_device_buffer.h"

namespace webrtc {
namespace jni {

// The native side of com.zemtor.voiceengine.WebRtcAudioRecord. Making one
// registers the class's four natives; Android recording is left out, so
// only the record volume reaches the buffer.
class VoiceEngineAudioRecord {
 public:
  explicit VoiceEngineAudioRecord(JNIEnv* env);

  // Not owned; null until attached.
  void AttachAudioBuffer(AudioDeviceBuffer* buffer) { audio_device_buffer_ = buffer; }
  AudioDeviceBuffer* audio_device_buffer() const { return audio_device_buffer_; }

 private:
  AudioDeviceBuffer* audio_device_buffer_ = nullptr;
};

}  // namespace jni
}  // namespace webrtc

#endif  // SDK_ANDROID_VOICE_ENGINE_AUDIO_RECORD_H_
