#include "api/video/video_frame.h"

#include "rtc_base/checks.h"

namespace webrtc {

VideoFrame VideoFrame::Builder::build() {
  RTC_CHECK(video_frame_buffer_) << "a frame needs a buffer";
  return VideoFrame(id_, video_frame_buffer_, timestamp_us_, timestamp_rtp_, ntp_time_ms_,
                    rotation_, has_update_rect_, update_rect_);
}

VideoFrame::Builder& VideoFrame::Builder::set_video_frame_buffer(
    const rtc::scoped_refptr<VideoFrameBuffer>& buffer) {
  video_frame_buffer_ = buffer;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_timestamp_ms(int64_t timestamp_ms) {
  timestamp_us_ = timestamp_ms * 1000;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_timestamp_us(int64_t timestamp_us) {
  timestamp_us_ = timestamp_us;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_timestamp_rtp(uint32_t timestamp_rtp) {
  timestamp_rtp_ = timestamp_rtp;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_ntp_time_ms(int64_t ntp_time_ms) {
  ntp_time_ms_ = ntp_time_ms;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_rotation(VideoRotation rotation) {
  rotation_ = rotation;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_id(uint16_t id) {
  id_ = id;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_update_rect(const UpdateRect& update_rect) {
  has_update_rect_ = true;
  update_rect_ = update_rect;
  return *this;
}

VideoFrame::VideoFrame(const rtc::scoped_refptr<VideoFrameBuffer>& buffer,
                       VideoRotation rotation, int64_t timestamp_us)
    : VideoFrame(kNotSetId, buffer, timestamp_us, 0, 0, rotation, false, UpdateRect()) {}

VideoFrame::VideoFrame(uint16_t id, const rtc::scoped_refptr<VideoFrameBuffer>& buffer,
                       int64_t timestamp_us, uint32_t timestamp_rtp, int64_t ntp_time_ms,
                       VideoRotation rotation, bool has_update_rect,
                       const UpdateRect& update_rect)
    : id_(id),
      video_frame_buffer_(buffer),
      timestamp_rtp_(timestamp_rtp),
      ntp_time_ms_(ntp_time_ms),
      timestamp_us_(timestamp_us),
      rotation_(rotation),
      has_update_rect_(has_update_rect),
      update_rect_(update_rect) {
  RTC_CHECK(video_frame_buffer_) << "a frame needs a buffer";
}

int VideoFrame::width() const { return video_frame_buffer_->width(); }
int VideoFrame::height() const { return video_frame_buffer_->height(); }
uint32_t VideoFrame::size() const { return static_cast<uint32_t>(width()) * height(); }

void VideoFrame::set_video_frame_buffer(const rtc::scoped_refptr<VideoFrameBuffer>& buffer) {
  RTC_CHECK(buffer) << "a frame needs a buffer";
  video_frame_buffer_ = buffer;
}

VideoFrame::UpdateRect VideoFrame::update_rect() const {
  if (has_update_rect_) return update_rect_;
  return UpdateRect{0, 0, width(), height()};
}

void VideoFrame::set_update_rect(const UpdateRect& rect) {
  has_update_rect_ = true;
  update_rect_ = rect;
}

}  // namespace webrtc
