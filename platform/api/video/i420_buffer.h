#ifndef API_VIDEO_I420_BUFFER_H_
#define API_VIDEO_I420_BUFFER_H_

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "api/scoped_refptr.h"
#include "api/video/video_frame_buffer.h"
#include "api/video/video_rotation.h"

namespace webrtc {

// A writable I420 picture in one 64-byte aligned allocation.
class I420Buffer : public I420BufferInterface {
 public:
  // Sizes must be positive and strides at least the plane widths.
  static rtc::scoped_refptr<I420Buffer> Create(int width, int height);
  static rtc::scoped_refptr<I420Buffer> Create(int width, int height, int stride_y, int stride_u,
                                               int stride_v);

  static rtc::scoped_refptr<I420Buffer> Copy(const I420BufferInterface& source);
  static rtc::scoped_refptr<I420Buffer> Copy(int width, int height, const uint8_t* data_y,
                                             int stride_y, const uint8_t* data_u, int stride_u,
                                             const uint8_t* data_v, int stride_v);

  // A copy turned clockwise by `rotation`; 90 and 270 swap the sides.
  static rtc::scoped_refptr<I420Buffer> Rotate(const I420BufferInterface& source,
                                               VideoRotation rotation);

  // Mirror types of the local preview and the encoder's mirror setting.
  enum MirrorType : int32_t {
    kMirrorNone = 0,
    kMirrorHorizontal = 1,
    kMirrorVertical = 2,  // turned by 180 degrees, then mirrored horizontally
    kMirrorRotate180 = 3,
  };
  // A copy of the same size mirrored or turned as `type` says; any other
  // value gives a plain copy.
  static rtc::scoped_refptr<I420Buffer> RotateAndMirror(const I420BufferInterface& source,
                                                        int32_t type);

  static void SetBlack(I420Buffer* buffer);
  // Zeroes every byte, padding included, so encoders never read garbage.
  void InitializeData();

  int width() const override { return width_; }
  int height() const override { return height_; }
  const uint8_t* DataY() const override { return data_.get(); }
  const uint8_t* DataU() const override { return data_.get() + stride_y_ * height_; }
  const uint8_t* DataV() const override {
    return DataU() + stride_u_ * ((height_ + 1) / 2);
  }
  int StrideY() const override { return stride_y_; }
  int StrideU() const override { return stride_u_; }
  int StrideV() const override { return stride_v_; }

  uint8_t* MutableDataY() { return const_cast<uint8_t*>(DataY()); }
  uint8_t* MutableDataU() { return const_cast<uint8_t*>(DataU()); }
  uint8_t* MutableDataV() { return const_cast<uint8_t*>(DataV()); }

  // Scales the crop of `source` into this buffer. False when the crop does
  // not lie inside the source.
  bool CropAndScaleFrom(const I420BufferInterface& source, int offset_x, int offset_y,
                        int crop_width, int crop_height);
  // The largest centred crop of this buffer's aspect ratio, scaled.
  bool CropAndScaleFrom(const I420BufferInterface& source);
  bool ScaleFrom(const I420BufferInterface& source);

 protected:
  I420Buffer(int width, int height, int stride_y, int stride_u, int stride_v);
  ~I420Buffer() override = default;

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  const int width_;
  const int height_;
  const int stride_y_;
  const int stride_u_;
  const int stride_v_;
  const std::unique_ptr<uint8_t, FreeDeleter> data_;
};

}  // namespace webrtc

#endif  // API_VIDEO_I420_BUFFER_H_
