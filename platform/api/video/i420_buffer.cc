#include "api/video/i420_buffer.h"

#include <algorithm>
#include <cstring>

#include "libyuv/convert.h"
#include "libyuv/planar_functions.h"
#include "libyuv/rotate.h"
#include "libyuv/scale.h"
#include "rtc_base/checks.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

// SIMD rows of libyuv read in 64-byte steps.
constexpr size_t kBufferAlignment = 64;

size_t I420DataSize(int height, int stride_y, int stride_u, int stride_v) {
  const size_t chroma_rows = static_cast<size_t>((height + 1) / 2);
  return static_cast<size_t>(stride_y) * height + (static_cast<size_t>(stride_u) + stride_v) * chroma_rows;
}

uint8_t* AllocateAligned(size_t size) {
  size_t rounded = (size + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  void* p = std::aligned_alloc(kBufferAlignment, std::max<size_t>(rounded, kBufferAlignment));
  RTC_CHECK(p) << "out of memory for an I420 buffer";
  return static_cast<uint8_t*>(p);
}

}  // namespace

I420Buffer::I420Buffer(int width, int height, int stride_y, int stride_u, int stride_v)
    : width_(width),
      height_(height),
      stride_y_(stride_y),
      stride_u_(stride_u),
      stride_v_(stride_v),
      data_(AllocateAligned(I420DataSize(height, stride_y, stride_u, stride_v))) {}

rtc::scoped_refptr<I420Buffer> I420Buffer::Create(int width, int height) {
  return Create(width, height, width, (width + 1) / 2, (width + 1) / 2);
}

rtc::scoped_refptr<I420Buffer> I420Buffer::Create(int width, int height, int stride_y,
                                                  int stride_u, int stride_v) {
  RTC_CHECK(width > 0 && height > 0) << width << "x" << height;
  RTC_CHECK(stride_y >= width && stride_u >= (width + 1) / 2 && stride_v >= (width + 1) / 2);
  return new rtc::RefCountedObject<I420Buffer>(width, height, stride_y, stride_u, stride_v);
}

rtc::scoped_refptr<I420Buffer> I420Buffer::Copy(const I420BufferInterface& source) {
  return Copy(source.width(), source.height(), source.DataY(), source.StrideY(), source.DataU(),
              source.StrideU(), source.DataV(), source.StrideV());
}

rtc::scoped_refptr<I420Buffer> I420Buffer::Copy(int width, int height, const uint8_t* data_y,
                                                int stride_y, const uint8_t* data_u,
                                                int stride_u, const uint8_t* data_v,
                                                int stride_v) {
  rtc::scoped_refptr<I420Buffer> buffer = Create(width, height);
  RTC_CHECK(0 == libyuv::I420Copy(data_y, stride_y, data_u, stride_u, data_v, stride_v,
                                  buffer->MutableDataY(), buffer->StrideY(),
                                  buffer->MutableDataU(), buffer->StrideU(),
                                  buffer->MutableDataV(), buffer->StrideV(), width, height));
  return buffer;
}

rtc::scoped_refptr<I420Buffer> I420Buffer::Rotate(const I420BufferInterface& src,
                                                  VideoRotation rotation) {
  int rotated_width = src.width();
  int rotated_height = src.height();
  if (rotation == kVideoRotation_90 || rotation == kVideoRotation_270) {
    std::swap(rotated_width, rotated_height);
  }
  rtc::scoped_refptr<I420Buffer> buffer = Create(rotated_width, rotated_height);
  RTC_CHECK(0 == libyuv::I420Rotate(src.DataY(), src.StrideY(), src.DataU(), src.StrideU(),
                                    src.DataV(), src.StrideV(), buffer->MutableDataY(),
                                    buffer->StrideY(), buffer->MutableDataU(), buffer->StrideU(),
                                    buffer->MutableDataV(), buffer->StrideV(), src.width(),
                                    src.height(), static_cast<libyuv::RotationMode>(rotation)));
  return buffer;
}

rtc::scoped_refptr<I420Buffer> I420Buffer::RotateAndMirror(const I420BufferInterface& src,
                                                           int32_t type) {
  RTC_CHECK(src.DataY()) << "src.DataY()";
  RTC_CHECK(src.DataU()) << "src.DataU()";
  RTC_CHECK(src.DataV()) << "src.DataV()";
  rtc::scoped_refptr<I420Buffer> buffer = Create(src.width(), src.height());
  auto rotate180 = [](const I420BufferInterface& from, I420Buffer* to) {
    RTC_CHECK(0 == libyuv::I420Rotate(from.DataY(), from.StrideY(), from.DataU(),
                                      from.StrideU(), from.DataV(), from.StrideV(),
                                      to->MutableDataY(), to->StrideY(), to->MutableDataU(),
                                      to->StrideU(), to->MutableDataV(), to->StrideV(),
                                      from.width(), from.height(), libyuv::kRotate180));
  };
  auto mirror = [](const I420BufferInterface& from, I420Buffer* to) {
    RTC_CHECK(0 == libyuv::I420Mirror(from.DataY(), from.StrideY(), from.DataU(),
                                      from.StrideU(), from.DataV(), from.StrideV(),
                                      to->MutableDataY(), to->StrideY(), to->MutableDataU(),
                                      to->StrideU(), to->MutableDataV(), to->StrideV(),
                                      from.width(), from.height()));
  };
  switch (type) {
    case kMirrorRotate180:
      rotate180(src, buffer.get());
      break;
    case kMirrorVertical: {
      rtc::scoped_refptr<I420Buffer> turned = Create(src.width(), src.height());
      rotate180(src, turned.get());
      mirror(*turned, buffer.get());
      break;
    }
    case kMirrorHorizontal:
      mirror(src, buffer.get());
      break;
    default:
      RTC_CHECK(0 == libyuv::I420Copy(src.DataY(), src.StrideY(), src.DataU(), src.StrideU(),
                                      src.DataV(), src.StrideV(), buffer->MutableDataY(),
                                      buffer->StrideY(), buffer->MutableDataU(),
                                      buffer->StrideU(), buffer->MutableDataV(),
                                      buffer->StrideV(), src.width(), src.height()));
      break;
  }
  return buffer;
}

void I420Buffer::InitializeData() {
  std::memset(data_.get(), 0, I420DataSize(height_, stride_y_, stride_u_, stride_v_));
}

void I420Buffer::SetBlack(I420Buffer* buffer) {
  RTC_CHECK(0 == libyuv::I420Rect(buffer->MutableDataY(), buffer->StrideY(),
                                  buffer->MutableDataU(), buffer->StrideU(),
                                  buffer->MutableDataV(), buffer->StrideV(), 0, 0,
                                  buffer->width(), buffer->height(), 0, 128, 128));
}

bool I420Buffer::CropAndScaleFrom(const I420BufferInterface& src, int offset_x, int offset_y,
                                  int crop_width, int crop_height) {
  if (offset_x < 0 || offset_y < 0 || crop_width <= 0 || crop_height <= 0 ||
      crop_width > src.width() - offset_x || crop_height > src.height() - offset_y) {
    return false;
  }
  // Chroma is subsampled, so the crop starts on an even pixel.
  offset_x &= ~1;
  offset_y &= ~1;
  const int uv_offset_x = offset_x / 2;
  const int uv_offset_y = offset_y / 2;
  const uint8_t* y_plane = src.DataY() + src.StrideY() * offset_y + offset_x;
  const uint8_t* u_plane = src.DataU() + src.StrideU() * uv_offset_y + uv_offset_x;
  const uint8_t* v_plane = src.DataV() + src.StrideV() * uv_offset_y + uv_offset_x;
  return 0 == libyuv::I420Scale(y_plane, src.StrideY(), u_plane, src.StrideU(), v_plane,
                                src.StrideV(), crop_width, crop_height, MutableDataY(),
                                StrideY(), MutableDataU(), StrideU(), MutableDataV(), StrideV(),
                                width(), height(), libyuv::kFilterBox);
}

bool I420Buffer::CropAndScaleFrom(const I420BufferInterface& src) {
  const int crop_width =
      height() > 0 ? std::min(src.width(), width() * src.height() / height()) : src.width();
  const int crop_height =
      width() > 0 ? std::min(src.height(), height() * src.width() / width()) : src.height();
  return CropAndScaleFrom(src, (src.width() - crop_width) / 2, (src.height() - crop_height) / 2,
                          crop_width, crop_height);
}

bool I420Buffer::ScaleFrom(const I420BufferInterface& src) {
  return CropAndScaleFrom(src, 0, 0, src.width(), src.height());
}

}  // namespace webrtc
