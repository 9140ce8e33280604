#ifndef API_VIDEO_CODECS_VIDEO_CODEC_H_
#define API_VIDEO_CODECS_VIDEO_CODEC_H_

#include <cstdint>
#include <string>

#include "api/video/video_codec_type.h"

namespace webrtc {

constexpr int kMaxSimulcastStreams = 3;

enum class VideoCodecMode { kRealtimeVideo, kScreensharing };

struct SimulcastStream {
  int width = 0;
  int height = 0;
  float maxFramerate = 0;
  unsigned char numberOfTemporalLayers = 1;
  unsigned int maxBitrate = 0;     // kbps
  unsigned int targetBitrate = 0;  // kbps
  unsigned int minBitrate = 0;     // kbps
  unsigned int qpMax = 0;
  bool active = true;
};

struct VideoCodecVP8 {
  unsigned char numberOfTemporalLayers = 1;
  bool denoisingOn = true;
  bool automaticResizeOn = false;
  bool frameDroppingOn = true;
  int keyFrameInterval = 3000;
};

struct VideoCodecH264 {
  bool frameDroppingOn = true;
  int keyFrameInterval = 3000;
  uint8_t numberOfTemporalLayers = 1;
};

// The settings an encoder is started with.
class VideoCodec {
 public:
  VideoCodec();

  VideoCodecVP8* VP8() { return &vp8_; }
  const VideoCodecVP8& VP8() const { return vp8_; }
  VideoCodecH264* H264() { return &h264_; }
  const VideoCodecH264& H264() const { return h264_; }

  VideoCodecMode GetVideoCodecMode() const { return mode; }
  std::string ToString() const;

  VideoCodecType codecType = kVideoCodecGeneric;
  uint16_t width = 0;
  uint16_t height = 0;
  unsigned int startBitrate = 0;  // kbps
  unsigned int maxBitrate = 0;    // kbps
  unsigned int minBitrate = 0;    // kbps
  uint32_t maxFramerate = 0;
  bool active = true;
  unsigned int qpMax = 56;
  unsigned char numberOfSimulcastStreams = 0;
  SimulcastStream simulcastStream[kMaxSimulcastStreams];
  VideoCodecMode mode = VideoCodecMode::kRealtimeVideo;
  bool expect_encode_from_texture = false;
  // Set by the video stream encoder: start on the hardware encoder.
  bool bForceHardEncoder = false;
  // Set by the hardware fallback wrapper in its copy before it starts the
  // hardware encoder.
  bool bHardwareFallbackActive = false;

 private:
  VideoCodecVP8 vp8_;
  VideoCodecH264 h264_;
};

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_VIDEO_CODEC_H_
