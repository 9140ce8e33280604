#ifndef ZCORE_VIDEO_FRAME_PREPROCESSOR_H_
#define ZCORE_VIDEO_FRAME_PREPROCESSOR_H_

#include <cstdint>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_preprocessor.h"
#include "rtc_base/synchronization/mutex.h"
#include "water_mark_manager.h"
#include "zelkcore_defines.h"

namespace zelk {

// True for an image with data, both sides above 0 and exactly
// width x height x 4 bytes (counted in 64 bits).
bool IsValidMuteImage(const ZELKCoreImageBuffer& image);

// The engine's hook into every local video source: while the video is
// muted it supplies the mute image at 5 to 10 frames a second in place of
// black, and it hands every outgoing frame to the watermark manager. The
// two hook operations run on the sources' capture threads, the setters on
// the engine thread; one mutex orders them, taken before the watermark
// manager's own.
class ZcoreVideoFramePreprocessor : public webrtc::VideoFramePreprocessor {
 public:
  ZcoreVideoFramePreprocessor();
  ~ZcoreVideoFramePreprocessor() override;

  void ApplyWaterMark(bool sub_stream, bool is_preview, webrtc::VideoFrame* frame) override;
  rtc::scoped_refptr<webrtc::I420BufferInterface> GetMuteImageFrame(int width, int height,
                                                                    int64_t timestamp_ns,
                                                                    bool* has_image,
                                                                    bool* skip) override;

  // Null removes the mute image. An invalid image (IsValidMuteImage) is
  // refused, keeping the old one: false. `fps` is held within 5..10.
  bool SetMuteImage(const ZELKCoreImageBuffer* image, int32_t fps);
  // Not owned; null stops watermarking.
  void SetWaterMarkHolder(WaterMarkManager* holder);
  // Frees the mute image.
  void Reset();

 private:
  // Whether a mute frame goes out at time t; keeps the rate at fps_.
  bool PassGate(int64_t timestamp_ns);

  webrtc::Mutex mutex_;
  std::vector<uint8_t> image_;  // empty: no mute image
  int32_t image_width_ = 0;
  int32_t image_height_ = 0;
  int32_t fps_ = 5;
  bool gate_started_ = false;
  int64_t gate_next_ns_ = 0;
  rtc::scoped_refptr<webrtc::I420Buffer> cached_frame_;
  WaterMarkManager* holder_ = nullptr;
};

}  // namespace zelk

#endif  // ZCORE_VIDEO_FRAME_PREPROCESSOR_H_
