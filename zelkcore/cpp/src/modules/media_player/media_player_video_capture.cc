/*
 * Passes video frames on to a track's sinks by two routes: one forwards them untouched, the other
 * fits them into the configured size. SetVideoResolution sets that size and the next scaled frame
 * picks it up. One mutex covers both the settings and the delivery, so the size cannot change
 * halfway through a frame. The mutex is not recursive and stays held while the sinks run, so a
 * sink must not call the getters or the setter from its callback.
 */
#include "modules/media_player/media_player_video_capture.h"

#include <libyuv/scale.h>

#include "api/video/i420_buffer.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"

namespace zelk {

rtc::scoped_refptr<MediaPlayerVideoCapture> MediaPlayerVideoCapture::Create() {
  return rtc::scoped_refptr<MediaPlayerVideoCapture>(
      new rtc::RefCountedObject<MediaPlayerVideoCapture>());
}

MediaPlayerVideoCapture::MediaPlayerVideoCapture() : rtc::AdaptedVideoTrackSource(2) {}

void MediaPlayerVideoCapture::SetVideoResolution(int width, int height, int fps) {
  if (width == 0 || height == 0 || fps == 0) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile MediaPlayerVideoCapture::SetVideoResolution invalid "
                         "width = "
                      << width << " height = " << height << " fps = " << fps;
    return;
  }
  std::lock_guard<std::mutex> lock(lock_);
  // Adding one before the integer division rounds up: 1279 becomes 1280, while 1280 stays. With
  // even sizes the chroma planes are exactly half as wide and high.
  width_ = (width + 1) / 2 * 2;
  height_ = (height + 1) / 2 * 2;
  fps_ = fps;
  RTC_LOG(LS_INFO) << "mediaplayerfile MediaPlayerVideoCapture::SetVideoResolution width = "
                   << width << " height = " << height << " fps = " << fps;
}

int MediaPlayerVideoCapture::width() {
  std::lock_guard<std::mutex> lock(lock_);
  return width_;
}

int MediaPlayerVideoCapture::height() {
  std::lock_guard<std::mutex> lock(lock_);
  return height_;
}

int MediaPlayerVideoCapture::fps() {
  std::lock_guard<std::mutex> lock(lock_);
  return fps_;
}

void MediaPlayerVideoCapture::OnDirectFrame(const webrtc::VideoFrame& frame) {
  std::lock_guard<std::mutex> lock(lock_);
  AdaptedVideoTrackSource::OnFrame(frame);
}

void MediaPlayerVideoCapture::OnScaledFrame(const webrtc::VideoFrame& frame) {
  std::lock_guard<std::mutex> lock(lock_);
  const int W = width_;
  const int H = height_;
  const int w = frame.width();
  const int h = frame.height();
  // A frame of the right size keeps its own buffer and timestamp; a scaled one is stamped with the
  // current time.
  if (w == W && h == H) {
    AdaptedVideoTrackSource::OnFrame(frame);
    return;
  }
  if (w <= 0 || h <= 0) return;
  // Fit inside W x H with the aspect kept: bars above and below, or at the
  // sides.
  int pic_w = W, pic_h = h * W / w, x = 0, y = 0;
  // 640x480 into 1280x720 first gives pic_h 960, which is too tall, so the height becomes 720, the
  // width 640 * 720 / 480 = 960 and x 160.
  if (pic_h <= H) {
    y = (H - pic_h) / 2;
  } else {
    pic_h = H;
    pic_w = w * H / h;
    x = pic_w < W ? (W - pic_w) / 2 : 0;
  }
  rtc::scoped_refptr<webrtc::I420Buffer> out =
      webrtc::I420Buffer::Create(W, H, W, (W + 1) / 2, (W + 1) / 2);
  // The scaler writes only the picture's rectangle and a new buffer is not cleared, so the bars
  // have to be painted first.
  webrtc::I420Buffer::SetBlack(out.get());
  rtc::scoped_refptr<webrtc::I420BufferInterface> in = frame.video_frame_buffer()->ToI420();
  if (!in) return;
  // Chroma has half the resolution: an x of 437 starts at chroma column 218.
  const int chroma_offset = (y / 2) * out->StrideU() + x / 2;
  libyuv::I420Scale(in->DataY(), in->StrideY(), in->DataU(), in->StrideU(), in->DataV(),
                    in->StrideV(), w, h, out->MutableDataY() + y * out->StrideY() + x,
                    out->StrideY(), out->MutableDataU() + chroma_offset, out->StrideU(),
                    out->MutableDataV() + chroma_offset, out->StrideV(), pic_w, pic_h,
                    libyuv::kFilterBilinear);
  AdaptedVideoTrackSource::OnFrame(webrtc::VideoFrame::Builder()
                                       .set_video_frame_buffer(out)
                                       .set_rotation(webrtc::kVideoRotation_0)
                                       .set_timestamp_rtp(0)
                                       .set_ntp_time_ms(0)
                                       .set_timestamp_ms(rtc::TimeMillis())
                                       .build());
}

}  // namespace zelk
