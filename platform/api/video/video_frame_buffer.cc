#include "api/video/video_frame_buffer.h"

#include "api/video/i420_buffer.h"

namespace webrtc {

rtc::scoped_refptr<VideoFrameBuffer> VideoFrameBuffer::CropAndScale(int offset_x, int offset_y,
                                                                    int crop_width,
                                                                    int crop_height,
                                                                    int scaled_width,
                                                                    int scaled_height) {
  rtc::scoped_refptr<I420BufferInterface> source = ToI420();
  if (!source) return nullptr;
  rtc::scoped_refptr<I420Buffer> result = I420Buffer::Create(scaled_width, scaled_height);
  if (!result->CropAndScaleFrom(*source, offset_x, offset_y, crop_width, crop_height)) {
    return nullptr;
  }
  return result;
}

const I420BufferInterface* VideoFrameBuffer::GetI420() const {
  return type() == Type::kI420 || type() == Type::kI420A
             ? static_cast<const I420BufferInterface*>(this)
             : nullptr;
}

const NV12BufferInterface* VideoFrameBuffer::GetNV12() const {
  return type() == Type::kNV12 ? static_cast<const NV12BufferInterface*>(this) : nullptr;
}

rtc::scoped_refptr<I420BufferInterface> I420BufferInterface::ToI420() { return this; }

}  // namespace webrtc
