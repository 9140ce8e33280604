#ifndef COMMON_VIDEO_LIBYUV_WEBRTC_LIBYUV_H_
#define COMMON_VIDEO_LIBYUV_WEBRTC_LIBYUV_H_

#include <cstddef>

#include "api/video/video_frame_buffer.h"

namespace webrtc {

// Bytes of an I420 picture without padding.
size_t CalcBufferSize(int width, int height);

// Peak signal-to-noise ratio over all three planes, in dB; 48 for equal
// pictures and -1 when the sizes differ.
double I420PSNR(const I420BufferInterface& reference, const I420BufferInterface& test);

}  // namespace webrtc

#endif  // COMMON_VIDEO_LIBYUV_WEBRTC_LIBYUV_H_
