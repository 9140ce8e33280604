#ifndef ZELKCORE_CALLBACKS_H_
#define ZELKCORE_CALLBACKS_H_

#include <cstdint>

#include "sdk/sdk_base/zelkcore_audio_frame_callback.h"
#include "sdk/sdk_base/zelkcore_callback.h"
#include "sdk/sdk_base/zelkcore_device_metrics_provider.h"
#include "sdk/sdk_base/zelkcore_log_callback.h"
#include "zelkcore_defines.h"

namespace zelk {

// Interfaces the application implements besides those of sdk_base (the
// callback, the device metrics, the log and the audio frame callbacks). None
// is owned by the engine.

// The outcome of RequestVT, on "zelkcore_notify_thread".
class ZELKCoreVTCallback {
 public:
  virtual ~ZELKCoreVTCallback() = default;
  virtual void OnVTResult(ZELKCoreVTResultType type, const char* text, int32_t code,
                          const char* message) = 0;
};

// Decoded or previewed frames in the pixel format the application chose; the
// frame lives for the call only. Called on the thread that renders.
class ZELKCoreVideoRenderCallback {
 public:
  virtual ~ZELKCoreVideoRenderCallback() = default;
  virtual void OnRenderVideoFrame(const char* user_id, int32_t stream_type,
                                  const ZELKCoreVideoFrame& frame) = 0;
};

}  // namespace zelk

#endif  // ZELKCORE_CALLBACKS_H_
