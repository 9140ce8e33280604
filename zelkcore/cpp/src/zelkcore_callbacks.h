#ifndef ZELKCORE_CALLBACKS_H_
#define ZELKCORE_CALLBACKS_H_

#include <cstdint>

#include "sdk/sdk_base/zelkcore_callback.h"
#include "sdk/sdk_base/zelkcore_device_metrics_provider.h"
#include "sdk/sdk_base/zelkcore_log_callback.h"
#include "zelkcore_defines.h"

namespace zelk {

// Interfaces the application implements besides ZELKCoreCallback (sdk_base)
// and the device metrics and log callbacks. None is owned by the engine.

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

// Captured audio, before and after the engine mixes its sending sources in;
// called on the audio-processing thread.
class ZELKCoreAudioFrameCallback {
 public:
  virtual ~ZELKCoreAudioFrameCallback() = default;
  virtual void OnCapturedRawAudioFrame(ZELKCoreAudioFrame* frame) = 0;
  virtual void OnLocalProcessedAudioFrame(ZELKCoreAudioFrame* frame) = 0;
  // The engine calls none of the three below.
  virtual void OnPlayAudioFrame(ZELKCoreAudioFrame* /*frame*/, const char* /*user_id*/) {}
  virtual void OnMixedPlayAudioFrame(ZELKCoreAudioFrame* /*frame*/) {}
  virtual void OnCustomAudioRenderingFrame(ZELKCoreAudioFrame* /*frame*/) {}
};

// Where external audio comes from when the application provides rather than
// pushes it: each call fills one frame.
class ZELKCoreExternalAudioProvider {
 public:
  virtual ~ZELKCoreExternalAudioProvider() = default;
  virtual void GetAudioFrame(ZELKCoreAudioFrame* frame) = 0;
};

}  // namespace zelk

#endif  // ZELKCORE_CALLBACKS_H_
