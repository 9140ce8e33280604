#ifndef API_VIDEO_CODECS_VIDEO_ENCODER_H_
#define API_VIDEO_CODECS_VIDEO_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/video/encoded_image.h"
#include "api/video/video_bitrate_allocation.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_buffer.h"
#include "api/video/video_frame_type.h"
#include "api/video_codecs/video_codec.h"
#include "modules/video_coding/include/video_codec_interface.h"

namespace webrtc {

class FecControllerOverride {
 public:
  virtual ~FecControllerOverride() = default;
  virtual void SetFecAllowed(bool fec_allowed) = 0;
};

// Where an encoder delivers its frames; called on the encoder's thread.
class EncodedImageCallback {
 public:
  virtual ~EncodedImageCallback() = default;

  struct Result {
    enum Error { OK, ERROR_SEND_FAILED };
    explicit Result(Error error) : error(error) {}
    Result(Error error, uint32_t frame_id) : error(error), frame_id(frame_id) {}
    Error error;
    uint32_t frame_id = 0;
    bool drop_next_frame = false;
  };

  virtual Result OnEncodedImage(const EncodedImage& encoded_image,
                                const CodecSpecificInfo* codec_specific_info) = 0;
  enum class DropReason : uint8_t { kDroppedByMediaOptimizations, kDroppedByEncoder };
  virtual void OnDroppedFrame(DropReason) {}
};

class VideoEncoder {
 public:
  struct QpThresholds {
    QpThresholds(int l, int h) : low(l), high(h) {}
    QpThresholds() = default;
    int low = -1;
    int high = -1;
  };

  // Whether and how the quality scaler may scale this encoder's input.
  struct ScalingSettings {
    enum KOff { kOff };
    ScalingSettings(KOff) {}  // NOLINT
    ScalingSettings(int low, int high) : thresholds(QpThresholds(low, high)) {}
    ScalingSettings(int low, int high, int min_pixels)
        : thresholds(QpThresholds(low, high)), min_pixels_per_frame(min_pixels) {}
    ScalingSettings(const ScalingSettings&) = default;
    ScalingSettings& operator=(const ScalingSettings&) = default;
    ~ScalingSettings() = default;

    static constexpr int kDefaultMinPixelsPerFrame = 320 * 180;
    std::optional<QpThresholds> thresholds;
    int min_pixels_per_frame = kDefaultMinPixelsPerFrame;
  };

  struct EncoderInfo {
    EncoderInfo();
    EncoderInfo(const EncoderInfo&);
    EncoderInfo& operator=(const EncoderInfo&);
    ~EncoderInfo();
    std::string ToString() const;

    ScalingSettings scaling_settings = ScalingSettings::kOff;
    int requested_resolution_alignment = 1;
    bool apply_alignment_to_all_simulcast_layers = false;
    bool supports_native_handle = false;
    std::string implementation_name = "unknown";
    bool has_trusted_rate_controller = false;
    bool is_hardware_accelerated = true;
    bool has_internal_source = false;
    bool supports_simulcast = false;
    std::vector<VideoFrameBuffer::Type> preferred_pixel_formats{VideoFrameBuffer::Type::kI420};
  };

  struct RateControlParameters {
    RateControlParameters();
    RateControlParameters(const VideoBitrateAllocation& bitrate, double framerate_fps);
    VideoBitrateAllocation target_bitrate;
    VideoBitrateAllocation bitrate;
    double framerate_fps = 0.0;
  };

  struct LossNotification {
    uint32_t timestamp_of_last_decodable = 0;
    uint32_t timestamp_of_last_received = 0;
    std::optional<bool> dependencies_of_last_received_decodable;
    std::optional<bool> last_received_decodable;
  };

  struct Capabilities {
    explicit Capabilities(bool loss_notification) : loss_notification(loss_notification) {}
    bool loss_notification;
  };

  struct Settings {
    Settings(const Capabilities& capabilities, int number_of_cores, size_t max_payload_size)
        : capabilities(capabilities),
          number_of_cores(number_of_cores),
          max_payload_size(max_payload_size) {}
    Capabilities capabilities;
    int number_of_cores;
    size_t max_payload_size;
  };

  virtual ~VideoEncoder() = default;

  virtual void SetFecControllerOverride(FecControllerOverride* fec_controller_override);
  virtual int32_t InitEncode(const VideoCodec* codec_settings, const Settings& settings) = 0;
  virtual int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) = 0;
  virtual int32_t Release() = 0;
  // `frame_types` (may be null) holds one entry per simulcast stream.
  virtual int32_t Encode(const VideoFrame& frame,
                         const std::vector<VideoFrameType>* frame_types) = 0;
  virtual void SetRates(const RateControlParameters& parameters) = 0;
  virtual void OnPacketLossRateUpdate(float packet_loss_rate);
  virtual void OnRttUpdate(int64_t rtt_ms);
  virtual void OnLossNotification(const LossNotification& loss_notification);
  virtual EncoderInfo GetEncoderInfo() const;

  // The adaptation's usage state (3: overused), for encoders that switch
  // to hardware under load.
  virtual void SetUsageState(int usage_state);
  // Pre-encoded media from an external source; software encoders ignore it.
  virtual void SendExternalVideoEncodedData(const EncodedImage& encoded_image);
};

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_VIDEO_ENCODER_H_
