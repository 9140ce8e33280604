#include "media/engine/webrtc_video_engine.h"

#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "media/engine/video_codec_list.h"
#include "media/engine/webrtc_video_channel.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"

namespace cricket {

WebRtcVideoEngine::WebRtcVideoEngine(std::unique_ptr<webrtc::VideoEncoderFactory> encoder_factory,
                                     std::unique_ptr<webrtc::VideoDecoderFactory> decoder_factory,
                                     const webrtc::WebRtcKeyValueConfig* trials)
    : encoder_factory_(std::move(encoder_factory)),
      decoder_factory_(std::move(decoder_factory)),
      trials_(trials) {
  if (!encoder_factory_) encoder_factory_ = webrtc::CreateBuiltinVideoEncoderFactory();
  if (!decoder_factory_) decoder_factory_ = webrtc::CreateBuiltinVideoDecoderFactory();
}

WebRtcVideoEngine::~WebRtcVideoEngine() = default;

VideoMediaChannel* WebRtcVideoEngine::CreateMediaChannel(webrtc::Call* call,
                                                         const MediaConfig& config,
                                                         const VideoOptions& options) {
  return new WebRtcVideoChannel(call, config, options, encoder_factory_.get(),
                                decoder_factory_.get(), trials_);
}

std::vector<Codec> WebRtcVideoEngine::send_codecs() const {
  return GetPayloadTypesAndDefaultCodecs(encoder_factory_->GetSupportedFormats(), trials_);
}

std::vector<Codec> WebRtcVideoEngine::recv_codecs() const {
  return GetPayloadTypesAndDefaultCodecs(decoder_factory_->GetSupportedFormats(), trials_);
}

std::vector<webrtc::RtpExtension> WebRtcVideoEngine::GetRtpHeaderExtensions() const {
  return {webrtc::RtpExtension(webrtc::kUriTransmissionOffset, 2),
          webrtc::RtpExtension(webrtc::kUriAbsSendTime, 3),
          webrtc::RtpExtension(webrtc::kUriMid, 4),
          webrtc::RtpExtension(webrtc::kUriTransportSequenceNumber, 5),
          webrtc::RtpExtension(webrtc::kUriVideoOrientation, 6),
          webrtc::RtpExtension(webrtc::kUriPlayoutDelay, 7),
          webrtc::RtpExtension(webrtc::kUriVideoContentType, 8),
          webrtc::RtpExtension(webrtc::kUriVideoTiming, 9),
          webrtc::RtpExtension(webrtc::kUriRid, 10),
          webrtc::RtpExtension(webrtc::kUriRepairedRid, 11),
          webrtc::RtpExtension(webrtc::kUriFrameMarking, 12)};
}

std::unique_ptr<VideoEngineInterface> CreateWebRtcVideoEngine(MediaEngineDependencies* deps) {
  return std::make_unique<WebRtcVideoEngine>(std::move(deps->video_encoder_factory),
                                             std::move(deps->video_decoder_factory), deps->trials);
}

}  // namespace cricket
