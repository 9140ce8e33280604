#ifndef PC_REMOTE_VIDEO_TRACK_SOURCE_H_
#define PC_REMOTE_VIDEO_TRACK_SOURCE_H_

#include <atomic>
#include <cstdint>

#include "api/media_stream_interface.h"
#include "api/video/video_track_source_interface.h"
#include "media/base/video_broadcaster.h"

namespace webrtc {

// The source of a remote video track: the video media channel hands it the
// decoded frames of the remote stream (it is the stream's sink), and it
// fans them out to the track's sinks. Frames arrive on a decoder thread;
// sinks may be added and removed from any thread.
class RemoteVideoTrackSource : public VideoTrackSourceInterface,
                               public rtc::VideoSinkInterface<VideoFrame> {
 public:
  RemoteVideoTrackSource() = default;

  // The sink the media channel delivers to.
  rtc::VideoSinkInterface<VideoFrame>* sink() { return this; }
  uint64_t frames_delivered() const { return frames_; }
  // The remote side stopped sending: no more frames come.
  void SetEnded() { state_ = kEnded; }

  // VideoTrackSourceInterface.
  SourceState state() const override { return state_; }
  bool remote() const override { return true; }
  bool is_screencast() const override { return false; }
  // Remote frames come as decoded; the size and processor are the sender's.
  void SetTargetFormat(int32_t, int32_t, int32_t, int32_t) override {}
  void SetVideoProcessor(bool, VideoFramePreprocessor*) override {}
  void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                       const rtc::VideoSinkWants& wants) override {
    broadcaster_.AddOrUpdateSink(sink, wants);
  }
  void RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) override {
    broadcaster_.RemoveSink(sink);
  }

  // VideoSinkInterface, from the media channel.
  void OnFrame(const VideoFrame& frame) override {
    ++frames_;
    broadcaster_.OnFrame(frame);
  }
  void OnDiscardedFrame() override { broadcaster_.OnDiscardedFrame(); }

 protected:
  ~RemoteVideoTrackSource() override = default;

 private:
  rtc::VideoBroadcaster broadcaster_;
  std::atomic<SourceState> state_{kLive};
  std::atomic<uint64_t> frames_{0};
};

// The source of a remote audio track. The decoded audio itself goes from
// the voice media channel to the mixer and the device; what the track
// controls is the stream's output volume.
class RemoteAudioSource : public AudioSourceInterface {
 public:
  bool remote() const override { return true; }

 protected:
  ~RemoteAudioSource() override = default;
};

}  // namespace webrtc

#endif  // PC_REMOTE_VIDEO_TRACK_SOURCE_H_
