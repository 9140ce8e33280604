#ifndef MODULES_VIDEO_CODING_CODECS_H264_H264_BASE_ENCODER_H_
#define MODULES_VIDEO_CODING_CODECS_H264_H264_BASE_ENCODER_H_

#include <optional>
#include <vector>

#include <memory>

#include "api/video/video_frame.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_encoder.h"
#include "common_video/h264/h264_bitstream_parser.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// What the two concrete H.264 encoders (x264 and OpenH264) share: the
// output callback, the quality scaler's QP thresholds and the one-shot
// init/error event counts.
class H264BaseEncoder {
 public:
  static constexpr int kLowH264QpThreshold = 24;
  static constexpr int kHighH264QpThreshold = 37;

  H264BaseEncoder();
  virtual ~H264BaseEncoder();

  virtual int32_t InitEncode(const VideoCodec* codec_settings,
                             const VideoEncoder::Settings& settings) = 0;
  virtual int32_t Release() = 0;
  virtual int32_t Encode(const VideoFrame& frame,
                         const std::vector<VideoFrameType>* frame_types) = 0;
  virtual void SetRates(const VideoEncoder::RateControlParameters& parameters) = 0;
  virtual const char* ImplementationName() const = 0;
  void GetQpThresholds(std::optional<VideoEncoder::QpThresholds>* thresholds) const;

  void set_encoded_image_callback(EncodedImageCallback* callback) {
    encoded_image_callback_ = callback;
  }

  // Event samples recorded, for tests: 0 = init, 1 = error (each once).
  bool init_reported() const { return has_reported_init_; }
  bool error_reported() const { return has_reported_error_; }

 protected:
  void ReportInit();
  void ReportError();
  // The steps every InitEncode starts with: the codec must be H.264 with a
  // frame rate and sides of at least `min_side`, the encoder is released,
  // and several layers must form a usable simulcast. WEBRTC_VIDEO_CODEC_OK
  // with the layer count in `*streams`, else the error to return.
  int32_t BeginInitEncode(const VideoCodec* inst, int min_side, int* streams);

  EncodedImageCallback* encoded_image_callback_ = nullptr;
  VideoEncoder::QpThresholds qp_thresholds_;
  H264BitstreamParser h264_bitstream_parser_;
  Mutex mutex_;

 private:
  bool has_reported_init_ = false;
  bool has_reported_error_ = false;
};

// The concrete encoders; the x264 and OpenH264 headers clash, so no file
// includes both.
std::unique_ptr<H264BaseEncoder> CreateX264Encoder();
std::unique_ptr<H264BaseEncoder> CreateOpenH264Encoder(const SdpVideoFormat& format);

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_H264_BASE_ENCODER_H_
