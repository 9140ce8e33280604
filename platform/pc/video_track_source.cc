#include "pc/video_track_source.h"

namespace webrtc {

VideoTrackSource::VideoTrackSource(bool remote) : remote_(remote) {}

void VideoTrackSource::AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                                       const rtc::VideoSinkWants& wants) {
  if (auto* s = source()) s->AddOrUpdateSink(sink, wants);
}

void VideoTrackSource::RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) {
  if (auto* s = source()) s->RemoveSink(sink);
}

void VideoTrackSource::SetTargetFormat(int32_t, int32_t, int32_t, int32_t) {}

void VideoTrackSource::SetVideoProcessor(bool, VideoFramePreprocessor*) {}

}  // namespace webrtc
