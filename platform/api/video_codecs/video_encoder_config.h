#ifndef API_VIDEO_CODECS_VIDEO_ENCODER_CONFIG_H_
#define API_VIDEO_CODECS_VIDEO_ENCODER_CONFIG_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/video/video_codec_type.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_codec.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// One encoded layer as the encoder is asked to make it. Sizes are in
// pixels, rates in bits per second; -1 means "not set".
struct VideoStream {
  std::string ToString() const;

  int width = 0;
  int height = 0;
  int max_framerate = -1;
  int min_bitrate_bps = -1;
  int target_bitrate_bps = -1;
  int max_bitrate_bps = -1;
  // Input side divided by this gives the layer side (>= 1).
  std::optional<double> scale_resolution_down_by;
  std::optional<size_t> num_temporal_layers;
  int max_qp = -1;
  bool active = true;
  std::string rid;
  // The capture size the application chose for this layer; when set the
  // layer is made at this size (never above the input, aspect kept).
  std::optional<int> raw_width;
  std::optional<int> raw_height;
};

// What the send stream asks of its video stream encoder.
class VideoEncoderConfig {
 public:
  enum class ContentType { kRealtimeVideo, kScreen };

  // Turns the configured layers into the streams for one input size. The
  // send side may supply its own; without one the encoder's default
  // applies (see VideoStreamEncoder).
  class VideoStreamFactoryInterface : public rtc::RefCountInterface {
   public:
    virtual std::vector<VideoStream> CreateEncoderStreams(int width, int height,
                                                          const VideoEncoderConfig& config) = 0;

   protected:
    ~VideoStreamFactoryInterface() override = default;
  };

  // Stream types of the system: 1 screen content, 0 camera; any other value
  // takes neither rule.
  static constexpr int kStreamTypeCamera = 0;
  static constexpr int kStreamTypeScreen = 1;
  static constexpr int kStreamTypeUnset = -1;

  VideoEncoderConfig Copy() const { return *this; }
  std::string ToString() const;

  VideoCodecType codec_type = kVideoCodecGeneric;
  SdpVideoFormat video_format{""};
  ContentType content_type = ContentType::kRealtimeVideo;
  int stream_type = kStreamTypeUnset;
  rtc::scoped_refptr<VideoStreamFactoryInterface> video_stream_factory;
  // How many layers to send; simulcast_layers holds this many entries (the
  // encoder fills missing ones with defaults).
  size_t number_of_streams = 1;
  std::vector<VideoStream> simulcast_layers;
  // Cap on the sum of all layers; <= 0 is no cap.
  int max_bitrate_bps = 0;
  int min_transmit_bitrate_bps = 0;
  // Lets the quality scaler run even when the encoder gives no thresholds.
  bool is_quality_scaling_allowed = false;
  // Codec-specific settings; unset keeps the encoder's defaults.
  std::optional<VideoCodecVP8> vp8_settings;
  std::optional<VideoCodecH264> h264_settings;
  int key_frame_interval = 3000;
};

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_VIDEO_ENCODER_CONFIG_H_
