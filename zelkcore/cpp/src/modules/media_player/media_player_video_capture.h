#ifndef MODULES_MEDIA_PLAYER_MEDIA_PLAYER_VIDEO_CAPTURE_H_
#define MODULES_MEDIA_PLAYER_MEDIA_PLAYER_VIDEO_CAPTURE_H_

#include <mutex>

#include "api/scoped_refptr.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "media/base/adapted_video_track_source.h"

namespace zelk {

// The video track source of a publishing player: its frames leave at the
// configured size, scaled with their aspect kept and black bars added. The
// scaling sink is the player's video sink; the direct sink passes frames on
// as they are. Frames come from the player's deliver thread, the size from
// the engine thread; one mutex orders them.
class MediaPlayerVideoCapture : public rtc::AdaptedVideoTrackSource {
 public:
  static rtc::scoped_refptr<MediaPlayerVideoCapture> Create();

  // Each non-zero, rounded up to even; otherwise refused and logged.
  void SetVideoResolution(int width, int height, int fps);
  int width();
  int height();
  int fps();

  rtc::VideoSinkInterface<webrtc::VideoFrame>* scaling_sink() { return &scaling_sink_; }
  rtc::VideoSinkInterface<webrtc::VideoFrame>* direct_sink() { return &direct_sink_; }

 protected:
  MediaPlayerVideoCapture();
  ~MediaPlayerVideoCapture() override = default;

 private:
  class ScalingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
   public:
    explicit ScalingSink(MediaPlayerVideoCapture* owner) : owner_(owner) {}
    void OnFrame(const webrtc::VideoFrame& frame) override { owner_->OnScaledFrame(frame); }

   private:
    MediaPlayerVideoCapture* const owner_;
  };
  class DirectSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
   public:
    explicit DirectSink(MediaPlayerVideoCapture* owner) : owner_(owner) {}
    void OnFrame(const webrtc::VideoFrame& frame) override { owner_->OnDirectFrame(frame); }

   private:
    MediaPlayerVideoCapture* const owner_;
  };

  void OnScaledFrame(const webrtc::VideoFrame& frame);
  void OnDirectFrame(const webrtc::VideoFrame& frame);

  ScalingSink scaling_sink_{this};
  DirectSink direct_sink_{this};
  std::mutex lock_;
  int width_ = 1280;
  int height_ = 720;
  int fps_ = 25;
};

}  // namespace zelk

#endif  // MODULES_MEDIA_PLAYER_MEDIA_PLAYER_VIDEO_CAPTURE_H_
