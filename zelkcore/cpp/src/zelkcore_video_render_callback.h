#ifndef ZELKCORE_VIDEO_RENDER_CALLBACK_H_
#define ZELKCORE_VIDEO_RENDER_CALLBACK_H_

#include <cstdint>

namespace zelk {

// A video frame as the application sees it, both ways: pushed in by custom
// capture and handed out by the render callback.
struct ZELKCoreVideoFrame {
  int32_t pixelFormat = 0;  // 1 I420, 3 BGRA, 5 ARGB (libyuv FourCC names)
  int32_t bufferType = 0;
  uint8_t* data = nullptr;
  uint32_t length = 0;  // bytes at data
  uint32_t width = 0;
  uint32_t height = 0;
  int64_t timestamp = 0;  // ms
  int32_t rotation = 0;   // 0, 1, 2, 3 for 0, 90, 180, 270 degrees
};

// 32-bit pixels in the libyuv ARGB FourCC order (bytes B, G, R, A).
struct ZELKCoreImageBuffer {
  const uint8_t* data = nullptr;
  int32_t length = 0;  // bytes
  int32_t width = 0;
  int32_t height = 0;
};

// The application's receiver of decoded or captured frames in the pixel
// format it chose. Called on the thread that produced the frame, with the
// render's lock held: it must not call back into the engine's view or
// callback operations. The frame is valid during the call only.
class ZELKCoreVideoRenderCallback {
 public:
  virtual ~ZELKCoreVideoRenderCallback() = default;
  virtual void OnRenderVideoFrame(const char* user_id, int32_t stream_type,
                                  const ZELKCoreVideoFrame& frame) = 0;
};

}  // namespace zelk

#endif  // ZELKCORE_VIDEO_RENDER_CALLBACK_H_
