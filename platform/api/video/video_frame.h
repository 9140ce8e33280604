#ifndef API_VIDEO_VIDEO_FRAME_H_
#define API_VIDEO_VIDEO_FRAME_H_

#include <cstdint>

#include "api/scoped_refptr.h"
#include "api/video/video_frame_buffer.h"
#include "api/video/video_rotation.h"

namespace webrtc {

// One picture with its timing: a shared buffer plus the metadata that
// travels with it from the source to the encoder or a renderer.
class VideoFrame {
 public:
  // The part of the picture that changed since the previous frame.
  struct UpdateRect {
    int offset_x = 0;
    int offset_y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width == 0 && height == 0; }
    void MakeEmptyUpdate() { width = height = offset_x = offset_y = 0; }
    bool operator==(const UpdateRect& o) const {
      return offset_x == o.offset_x && offset_y == o.offset_y && width == o.width &&
             height == o.height;
    }
  };

  class Builder {
   public:
    Builder() = default;
    VideoFrame build();
    Builder& set_video_frame_buffer(const rtc::scoped_refptr<VideoFrameBuffer>& buffer);
    Builder& set_timestamp_ms(int64_t timestamp_ms);
    Builder& set_timestamp_us(int64_t timestamp_us);
    Builder& set_timestamp_rtp(uint32_t timestamp_rtp);
    Builder& set_ntp_time_ms(int64_t ntp_time_ms);
    Builder& set_rotation(VideoRotation rotation);
    Builder& set_id(uint16_t id);
    Builder& set_update_rect(const UpdateRect& update_rect);

   private:
    uint16_t id_ = 0;
    rtc::scoped_refptr<VideoFrameBuffer> video_frame_buffer_;
    int64_t timestamp_us_ = 0;
    uint32_t timestamp_rtp_ = 0;
    int64_t ntp_time_ms_ = 0;
    VideoRotation rotation_ = kVideoRotation_0;
    bool has_update_rect_ = false;
    UpdateRect update_rect_;
  };

  static constexpr uint16_t kNotSetId = 0;

  VideoFrame(const rtc::scoped_refptr<VideoFrameBuffer>& buffer, VideoRotation rotation,
             int64_t timestamp_us);
  VideoFrame(const VideoFrame&) = default;
  VideoFrame(VideoFrame&&) = default;
  VideoFrame& operator=(const VideoFrame&) = default;
  VideoFrame& operator=(VideoFrame&&) = default;
  ~VideoFrame() = default;

  int width() const;
  int height() const;
  uint32_t size() const;

  uint16_t id() const { return id_; }
  void set_id(uint16_t id) { id_ = id; }

  int64_t timestamp_us() const { return timestamp_us_; }
  void set_timestamp_us(int64_t timestamp_us) { timestamp_us_ = timestamp_us; }
  int64_t render_time_ms() const { return timestamp_us_ / 1000; }

  // The 90 kHz RTP timestamp.
  uint32_t timestamp() const { return timestamp_rtp_; }
  void set_timestamp(uint32_t timestamp) { timestamp_rtp_ = timestamp; }

  int64_t ntp_time_ms() const { return ntp_time_ms_; }
  void set_ntp_time_ms(int64_t ntp_time_ms) { ntp_time_ms_ = ntp_time_ms; }

  VideoRotation rotation() const { return rotation_; }
  void set_rotation(VideoRotation rotation) { rotation_ = rotation; }

  rtc::scoped_refptr<VideoFrameBuffer> video_frame_buffer() const { return video_frame_buffer_; }
  void set_video_frame_buffer(const rtc::scoped_refptr<VideoFrameBuffer>& buffer);

  // Without a rectangle of its own a frame counts as changed everywhere.
  bool has_update_rect() const { return has_update_rect_; }
  UpdateRect update_rect() const;
  void set_update_rect(const UpdateRect& rect);
  void clear_update_rect() {
    has_update_rect_ = true;
    update_rect_.MakeEmptyUpdate();
  }

  bool is_texture() const {
    return video_frame_buffer_ && video_frame_buffer_->type() == VideoFrameBuffer::Type::kNative;
  }

 private:
  VideoFrame(uint16_t id, const rtc::scoped_refptr<VideoFrameBuffer>& buffer,
             int64_t timestamp_us, uint32_t timestamp_rtp, int64_t ntp_time_ms,
             VideoRotation rotation, bool has_update_rect, const UpdateRect& update_rect);

  uint16_t id_;
  rtc::scoped_refptr<VideoFrameBuffer> video_frame_buffer_;
  uint32_t timestamp_rtp_;
  int64_t ntp_time_ms_;
  int64_t timestamp_us_;
  VideoRotation rotation_;
  bool has_update_rect_;
  UpdateRect update_rect_;
};

}  // namespace webrtc

#endif  // API_VIDEO_VIDEO_FRAME_H_
