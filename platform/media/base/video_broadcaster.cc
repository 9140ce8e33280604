#include "media/base/video_broadcaster.h"

#include <algorithm>
#include <numeric>

#include "rtc_base/logging.h"

namespace rtc {

VideoBroadcaster::VideoBroadcaster() = default;
VideoBroadcaster::~VideoBroadcaster() = default;

void VideoBroadcaster::AddOrUpdateSink(VideoSinkInterface<webrtc::VideoFrame>* sink,
                                       const VideoSinkWants& wants) {
  webrtc::MutexLock lock(&lock_);
  if (!FindSinkPair(sink)) {
    // A new sink has not seen the previous frame, so the next one must be
    // taken as changed everywhere.
    previous_frame_sent_to_all_sinks_ = false;
  }
  VideoSourceBase::AddOrUpdateSink(sink, wants);
  UpdateWants();
}

void VideoBroadcaster::RemoveSink(VideoSinkInterface<webrtc::VideoFrame>* sink) {
  webrtc::MutexLock lock(&lock_);
  VideoSourceBase::RemoveSink(sink);
  UpdateWants();
}

bool VideoBroadcaster::frame_wanted() const {
  webrtc::MutexLock lock(&lock_);
  return !sink_pairs().empty();
}

VideoSinkWants VideoBroadcaster::wants() const {
  webrtc::MutexLock lock(&lock_);
  return current_wants_;
}

void VideoBroadcaster::SetVideoFramePreprocessor(bool sub_stream,
                                                 webrtc::VideoFramePreprocessor* preprocessor) {
  webrtc::MutexLock lock(&lock_);
  sub_stream_ = sub_stream;
  preprocessor_ = preprocessor;
}

void VideoBroadcaster::OnFrame(const webrtc::VideoFrame& frame) {
  webrtc::MutexLock lock(&lock_);
  bool sent_to_all = true;
  for (const SinkPair& pair : sink_pairs()) {
    if (pair.wants.rotation_applied && frame.rotation() != webrtc::kVideoRotation_0) {
      // The source should have turned the frame; a sink that cannot show
      // rotation must not get it raw.
      RTC_LOG(LS_VERBOSE) << "Discarding frame with unexpected rotation.";
      pair.sink->OnDiscardedFrame();
      sent_to_all = false;
      continue;
    }
    const bool is_preview = pair.sink->IsPreview();
    webrtc::VideoFrame out = frame;
    if (!is_preview && pair.wants.black_frames) {
      rtc::scoped_refptr<webrtc::VideoFrameBuffer> substitute;
      if (preprocessor_) {
        bool has_image = false;
        bool skip = false;
        rtc::scoped_refptr<webrtc::I420BufferInterface> image = preprocessor_->GetMuteImageFrame(
            frame.width(), frame.height(), frame.timestamp_us() * 1000, &has_image, &skip);
        if (has_image && skip) {
          sent_to_all = false;
          continue;
        }
        if (has_image && image) substitute = image;
      }
      if (!substitute) substitute = GetBlackFrameBuffer(frame.width(), frame.height());
      out.set_video_frame_buffer(substitute);
      out.set_update_rect(webrtc::VideoFrame::UpdateRect{0, 0, out.width(), out.height()});
    } else if (!previous_frame_sent_to_all_sinks_ && frame.has_update_rect()) {
      // Some sink missed the previous frame: the delta since it is unknown.
      out.set_update_rect(webrtc::VideoFrame::UpdateRect{0, 0, frame.width(), frame.height()});
    }
    if (preprocessor_) preprocessor_->ApplyWaterMark(sub_stream_, is_preview, &out);
    pair.sink->OnFrame(out);
  }
  previous_frame_sent_to_all_sinks_ = sent_to_all;
}

void VideoBroadcaster::OnDiscardedFrame() {
  webrtc::MutexLock lock(&lock_);
  for (const SinkPair& pair : sink_pairs()) pair.sink->OnDiscardedFrame();
}

void VideoBroadcaster::UpdateWants() {
  VideoSinkWants wants;
  wants.rotation_applied = false;
  wants.resolution_alignment = 1;
  for (const SinkPair& pair : sink_pairs()) {
    // A sink that wants black frames still counts: it is sent something.
    if (pair.wants.rotation_applied) wants.rotation_applied = true;
    wants.max_pixel_count = std::min(wants.max_pixel_count, pair.wants.max_pixel_count);
    if (pair.wants.target_pixel_count &&
        (!wants.target_pixel_count || *pair.wants.target_pixel_count < *wants.target_pixel_count)) {
      wants.target_pixel_count = pair.wants.target_pixel_count;
    }
    wants.max_framerate_fps = std::min(wants.max_framerate_fps, pair.wants.max_framerate_fps);
    wants.resolution_alignment =
        std::lcm(wants.resolution_alignment, std::max(1, pair.wants.resolution_alignment));
  }
  if (wants.target_pixel_count && *wants.target_pixel_count >= wants.max_pixel_count) {
    wants.target_pixel_count = wants.max_pixel_count;
  }
  current_wants_ = wants;
}

const rtc::scoped_refptr<webrtc::VideoFrameBuffer>& VideoBroadcaster::GetBlackFrameBuffer(
    int width, int height) {
  if (!black_frame_buffer_ || black_frame_buffer_->width() != width ||
      black_frame_buffer_->height() != height) {
    rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
    webrtc::I420Buffer::SetBlack(buffer.get());
    black_frame_buffer_ = buffer;
  }
  return black_frame_buffer_;
}

}  // namespace rtc
