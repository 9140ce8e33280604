#include "media/base/adapted_video_track_source.h"

#include "api/video/i420_buffer.h"

namespace rtc {

AdaptedVideoTrackSource::AdaptedVideoTrackSource() = default;
AdaptedVideoTrackSource::AdaptedVideoTrackSource(int required_alignment)
    : video_adapter_(required_alignment) {}
AdaptedVideoTrackSource::~AdaptedVideoTrackSource() = default;

bool AdaptedVideoTrackSource::GetStats(Stats* stats) {
  webrtc::MutexLock lock(&stats_mutex_);
  if (!stats_) return false;
  *stats = *stats_;
  return true;
}

void AdaptedVideoTrackSource::OnFrame(const webrtc::VideoFrame& frame) {
  rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer = frame.video_frame_buffer();
  if (apply_rotation() && frame.rotation() != webrtc::kVideoRotation_0 &&
      buffer->type() != webrtc::VideoFrameBuffer::Type::kNative) {
    rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = buffer->ToI420();
    if (!i420) {
      broadcaster_.OnDiscardedFrame();
      return;
    }
    webrtc::VideoFrame rotated = frame;
    rotated.set_video_frame_buffer(webrtc::I420Buffer::Rotate(*i420, frame.rotation()));
    rotated.set_rotation(webrtc::kVideoRotation_0);
    if (frame.has_update_rect()) {
      rotated.set_update_rect(
          webrtc::VideoFrame::UpdateRect{0, 0, rotated.width(), rotated.height()});
    }
    broadcaster_.OnFrame(rotated);
  } else {
    broadcaster_.OnFrame(frame);
  }
}

void AdaptedVideoTrackSource::AddOrUpdateSink(VideoSinkInterface<webrtc::VideoFrame>* sink,
                                              const VideoSinkWants& wants) {
  broadcaster_.AddOrUpdateSink(sink, wants);
  OnSinkWantsChanged(broadcaster_.wants());
}

void AdaptedVideoTrackSource::RemoveSink(VideoSinkInterface<webrtc::VideoFrame>* sink) {
  broadcaster_.RemoveSink(sink);
  OnSinkWantsChanged(broadcaster_.wants());
}

bool AdaptedVideoTrackSource::apply_rotation() { return broadcaster_.wants().rotation_applied; }

void AdaptedVideoTrackSource::OnSinkWantsChanged(const VideoSinkWants& wants) {
  video_adapter_.OnSinkWants(wants);
}

void AdaptedVideoTrackSource::SetTargetFormat(int32_t width, int32_t height, int32_t fps,
                                              int32_t orientation_mode) {
  OnOutputFormatRequest(width, height, fps, orientation_mode);
}

void AdaptedVideoTrackSource::SetVideoProcessor(bool is_screen,
                                                webrtc::VideoFramePreprocessor* processor) {
  SetVideoFramePreprocessor(is_screen, processor);
}

void AdaptedVideoTrackSource::OnOutputFormatRequest(int32_t width, int32_t height, int32_t fps,
                                                    int32_t orientation_mode) {
  video_adapter_.OnOutputFormatRequest(width, height, fps, orientation_mode);
}

void AdaptedVideoTrackSource::SetVideoFramePreprocessor(
    bool sub_stream, webrtc::VideoFramePreprocessor* preprocessor) {
  broadcaster_.SetVideoFramePreprocessor(sub_stream, preprocessor);
}

bool AdaptedVideoTrackSource::AdaptFrame(int width, int height, int64_t time_us, int rotation,
                                         int* out_width, int* out_height, int* crop_width,
                                         int* crop_height, int* crop_x, int* crop_y) {
  {
    webrtc::MutexLock lock(&stats_mutex_);
    stats_ = Stats{width, height};
  }
  if (!broadcaster_.frame_wanted()) return false;
  const bool rotated = (rotation % 180 != 0) && apply_rotation();
  if (!video_adapter_.AdaptFrameResolution(width, height, time_us * 1000, crop_width,
                                           crop_height, out_width, out_height, rotated)) {
    broadcaster_.OnDiscardedFrame();
    return false;
  }
  *crop_x = (width - *crop_width) / 2;
  *crop_y = (height - *crop_height) / 2;
  return true;
}

}  // namespace rtc
