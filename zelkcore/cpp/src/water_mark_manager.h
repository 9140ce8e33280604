#ifndef WATER_MARK_MANAGER_H_
#define WATER_MARK_MANAGER_H_

#include <cstdint>
#include <map>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/synchronization/mutex.h"

namespace zelk {

// One watermark as the application sets it. Positions and the drawn width
// are fractions of the frame; the drawn height keeps the image's aspect.
struct WaterMarkConfig {
  int32_t type = 0;               // 0 image, the only kind
  const uint8_t* data = nullptr;  // width x height 32-bit pixels, not owned
  int32_t pixel_order = 0;        // 0 libyuv ARGB (B, G, R, A), 1 ABGR (R, G, B, A)
  int32_t width = 0;
  int32_t height = 0;
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.1f;
  uint8_t alpha = 255;  // applied on top of each pixel's own alpha
};

// An image scaled to its drawn size, in I420 with an alpha plane, and where
// it goes in frames of one size.
struct ImageWaterMark {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;   // even
  int32_t height = 0;  // even
  rtc::scoped_refptr<webrtc::I420Buffer> image;
  std::vector<uint8_t> alpha;  // width x height
  // The alpha at the even frame positions the overlay covers, for the
  // chroma planes; made with the overlay (computed when left empty).
  std::vector<uint8_t> chroma_alpha;
};

// The watermarks of the local video streams (key 0 main, 1 sub), drawn by
// alpha into a copy of each outgoing frame. Settings change on the engine
// thread, frames come on the capture threads; one mutex serialises them.
class WaterMarkManager : public rtc::RefCountInterface {
 public:
  // Stores a copy of the config and its pixels for `key`, in place of an
  // earlier one of its type; `preview` says whether previews show it too.
  // False, changing nothing, for a config without pixels or with a side not
  // above 0 or too many pixels to address.
  bool AddWaterMark(int32_t key, const WaterMarkConfig& config, bool preview);
  void RemoveWaterMark(int32_t key);
  // Gives `frame` a watermarked copy of its picture when `key` has a
  // watermark meant for this sink. The frame's own buffer is never written.
  void ApplyWaterMark(int32_t key, bool is_preview, webrtc::VideoFrame* frame);
  void Clear();

 protected:
  ~WaterMarkManager() override = default;

 private:
  struct StoredConfig {
    WaterMarkConfig config;  // data points at pixels
    std::vector<uint8_t> pixels;
  };
  struct Group {
    std::map<int32_t, StoredConfig> configs;     // by type
    std::map<int32_t, ImageWaterMark> overlays;  // by type; built for the last frame size
    bool preview = false;
  };

  // Keeps or builds the overlays for frames of width x height; an overlay
  // drawn 0 wide or high is not built.
  static void RebuildOverlays(Group* group, int width, int height);

  webrtc::Mutex mutex_;
  std::map<int32_t, Group> groups_;
};

rtc::scoped_refptr<WaterMarkManager> CreateWaterMarkManager();

// Blends `overlay` by its alpha into `frame` at the overlay's place,
// clipped at the frame's picture (never into row padding).
void BlendWaterMark(const ImageWaterMark& overlay, webrtc::I420Buffer* frame);

}  // namespace zelk

#endif  // WATER_MARK_MANAGER_H_
