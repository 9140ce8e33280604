#include "common_video/libyuv/webrtc_libyuv.h"

#include <algorithm>

#include "libyuv/compare.h"
#include "libyuv/convert_from.h"
#include "libyuv/video_common.h"

namespace webrtc {
namespace {

// libyuv reports identical pictures as 128 dB; quality tables cap at 48.
constexpr double kPerfectPsnr = 48.0;

}  // namespace

size_t CalcBufferSize(int width, int height) {
  const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
  return static_cast<size_t>(width) * height + 2 * chroma;
}

size_t CalcBufferSize(VideoType type, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  switch (type) {
    case VideoType::kI420:
    case VideoType::kNV21:
      return CalcBufferSize(width, height);
    case VideoType::kBGRA:
    case VideoType::kARGB:
      return static_cast<size_t>(width) * height * 4;
    case VideoType::kUnknown:
      break;
  }
  return 0;
}

uint32_t ConvertVideoType(VideoType type) {
  switch (type) {
    case VideoType::kI420:
      return libyuv::FOURCC_I420;
    case VideoType::kNV21:
      return libyuv::FOURCC_NV21;
    case VideoType::kBGRA:
      return libyuv::FOURCC_BGRA;
    case VideoType::kARGB:
      return libyuv::FOURCC_ARGB;
    case VideoType::kUnknown:
      break;
  }
  return 0;
}

int ConvertFromI420(const VideoFrame& src_frame, VideoType dst_video_type, int dst_sample_size,
                    uint8_t* dst_frame) {
  const uint32_t fourcc = ConvertVideoType(dst_video_type);
  rtc::scoped_refptr<VideoFrameBuffer> buffer = src_frame.video_frame_buffer();
  if (fourcc == 0 || !buffer || !dst_frame) return -1;
  rtc::scoped_refptr<I420BufferInterface> i420 = buffer->ToI420();
  if (!i420) return -1;
  return libyuv::ConvertFromI420(i420->DataY(), i420->StrideY(), i420->DataU(), i420->StrideU(),
                                 i420->DataV(), i420->StrideV(), dst_frame, dst_sample_size,
                                 i420->width(), i420->height(), fourcc) == 0
             ? 0
             : -1;
}

double I420PSNR(const I420BufferInterface& ref, const I420BufferInterface& test) {
  if (ref.width() != test.width() || ref.height() != test.height()) return -1;
  const double psnr = libyuv::I420Psnr(ref.DataY(), ref.StrideY(), ref.DataU(), ref.StrideU(),
                                       ref.DataV(), ref.StrideV(), test.DataY(), test.StrideY(),
                                       test.DataU(), test.StrideU(), test.DataV(), test.StrideV(),
                                       test.width(), test.height());
  return std::min(psnr, kPerfectPsnr);
}

}  // namespace webrtc
