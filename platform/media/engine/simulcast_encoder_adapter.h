#ifndef MEDIA_ENGINE_SIMULCAST_ENCODER_ADAPTER_H_
#define MEDIA_ENGINE_SIMULCAST_ENCODER_ADAPTER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_encoder.h"
#include "api/video_codecs/video_encoder_factory.h"

namespace webrtc {

// Simulcast from encoders that make one stream: one encoder per layer, each
// fed the input scaled (centre-cropped to the layer's aspect) to its layer
// size and given its layer's share of the rate. Its output carries the
// layer as spatial index. A layer whose rate is 0 is paused and restarts
// with a key frame. With one stream it is a plain pass-through. Used on the
// encoder queue only.
//
// Frame-rate control (on unless "Mirel-SimulcastFramerateControl" is
// Disabled): each layer runs at half the frame rate of the layer above, so
// the small layers cost little. Under the custom adaptation trials it
// reports the first encoder's scaling settings, so quality scaling works
// for simulcast.
class SimulcastEncoderAdapter : public VideoEncoder {
 public:
  // `factory` is not owned and must outlive the adapter.
  SimulcastEncoderAdapter(VideoEncoderFactory* factory, const SdpVideoFormat& format);
  ~SimulcastEncoderAdapter() override;

  void SetFecControllerOverride(FecControllerOverride* fec_controller_override) override;
  int32_t InitEncode(const VideoCodec* codec_settings, const Settings& settings) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Encode(const VideoFrame& frame, const std::vector<VideoFrameType>* frame_types) override;
  void SetRates(const RateControlParameters& parameters) override;
  void OnPacketLossRateUpdate(float packet_loss_rate) override;
  void OnRttUpdate(int64_t rtt_ms) override;
  void OnLossNotification(const LossNotification& loss_notification) override;
  EncoderInfo GetEncoderInfo() const override;
  void SetUsageState(int usage_state) override;
  void SendExternalVideoEncodedData(const EncodedImage& encoded_image) override;

  size_t NumberOfStreamsForTesting() const { return streams_.size(); }
  bool framerate_control() const { return framerate_control_; }
  int usage_state() const { return usage_state_; }
  bool StreamPausedForTesting(size_t index) const;

 private:
  class StreamCallback;
  struct StreamContext {
    StreamContext();
    ~StreamContext();
    StreamContext(StreamContext&&);
    StreamContext& operator=(StreamContext&&);
    std::unique_ptr<VideoEncoder> encoder;
    std::unique_ptr<StreamCallback> callback;
    int width = 0;
    int height = 0;
    float max_framerate = 0;
    bool paused = false;
    bool needs_key_frame = true;
    // The encode-call count (shifted to the layer's rate) of its last frame.
    int64_t encoded_at = 0;
  };

  EncodedImageCallback::Result OnStreamEncodedImage(size_t stream_index, const EncodedImage& image,
                                                    const CodecSpecificInfo* info);
  void OnStreamDroppedFrame(EncodedImageCallback::DropReason reason);

  VideoEncoderFactory* const factory_;
  const SdpVideoFormat format_;
  // More than one stream; otherwise streams_[0] is driven directly.
  bool simulcast_ = false;
  bool initialized_ = false;
  EncodedImageCallback* callback_ = nullptr;
  FecControllerOverride* fec_controller_override_ = nullptr;
  std::vector<StreamContext> streams_;
  // Kept for the encoder's adaptation; the layers' encoders are not told.
  int usage_state_ = 0;
  const bool framerate_control_;
  const bool custom_adaptation_;
  uint32_t codec_max_framerate_ = 0;
  int64_t encode_calls_ = 0;
};

}  // namespace webrtc

#endif  // MEDIA_ENGINE_SIMULCAST_ENCODER_ADAPTER_H_
