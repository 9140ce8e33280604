#ifndef SDK_ANDROID_AUDIO_RECORD_JNI_H_
#define SDK_ANDROID_AUDIO_RECORD_JNI_H_

#include "modules/audio_device/audio_device_buffer.h"

namespace webrtc {
namespace jni {

// The native side of com.zemtor.audio.WebRtcAudioRecord: here only the
// buffer whose record volume Java sets (Android recording is left out).
struct AudioRecordJni {
  AudioDeviceBuffer* audio_device_buffer = nullptr;  // not owned; null until attached
};

}  // namespace jni
}  // namespace webrtc

#endif  // SDK_ANDROID_AUDIO_RECORD_JNI_H_
