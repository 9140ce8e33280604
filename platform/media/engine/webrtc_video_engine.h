#ifndef MEDIA_ENGINE_WEBRTC_VIDEO_ENGINE_H_
#define MEDIA_ENGINE_WEBRTC_VIDEO_ENGINE_H_

#include <atomic>
#include <memory>
#include <vector>

#include "api/transport/webrtc_key_value_config.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "media/base/media_engine_interfaces.h"
#include "media/engine/media_engine_dependencies.h"

namespace cricket {

// The video half of the media engine: owns the encoder and decoder
// factories, offers their codecs (with FEC and RTX, see
// GetPayloadTypesAndDefaultCodecs) and header extensions, and makes the
// video channels over a Call. The rotation switch says whether frames
// are rotated before encoding (true) or sent with their rotation in the
// orientation extension. Worker thread.
class WebRtcVideoEngine : public VideoEngineInterface {
 public:
  WebRtcVideoEngine(std::unique_ptr<webrtc::VideoEncoderFactory> encoder_factory,
                    std::unique_ptr<webrtc::VideoDecoderFactory> decoder_factory,
                    const webrtc::WebRtcKeyValueConfig* trials);
  ~WebRtcVideoEngine() override;

  VideoMediaChannel* CreateMediaChannel(webrtc::Call* call, const MediaConfig& config,
                                        const VideoOptions& options) override;
  std::vector<Codec> send_codecs() const override;
  std::vector<Codec> recv_codecs() const override;
  std::vector<webrtc::RtpExtension> GetRtpHeaderExtensions() const override;

  void SetRotationSwitch(bool rotate_before_encoding) override {
    rotation_switch_ = rotate_before_encoding;
  }
  bool GetRotationSwitch() const override { return rotation_switch_; }

  webrtc::VideoEncoderFactory* encoder_factory() const { return encoder_factory_.get(); }
  webrtc::VideoDecoderFactory* decoder_factory() const { return decoder_factory_.get(); }

 private:
  std::unique_ptr<webrtc::VideoEncoderFactory> encoder_factory_;
  std::unique_ptr<webrtc::VideoDecoderFactory> decoder_factory_;
  const webrtc::WebRtcKeyValueConfig* const trials_;
  // Set from the factory's thread, read when a peer connection is made.
  std::atomic<bool> rotation_switch_{false};
};

// Takes the video factories out of `deps` (the built-in ones when absent).
std::unique_ptr<VideoEngineInterface> CreateWebRtcVideoEngine(MediaEngineDependencies* deps);

}  // namespace cricket

#endif  // MEDIA_ENGINE_WEBRTC_VIDEO_ENGINE_H_
