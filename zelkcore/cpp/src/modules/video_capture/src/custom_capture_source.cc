/*
 * Converts a pushed picture to I420, turns its pixels upright and broadcasts the result to the
 * registered sinks. Conversion and rotation are separate steps, each with its own buffer, and the
 * timestamp is settled last. The sinks run inside the delivering call, so a slow sink holds up
 * whoever pushes the frame.
 */
#include "modules/video_capture/src/custom_capture_source.h"

#include "api/video/i420_buffer.h"
#include "libyuv/convert.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {

CustomCaptureSource::CustomCaptureSource() = default;
CustomCaptureSource::~CustomCaptureSource() = default;

void CustomCaptureSource::AddOrUpdateSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink,
                                          const rtc::VideoSinkWants& wants) {
  broadcaster_.AddOrUpdateSink(sink, wants);
}

void CustomCaptureSource::RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  broadcaster_.RemoveSink(sink);
}

int32_t CustomCaptureSource::DeliverCapturedFrame(const uint8_t* data, int32_t length,
                                                  int32_t width, int32_t height,
                                                  webrtc::VideoType type, int32_t rotation,
                                                  int64_t timestamp_ms) {
  // Rounded up so that an odd width keeps its last column: 641 pixels need 321 chroma samples.
  const int chroma_stride = (width + 1) / 2;
  rtc::scoped_refptr<webrtc::I420Buffer> buffer =
      webrtc::I420Buffer::Create(width, height, width, chroma_stride, chroma_stride);
  // The crop starts at 0, 0 and is as large as the source, so nothing is cut off. No rotation is
  // asked for here; the switch below applies it.
  const int result = libyuv::ConvertToI420(
      data, static_cast<size_t>(length), buffer->MutableDataY(), buffer->StrideY(),
      buffer->MutableDataU(), buffer->StrideU(), buffer->MutableDataV(), buffer->StrideV(), 0, 0,
      width, height, width, height, libyuv::kRotate0, webrtc::ConvertVideoType(type));
  if (result < 0) {
    RTC_LOG(LS_ERROR) << "Failed to convert capture frame from type " << static_cast<int>(type)
                      << "to I420.";
    return -1;
  }
  rtc::scoped_refptr<webrtc::VideoFrameBuffer> out = buffer;
  switch (rotation) {
    case 0:
      break;
    case 90:
      // Rotate returns a new buffer with the sides swapped: 640x480 becomes 480x640.
      out = webrtc::I420Buffer::Rotate(*buffer, webrtc::kVideoRotation_90);
      break;
    case 180:
      out = webrtc::I420Buffer::Rotate(*buffer, webrtc::kVideoRotation_180);
      break;
    case 270:
      out = webrtc::I420Buffer::Rotate(*buffer, webrtc::kVideoRotation_270);
      break;
    // An angle that is not a quarter turn, such as 45, is not refused; the picture goes out
    // unturned.
    default:
      out = webrtc::I420Buffer::Rotate(*buffer, webrtc::kVideoRotation_0);
      break;
  }
  const int64_t ms = timestamp_ms == 0 ? rtc::TimeMillis() : timestamp_ms;
  webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                 .set_video_frame_buffer(out)
                                 .set_rotation(webrtc::kVideoRotation_0)
                                 .set_timestamp_rtp(0)
                                 .set_ntp_time_ms(0)
                                 .set_timestamp_us(ms * 1000)
                                 .build();
  // Success means the frame was converted and broadcast, even if no sink is attached.
  broadcaster_.OnFrame(frame);
  return 0;
}

}  // namespace zelk
