#include "api/video/nv12_buffer.h"

#include <algorithm>
#include <cstring>

#include "api/video/i420_buffer.h"
#include "libyuv/convert.h"
#include "libyuv/convert_from.h"
#include "libyuv/scale.h"
#include "rtc_base/checks.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

constexpr size_t kBufferAlignment = 64;

size_t Nv12DataSize(int height, int stride_y, int stride_uv) {
  return static_cast<size_t>(stride_y) * height +
         static_cast<size_t>(stride_uv) * ((height + 1) / 2);
}

uint8_t* AllocateAligned(size_t size) {
  size_t rounded = (size + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  void* p = std::aligned_alloc(kBufferAlignment, std::max<size_t>(rounded, kBufferAlignment));
  RTC_CHECK(p) << "out of memory for an NV12 buffer";
  return static_cast<uint8_t*>(p);
}

}  // namespace

NV12Buffer::NV12Buffer(int width, int height, int stride_y, int stride_uv)
    : width_(width),
      height_(height),
      stride_y_(stride_y),
      stride_uv_(stride_uv),
      data_(AllocateAligned(Nv12DataSize(height, stride_y, stride_uv))) {}

size_t NV12Buffer::BufferSize() const { return Nv12DataSize(height_, stride_y_, stride_uv_); }

rtc::scoped_refptr<NV12Buffer> NV12Buffer::Create(int width, int height) {
  return Create(width, height, width, 2 * ((width + 1) / 2));
}

rtc::scoped_refptr<NV12Buffer> NV12Buffer::Create(int width, int height, int stride_y,
                                                  int stride_uv) {
  RTC_CHECK(width > 0 && height > 0) << width << "x" << height;
  RTC_CHECK(stride_y >= width && stride_uv >= 2 * ((width + 1) / 2));
  return new rtc::RefCountedObject<NV12Buffer>(width, height, stride_y, stride_uv);
}

rtc::scoped_refptr<NV12Buffer> NV12Buffer::Copy(const I420BufferInterface& i420) {
  rtc::scoped_refptr<NV12Buffer> buffer = Create(i420.width(), i420.height());
  RTC_CHECK(0 == libyuv::I420ToNV12(i420.DataY(), i420.StrideY(), i420.DataU(), i420.StrideU(),
                                    i420.DataV(), i420.StrideV(), buffer->MutableDataY(),
                                    buffer->StrideY(), buffer->MutableDataUV(),
                                    buffer->StrideUV(), i420.width(), i420.height()));
  return buffer;
}

void NV12Buffer::InitializeData() { std::memset(data_.get(), 0, BufferSize()); }

rtc::scoped_refptr<I420BufferInterface> NV12Buffer::ToI420() {
  rtc::scoped_refptr<I420Buffer> i420 = I420Buffer::Create(width_, height_);
  if (0 != libyuv::NV12ToI420(DataY(), StrideY(), DataUV(), StrideUV(), i420->MutableDataY(),
                              i420->StrideY(), i420->MutableDataU(), i420->StrideU(),
                              i420->MutableDataV(), i420->StrideV(), width_, height_)) {
    return nullptr;
  }
  return i420;
}

bool NV12Buffer::CropAndScaleFrom(const NV12BufferInterface& src, int offset_x, int offset_y,
                                  int crop_width, int crop_height) {
  if (offset_x < 0 || offset_y < 0 || crop_width <= 0 || crop_height <= 0 ||
      crop_width > src.width() - offset_x || crop_height > src.height() - offset_y) {
    return false;
  }
  offset_x &= ~1;
  offset_y &= ~1;
  const uint8_t* y_plane = src.DataY() + src.StrideY() * offset_y + offset_x;
  const uint8_t* uv_plane = src.DataUV() + src.StrideUV() * (offset_y / 2) + offset_x;
  return 0 == libyuv::NV12Scale(y_plane, src.StrideY(), uv_plane, src.StrideUV(), crop_width,
                                crop_height, MutableDataY(), StrideY(), MutableDataUV(),
                                StrideUV(), width(), height(), libyuv::kFilterBox);
}

rtc::scoped_refptr<VideoFrameBuffer> NV12Buffer::CropAndScale(int offset_x, int offset_y,
                                                              int crop_width, int crop_height,
                                                              int scaled_width,
                                                              int scaled_height) {
  rtc::scoped_refptr<NV12Buffer> result = Create(scaled_width, scaled_height);
  if (!result->CropAndScaleFrom(*this, offset_x, offset_y, crop_width, crop_height)) {
    return nullptr;
  }
  return result;
}

}  // namespace webrtc
