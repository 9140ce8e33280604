#ifndef ZELKCORE_DEFINES_H_
#define ZELKCORE_DEFINES_H_

#include <cstdint>
#include <memory>

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/scoped_refptr.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "modules/audio_device/include/audio_device.h"
#include "rtc_base/thread.h"

namespace zelk {

// Records the application hands to the engine. Texts are NUL-terminated
// UTF-8; a null text counts as empty.

// What the application says about the device, read by Initialize.
struct ZELKCoreGlobalConfig {
  // Platform codes.
  static constexpr int32_t kPlatformUnknown = -1;
  static constexpr int32_t kPlatformWin = 0;
  static constexpr int32_t kPlatformMac = 1;
  static constexpr int32_t kPlatformLinux = 2;
  static constexpr int32_t kPlatformIos = 3;
  static constexpr int32_t kPlatformAndroid = 4;

  const char* hwProps = nullptr;
  const char* glVer = nullptr;
  bool supportBuiltInAEC = false;
  bool supportBuiltInNS = false;
  bool supportBuiltInAGC = false;
  const char* device = nullptr;
  int32_t platform = kPlatformUnknown;
  const char* version = nullptr;
  const char* ua = nullptr;
};

// The media pieces of Initialize. The engine takes the two video factories
// out; whatever is left is released with the option. Null threads are made
// by the engine's process-wide resources.
struct ZELKCoreMediaOption {
  rtc::scoped_refptr<webrtc::AudioDeviceModule> adm;
  rtc::scoped_refptr<webrtc::AudioDecoderFactory> audio_decoder_factory;
  rtc::scoped_refptr<webrtc::AudioEncoderFactory> audio_encoder_factory;
  std::unique_ptr<webrtc::VideoDecoderFactory> video_decoder_factory;
  std::unique_ptr<webrtc::VideoEncoderFactory> video_encoder_factory;
  rtc::Thread* signaling_thread = nullptr;  // not owned
  rtc::Thread* network_thread = nullptr;    // not owned
  rtc::Thread* worker_thread = nullptr;     // not owned
};

// The identity asked for by RequestVT.
struct ZELKCoreVTParams {
  const char* appId = nullptr;
  const char* roomId = nullptr;
  const char* userId = nullptr;
  const char* userSig = nullptr;
};

// What OnVTResult reports.
enum ZELKCoreVTResultType : int32_t {
  kZELKCoreVTResultNew = 0,     // a new answer; the text is the answer
  kZELKCoreVTResultCached = 1,  // the cached answer of the same ids is kept
  kZELKCoreVTResultFailed = 2,  // the code and the message say why
};

struct ZELKCoreRoomParams {
  static constexpr int32_t kRoleAnchor = 20;
  static constexpr int32_t kRoleAudience = 21;

  const char* appId = nullptr;
  const char* roomId = nullptr;
  const char* userId = nullptr;
  int32_t role = kRoleAnchor;
  const char* customInfo = nullptr;
  const char* fieldTrial = nullptr;
};

// Video stream types of the interface.
enum ZELKCoreVideoStreamType : int32_t {
  kZELKCoreVideoStreamBig = 0,
  kZELKCoreVideoStreamSmall = 1,
  kZELKCoreVideoStreamSub = 2,  // screen sharing
};

struct ZELKCoreVideoEncParam {
  int32_t codecType = 0;
  int32_t videoBitrate = 0;  // kbit/s
  int32_t videoWidth = 0;
  int32_t videoHeight = 0;
  int32_t videoFps = 0;
  int32_t orientationMode = 0;
};

struct ZELKCoreNetworkQosParam {
  int32_t preference = 2;
  int32_t streamType = 0;
};

// An ARGB image: `length` is width x height x 4 bytes.
struct ZELKCoreImageBuffer {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A video frame pushed by the application, or handed to a render callback.
struct ZELKCoreVideoFrame {
  int32_t pixelFormat = 0;
  int32_t bufferType = 0;
  // The bindings' record carries a pointer here; the engine never reads it.
  void* reserved = nullptr;
  uint8_t* data = nullptr;
  uint32_t length = 0;  // bytes
  uint32_t width = 0;
  uint32_t height = 0;
  int64_t timestamp = 0;  // ms
  int32_t rotation = 0;   // 0, 1, 2, 3: 0, 90, 180, 270 degrees
};

}  // namespace zelk

#endif  // ZELKCORE_DEFINES_H_
