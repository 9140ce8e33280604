#ifndef COMMON_VIDEO_LIBYUV_WEBRTC_LIBYUV_H_
#define COMMON_VIDEO_LIBYUV_WEBRTC_LIBYUV_H_

#include <cstddef>
#include <cstdint>

#include "api/video/video_frame.h"
#include "api/video/video_frame_buffer.h"

namespace webrtc {

// Pixel layouts of frames handed in by an application.
enum class VideoType { kUnknown = 0, kI420 = 1, kNV21 = 2, kBGRA = 3, kARGB = 4 };

// Bytes of an I420 picture without padding.
size_t CalcBufferSize(int width, int height);
// Bytes a picture of that layout and size takes, unpadded; 0 for an unknown
// layout or a size that is not positive.
size_t CalcBufferSize(VideoType type, int width, int height);
// The libyuv FourCC of a layout (0 for kUnknown).
uint32_t ConvertVideoType(VideoType type);

// Writes the frame's picture as `dst_video_type` into `dst_frame`, which
// holds at least CalcBufferSize(dst_video_type, width, height) bytes; rows
// of packed layouts are `dst_sample_size` bytes apart (0: tightly packed).
// 0, or -1 when the frame has no picture or libyuv refuses the layout.
int ConvertFromI420(const VideoFrame& src_frame, VideoType dst_video_type, int dst_sample_size,
                    uint8_t* dst_frame);

// Peak signal-to-noise ratio over all three planes, in dB; 48 for equal
// pictures and -1 when the sizes differ.
double I420PSNR(const I420BufferInterface& reference, const I420BufferInterface& test);

}  // namespace webrtc

#endif  // COMMON_VIDEO_LIBYUV_WEBRTC_LIBYUV_H_
