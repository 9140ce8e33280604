#include "common_video/libyuv/webrtc_libyuv.h"

#include <algorithm>

#include "libyuv/compare.h"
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
    case VideoType::kUnknown:
      break;
  }
  return 0;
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
