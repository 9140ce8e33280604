#ifndef API_VIDEO_NV12_BUFFER_H_
#define API_VIDEO_NV12_BUFFER_H_

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "api/scoped_refptr.h"
#include "api/video/video_frame_buffer.h"

namespace webrtc {

// A writable NV12 picture (the layout many cameras deliver).
class NV12Buffer : public NV12BufferInterface {
 public:
  static rtc::scoped_refptr<NV12Buffer> Create(int width, int height);
  static rtc::scoped_refptr<NV12Buffer> Create(int width, int height, int stride_y,
                                               int stride_uv);
  static rtc::scoped_refptr<NV12Buffer> Copy(const I420BufferInterface& i420);

  rtc::scoped_refptr<I420BufferInterface> ToI420() override;
  // Stays NV12, so a camera path never converts twice.
  rtc::scoped_refptr<VideoFrameBuffer> CropAndScale(int offset_x, int offset_y, int crop_width,
                                                    int crop_height, int scaled_width,
                                                    int scaled_height) override;

  int width() const override { return width_; }
  int height() const override { return height_; }
  const uint8_t* DataY() const override { return data_.get(); }
  const uint8_t* DataUV() const override { return data_.get() + stride_y_ * height_; }
  int StrideY() const override { return stride_y_; }
  int StrideUV() const override { return stride_uv_; }

  uint8_t* MutableDataY() { return const_cast<uint8_t*>(DataY()); }
  uint8_t* MutableDataUV() { return const_cast<uint8_t*>(DataUV()); }

  void InitializeData();
  bool CropAndScaleFrom(const NV12BufferInterface& src, int offset_x, int offset_y,
                        int crop_width, int crop_height);

 protected:
  NV12Buffer(int width, int height, int stride_y, int stride_uv);
  ~NV12Buffer() override = default;

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  size_t BufferSize() const;

  const int width_;
  const int height_;
  const int stride_y_;
  const int stride_uv_;
  const std::unique_ptr<uint8_t, FreeDeleter> data_;
};

}  // namespace webrtc

#endif  // API_VIDEO_NV12_BUFFER_H_
