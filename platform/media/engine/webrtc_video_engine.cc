/*
 * Offers video codecs and header extensions for negotiation and builds video channels on one pair
 * of codec factories. The constructor settles the factories once, and both codec lists and each
 * new channel draw on that pair. Channels receive raw pointers to the factories and the trials, so
 * both must outlive them. Extension ids are counted afresh in each call, so they depend on the
 * rotation switch and trials at that moment.
 */
#include "media/engine/webrtc_video_engine.h"

#include <string>

#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "media/engine/video_codec_list.h"
#include "media/engine/webrtc_video_channel.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "rtc_base/logging.h"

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

// The caller owns the returned channel and must delete it before this engine goes.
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
  static constexpr const char* kDefaults[] = {
      webrtc::kUriTransmissionOffset,      webrtc::kUriAbsSendTime,      webrtc::kUriMid,
      webrtc::kUriTransportSequenceNumber, webrtc::kUriVideoOrientation, webrtc::kUriPlayoutDelay,
      webrtc::kUriVideoContentType,        webrtc::kUriVideoTiming,      webrtc::kUriRid,
      webrtc::kUriRepairedRid,
  };
  // The offer renumbers ids other engines of the bundle already use.
  std::vector<webrtc::RtpExtension> out;
  int id = 1;
  // One read of the atomic serves the whole list, since the setter may run on another thread
  // during the loop.
  const bool rotation_switch = rotation_switch_;
  for (const char* uri : kDefaults) {
    // std::string makes this compare the text and not the pointers. A skipped URI uses up no id,
    // so the numbering has no gaps.
    if (rotation_switch && std::string(uri) != webrtc::kUriVideoOrientation) {
      RTC_LOG(LS_ERROR) << "M94 setting error: mirel";
      continue;
    }
    out.emplace_back(uri, id++);
  }
  out.emplace_back(webrtc::kUriFrameMarking, id++);
  const struct {
    const char* trial;
    const char* uri;
  } gated[] = {
      {"WebRTC-GenericDescriptorAdvertised", webrtc::kUriGenericFrameDescriptor00},
      {"WebRTC-DependencyDescriptorAdvertised", webrtc::kUriDependencyDescriptor},
      {"WebRTC-VideoLayersAllocationAdvertised", webrtc::kUriVideoLayersAllocation},
      {"WebRTC-VideoFrameTrackingIdAdvertised", webrtc::kUriVideoFrameTrackingId},
  };
  // With the switch off the ten defaults take ids 1 to 10 and frame marking 11, so the first
  // enabled trial gets 12. Only the start of the value is matched: "Enabled-x" counts as well.
  for (const auto& g : gated) {
    // A stopped extension is simply not offered.
    if (trials_ != nullptr && trials_->Lookup(g.trial).rfind("Enabled", 0) == 0)
      out.emplace_back(g.uri, id++);
  }
  return out;
}

// Needs a non-null deps and moves both factories out of it, so the same deps cannot supply them to
// a second engine.
std::unique_ptr<VideoEngineInterface> CreateWebRtcVideoEngine(MediaEngineDependencies* deps) {
  return std::make_unique<WebRtcVideoEngine>(std::move(deps->video_encoder_factory),
                                             std::move(deps->video_decoder_factory), deps->trials);
}

}  // namespace cricket
