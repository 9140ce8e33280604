#ifndef VIDEO_VIDEO_STREAM_ENCODER_SETTINGS_H_
#define VIDEO_VIDEO_STREAM_ENCODER_SETTINGS_H_

namespace webrtc {

class VideoEncoderFactory;

// What a video stream encoder is made from.
struct VideoStreamEncoderSettings {
  // Not owned; must outlive the encoder.
  VideoEncoderFactory* encoder_factory = nullptr;
  int number_of_cores = 1;
};

}  // namespace webrtc

#endif  // VIDEO_VIDEO_STREAM_ENCODER_SETTINGS_H_
