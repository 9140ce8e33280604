/*
 * Turns negotiated codecs, SSRC layouts and send settings into the video streams of a Call, and
 * carries packets between that Call and the network interface. Two maps keyed by primary SSRC hold
 * the wanted state, and the Recreate functions build an entry's Call stream from it, so an entry
 * can be added before codecs are known and get its stream later. Outgoing packets come from the
 * Call through SendRtp and SendRtcp; incoming ones go to its receiver, and media of an unknown
 * SSRC may start the one default receive stream. SetSendParameters has to succeed before
 * SetSend(true).
 */
#include "media/engine/webrtc_video_channel.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <utility>

#include "rtc_base/logging.h"

namespace cricket {
namespace {

// RTCP sender SSRC of a receive stream when the channel sends nothing.
constexpr uint32_t kDefaultRtcpReceiverSsrc = 1;
// Used for sending and receiving alike, and only when the codec negotiated "nack"; otherwise the
// stream config keeps its own default.
constexpr int kNackHistoryMs = 1000;
// The fixed part of an RTP header. The SSRC fills its last four bytes, 8 to 11, so a shorter
// packet must not be parsed for one.
constexpr size_t kRtpHeaderSize = 12;

// Compares whole entries, so "nack pli" does not count as "nack".
bool HasFeedback(const Codec& codec, const char* value) {
  return std::find(codec.feedback.begin(), codec.feedback.end(), value) != codec.feedback.end();
}

// A prefix match, so a value such as "Enabled-2" counts as well. A value that starts with neither
// word is false both here and in TrialDisabled, which lets the constructor choose the default of
// each trial by the function it calls.
bool TrialEnabled(const webrtc::WebRtcKeyValueConfig* trials, const char* name) {
  return VideoTrialValue(trials, name).rfind("Enabled", 0) == 0;
}

bool TrialDisabled(const webrtc::WebRtcKeyValueConfig* trials, const char* name) {
  return VideoTrialValue(trials, name).rfind("Disabled", 0) == 0;
}

// Names compare without regard to case, as codec names in SDP do. Anything but VP8 and H264
// becomes generic.
webrtc::VideoCodecType CodecTypeOf(const std::string& name) {
  if (strcasecmp(name.c_str(), "VP8") == 0) return webrtc::kVideoCodecVP8;
  if (strcasecmp(name.c_str(), "H264") == 0) return webrtc::kVideoCodecH264;
  return webrtc::kVideoCodecGeneric;
}

// The second SSRC of the `semantics` group starting with `primary`.
uint32_t PairedSsrc(const StreamParams& sp, const char* semantics, uint32_t primary) {
  // For a FID group {100, 200} the primary 100 gives 200. A result of 0 means there is no pair,
  // and the callers test for it before they configure RTX or FEC.
  for (const SsrcGroup& group : sp.ssrc_groups) {
    if (group.semantics == semantics && group.ssrcs.size() >= 2 && group.ssrcs[0] == primary)
      return group.ssrcs[1];
  }
  return 0;
}

// One SSRC for each simulcast layer, in the order of the SIM group, or else just the first SSRC.
// With ssrcs {1, 11} and no SIM group the result is {1}; 11 is then found through PairedSsrc if a
// group ties it to 1. Empty when the stream has no SSRC.
std::vector<uint32_t> PrimarySsrcs(const StreamParams& sp) {
  if (const SsrcGroup* sim = sp.get_ssrc_group(kSimSsrcGroupSemantics)) {
    if (!sim->ssrcs.empty()) return sim->ssrcs;
  }
  if (sp.has_ssrcs()) return {sp.first_ssrc()};
  return {};
}

// Lets a renegotiation that repeats the same settings leave running Call streams alone; false
// makes SetSendParameters and SetRecvParameters tear them down and build new ones.
bool SameSettings(const VideoCodecSettings& a, const VideoCodecSettings& b) {
  return a.codec.id == b.codec.id && a.codec.name == b.codec.name && a.codec.fmtp == b.codec.fmtp &&
         a.codec.feedback == b.codec.feedback && a.ulpfec_payload_type == b.ulpfec_payload_type &&
         a.red_payload_type == b.red_payload_type &&
         a.flexfec_payload_type == b.flexfec_payload_type &&
         a.rtx_payload_type == b.rtx_payload_type && a.fec_kind == b.fec_kind;
}

}  // namespace

// The renderer a receive stream is made with; the target can change
// without touching the stream.
class WebRtcVideoChannel::SinkForwarder : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  // The lock is held while the sink runs, so once set_sink returns, the former sink is no longer
  // in use and may be destroyed. A sink must not call back into set_sink from here, because the
  // mutex is not recursive.
  void OnFrame(const webrtc::VideoFrame& frame) override {
    webrtc::MutexLock lock(&lock_);
    if (sink_) sink_->OnFrame(frame);
  }
  void set_sink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
    webrtc::MutexLock lock(&lock_);
    sink_ = sink;
  }

 private:
  webrtc::Mutex lock_;
  rtc::VideoSinkInterface<webrtc::VideoFrame>* sink_ = nullptr;
};

// The wanted state of one outgoing stream, which outlives its Call stream across rebuilds. `ssrcs`
// holds the primary SSRCs, ssrcs[0] is the map key, and parameters.encodings has one entry for
// each of them in the same order. `stream` is null until a codec is set, or when the Call made
// none.
struct WebRtcVideoChannel::SendStream {
  StreamParams sp;
  std::vector<uint32_t> ssrcs;
  webrtc::RtpParameters parameters;
  VideoOptions options;
  rtc::VideoSourceInterface<webrtc::VideoFrame>* source = nullptr;
  webrtc::VideoSendStream* stream = nullptr;  // owned by the Call
};

// The Call stream is given the address of `forwarder`, so an entry must stay in place while the
// stream lives, and the stream must be destroyed before the entry is erased.
struct WebRtcVideoChannel::RecvStream {
  StreamParams sp;
  bool is_default = false;
  SinkForwarder forwarder;
  webrtc::VideoReceiveStream* stream = nullptr;  // owned by the Call
};

// Creates no streams. The trials are read once, here: matching codecs by name alone has to be
// enabled, while FlexFEC is on unless it is disabled.
WebRtcVideoChannel::WebRtcVideoChannel(webrtc::Call* call, const MediaConfig& config,
                                       const VideoOptions& options,
                                       webrtc::VideoEncoderFactory* encoder_factory,
                                       webrtc::VideoDecoderFactory* decoder_factory,
                                       const webrtc::WebRtcKeyValueConfig* trials)
    : call_(call),
      config_(config),
      options_(options),
      encoder_factory_(encoder_factory),
      decoder_factory_(decoder_factory),
      name_only_codec_match_(TrialEnabled(trials, "ZELK-Video-DiscardVideoFormatParams")),
      flexfec_advertised_(!TrialDisabled(trials, "WebRTC-FlexFEC-03-Advertised")),
      fec_version_2_(IsFecVersion2(trials)) {}

// The Call streams go before the maps do: they use this object as their transport and the entries'
// forwarders as renderers.
WebRtcVideoChannel::~WebRtcVideoChannel() {
  for (auto& entry : send_streams_) {
    if (entry.second->stream) call_->DestroyVideoSendStream(entry.second->stream);
  }
  for (auto& entry : recv_streams_) {
    if (entry.second->stream) call_->DestroyVideoReceiveStream(entry.second->stream);
  }
}

// Since both send functions hold the same lock during the call to the interface, the old interface
// is out of use once this returns. With null, sending fails and returns false.
void WebRtcVideoChannel::SetInterface(NetworkInterface* iface) {
  webrtc::MutexLock lock(&network_lock_);
  network_ = iface;
}

bool WebRtcVideoChannel::SendRtp(const uint8_t* packet, size_t length,
                                 const webrtc::PacketOptions& options) {
  rtc::CopyOnWriteBuffer buffer(packet, length);
  webrtc::MutexLock lock(&network_lock_);
  return network_ != nullptr && network_->SendPacket(&buffer, options);
}

bool WebRtcVideoChannel::SendRtcp(const uint8_t* packet, size_t length) {
  rtc::CopyOnWriteBuffer buffer(packet, length);
  webrtc::MutexLock lock(&network_lock_);
  return network_ != nullptr && network_->SendRtcp(&buffer);
}

void WebRtcVideoChannel::OnPacketReceived(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) {
  // `packet` is passed on as a copy, not moved, because it may have to be delivered a second time
  // below.
  webrtc::PacketReceiver::DeliveryStatus status =
      call_->Receiver()->DeliverPacket(MEDIA_TYPE_VIDEO, packet, packet_time_us);
  if (status != webrtc::PacketReceiver::DELIVERY_UNKNOWN_SSRC || packet.size() < kRtpHeaderSize)
    return;
  const uint8_t* d = packet.data();
  // The SSRC is in network byte order: bytes 00 00 30 39 give 12345.
  const uint32_t ssrc = (uint32_t{d[8]} << 24) | (uint32_t{d[9]} << 16) | (uint32_t{d[10]} << 8) | d[11];
  // The top bit of this byte is the marker, not part of the payload type: 0xE0 gives 96.
  const int payload_type = d[1] & 0x7F;
  // Only media of a negotiated codec starts the default stream; RTX or FEC
  // of an unknown stream is no use without its media.
  bool media = false;
  for (const VideoCodecSettings& s : recv_codecs_) media |= s.codec.id == payload_type;
  // False also when an entry for this SSRC exists already; the packet is then dropped.
  if (!media || !MaybeCreateDefaultRecvStream(ssrc)) return;
  // Delivers the same packet again now that its stream exists, so the first packet, possibly the
  // start of a key frame, is not lost.
  call_->Receiver()->DeliverPacket(MEDIA_TYPE_VIDEO, packet, packet_time_us);
}

void WebRtcVideoChannel::OnRtcpReceived(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) {
  call_->Receiver()->DeliverPacket(MEDIA_TYPE_VIDEO, std::move(packet), packet_time_us);
}

void WebRtcVideoChannel::OnReadyToSend(bool ready) {
  call_->SignalChannelNetworkState(MEDIA_TYPE_VIDEO,
                                   ready ? webrtc::NetworkState::kNetworkUp
                                         : webrtc::NetworkState::kNetworkDown);
}

// Tries the primary SSRC as the map key first, then any SSRC the stream lists, such as that of its
// RTX. The result points into the map's entry and is valid until that entry is removed.
WebRtcVideoChannel::SendStream* WebRtcVideoChannel::FindSendStream(uint32_t ssrc) const {
  auto it = send_streams_.find(ssrc);
  if (it != send_streams_.end()) return it->second.get();
  for (const auto& entry : send_streams_)
    if (entry.second->sp.has_ssrc(ssrc)) return entry.second.get();
  return nullptr;
}

bool WebRtcVideoChannel::AddSendStream(const StreamParams& sp) {
  std::vector<uint32_t> ssrcs = PrimarySsrcs(sp);
  if (ssrcs.empty()) {
    RTC_LOG(LS_ERROR) << "AddSendStream without an SSRC";
    return false;
  }
  // Checks RTX and FEC SSRCs too, not just the primary ones, so that no two send streams share an
  // SSRC.
  for (uint32_t ssrc : sp.ssrcs) {
    if (FindSendStream(ssrc)) {
      RTC_LOG(LS_ERROR) << "Send stream with SSRC " << ssrc << " already exists";
      return false;
    }
  }
  auto stream = std::make_unique<SendStream>();
  stream->sp = sp;
  stream->ssrcs = ssrcs;
  stream->options = options_;
  // One encoding for each primary SSRC; SetRtpSendParameters later insists on this size.
  stream->parameters.encodings.resize(ssrcs.size());
  for (size_t i = 0; i < ssrcs.size(); ++i) stream->parameters.encodings[i].ssrc = ssrcs[i];
  SendStream* raw = stream.get();
  send_streams_[ssrcs[0]] = std::move(stream);
  // Without a send codec this leaves the Call stream null, and the function still succeeds:
  // SetSendParameters builds the stream later.
  RecreateSendStream(raw);
  return true;
}

// Takes only the primary SSRC, unlike FindSendStream; an RTX SSRC gives false. The Call stream is
// destroyed before the entry that holds its pointer.
bool WebRtcVideoChannel::RemoveSendStream(uint32_t ssrc) {
  auto it = send_streams_.find(ssrc);
  if (it == send_streams_.end()) return false;
  if (it->second->stream) call_->DestroyVideoSendStream(it->second->stream);
  send_streams_.erase(it);
  return true;
}

// Needs send_codec_ to be set, which the callers check first.
webrtc::VideoEncoderConfig WebRtcVideoChannel::BuildEncoderConfig(const SendStream& s) const {
  webrtc::VideoEncoderConfig config;
  const Codec& codec = send_codec_->codec;
  config.codec_type = CodecTypeOf(codec.name);
  config.video_format = ToSdpVideoFormat(codec);
  const bool screen = s.options.is_screencast.value_or(false);
  config.content_type = screen ? webrtc::VideoEncoderConfig::ContentType::kScreen
                               : webrtc::VideoEncoderConfig::ContentType::kRealtimeVideo;
  config.stream_type = screen ? webrtc::VideoEncoderConfig::kStreamTypeScreen
                              : webrtc::VideoEncoderConfig::kStreamTypeCamera;
  config.number_of_streams = s.ssrcs.size();
  config.simulcast_layers.resize(s.ssrcs.size());
  for (size_t i = 0; i < s.ssrcs.size() && i < s.parameters.encodings.size(); ++i) {
    const webrtc::RtpEncodingParameters& e = s.parameters.encodings[i];
    webrtc::VideoStream& layer = config.simulcast_layers[i];
    layer.active = e.active;
    // Limits that are not set leave the defaults of VideoStream in place.
    if (e.max_bitrate_bps) layer.max_bitrate_bps = *e.max_bitrate_bps;
    if (e.min_bitrate_bps) layer.min_bitrate_bps = *e.min_bitrate_bps;
    if (e.max_framerate) layer.max_framerate = static_cast<int>(*e.max_framerate);
    layer.scale_resolution_down_by = e.scale_resolution_down_by;
    if (e.num_temporal_layers) layer.num_temporal_layers = static_cast<size_t>(*e.num_temporal_layers);
    layer.rid = e.rid;
    layer.raw_width = e.raw_width;
    layer.raw_height = e.raw_height;
  }
  // Zero or less means no limit was negotiated.
  if (send_max_bandwidth_bps_ > 0) config.max_bitrate_bps = send_max_bandwidth_bps_;
  return config;
}

// Applies settings that a live stream cannot take over, by replacing it. The old stream goes
// first, because the new one uses the same SSRCs.
void WebRtcVideoChannel::RecreateSendStream(SendStream* s) {
  if (s->stream) {
    call_->DestroyVideoSendStream(s->stream);
    s->stream = nullptr;
  }
  if (!send_codec_) return;
  const VideoCodecSettings& codec = *send_codec_;
  webrtc::VideoSendStream::Config config(this);
  config.rtp.ssrcs = s->ssrcs;
  // RIDs are sent for all layers or for none: {"h", "l"} is used, {"h", ""} is not.
  bool all_rids = !s->parameters.encodings.empty();
  for (const auto& e : s->parameters.encodings) all_rids &= !e.rid.empty();
  if (all_rids && s->parameters.encodings.size() == s->ssrcs.size()) {
    for (const auto& e : s->parameters.encodings) config.rtp.rids.push_back(e.rid);
  }
  config.rtp.mid = mid_;
  config.rtp.c_name = s->sp.cname;
  config.rtp.extensions = send_extensions_;
  config.rtp.payload_name = codec.codec.name;
  config.rtp.payload_type = codec.codec.id;
  std::string mode;
  // A missing parameter means mode 0, the default for H.264 over RTP.
  config.rtp.h264_packetization_mode =
      codec.codec.GetParam("packetization-mode", &mode) && mode == "1" ? 1 : 0;
  if (HasFeedback(codec.codec, "nack")) config.rtp.nack.rtp_history_ms = kNackHistoryMs;
  config.rtp.ulpfec.ulpfec_payload_type = codec.ulpfec_payload_type;
  config.rtp.ulpfec.red_payload_type = codec.red_payload_type;
  config.rtp.ulpfec.red_rtx_payload_type = codec.red_rtx_payload_type;
  config.rtp.fec_kind = codec.fec_kind;
  // FEC protects the first primary SSRC alone, and needs both a FEC-FR group for it and a
  // negotiated payload type.
  const uint32_t fec_ssrc = PairedSsrc(s->sp, kFecFrSsrcGroupSemantics, s->ssrcs[0]);
  if (fec_ssrc != 0 && codec.flexfec_payload_type >= 0) {
    config.rtp.flexfec.payload_type = codec.flexfec_payload_type;
    config.rtp.flexfec.ssrc = fec_ssrc;
    config.rtp.flexfec.protected_media_ssrcs = {s->ssrcs[0]};
  }
  if (codec.rtx_payload_type >= 0) {
    std::vector<uint32_t> rtx;
    // RTX is all or nothing, since its SSRCs match the primary ones by position. Primaries {1, 2}
    // with a FID pair for 1 alone give {11, 0}, and the 0 turns RTX off for both.
    for (uint32_t ssrc : s->ssrcs) rtx.push_back(PairedSsrc(s->sp, kFidSsrcGroupSemantics, ssrc));
    if (std::find(rtx.begin(), rtx.end(), 0u) == rtx.end()) {
      config.rtp.rtx.ssrcs = rtx;
      config.rtp.rtx.payload_type = codec.rtx_payload_type;
    }
  }
  config.encoder_settings.encoder_factory = encoder_factory_;
  config.suspend_below_min_bitrate = config_.video.suspend_below_min_bitrate;
  s->stream = call_->CreateVideoSendStream(std::move(config), BuildEncoderConfig(*s));
  // The entry stays with a null stream, so a later SetRtpSendParameters can try again.
  if (s->stream == nullptr) {
    RTC_LOG(LS_ERROR) << "The Call made no video send stream for SSRC " << s->ssrcs[0];
    return;
  }
  // A new Call stream knows neither source nor sending state, so both are restored from what
  // SetVideoSend and SetSend stored. Under load a screencast gives up frame rate rather than
  // resolution, which keeps text readable.
  if (s->source) {
    s->stream->SetSource(s->source, s->options.is_screencast.value_or(false)
                                        ? webrtc::DegradationPreference::MAINTAIN_RESOLUTION
                                        : webrtc::DegradationPreference::BALANCED);
  }
  if (sending_) s->stream->Start();
}

bool WebRtcVideoChannel::AddRecvStream(const StreamParams& sp) {
  if (!sp.has_ssrcs()) return false;
  const uint32_t ssrc = sp.first_ssrc();
  auto it = recv_streams_.find(ssrc);
  if (it != recv_streams_.end()) {
    if (!it->second->is_default) {
      RTC_LOG(LS_ERROR) << "Receive stream with SSRC " << ssrc << " already exists";
      return false;
    }
    // The signalled stream takes over the default one.
    if (it->second->stream) call_->DestroyVideoReceiveStream(it->second->stream);
    recv_streams_.erase(it);
    // Otherwise the next unsignalled SSRC would make MaybeCreateDefaultRecvStream remove the
    // signalled stream in place of a default one.
    default_recv_ssrc_.reset();
  }
  auto stream = std::make_unique<RecvStream>();
  stream->sp = sp;
  RecvStream* raw = stream.get();
  recv_streams_[ssrc] = std::move(stream);
  RecreateRecvStream(raw);
  return true;
}

bool WebRtcVideoChannel::MaybeCreateDefaultRecvStream(uint32_t ssrc) {
  if (recv_streams_.count(ssrc)) return false;
  if (default_recv_ssrc_) {
    // One default stream: a new unsignalled SSRC replaces the old one.
    auto old = recv_streams_.find(*default_recv_ssrc_);
    if (old != recv_streams_.end()) {
      if (old->second->stream) call_->DestroyVideoReceiveStream(old->second->stream);
      recv_streams_.erase(old);
    }
  }
  RTC_LOG(LS_INFO) << "Default receive stream for unsignalled SSRC " << ssrc;
  auto stream = std::make_unique<RecvStream>();
  // An unsignalled stream has no SSRC groups, so it gets neither an RTX nor a FEC SSRC.
  stream->sp.ssrcs = {ssrc};
  stream->is_default = true;
  // Set before the stream is created and started, so that its first frame already has somewhere to
  // go.
  stream->forwarder.set_sink(default_sink_);
  RecvStream* raw = stream.get();
  recv_streams_[ssrc] = std::move(stream);
  default_recv_ssrc_ = ssrc;
  RecreateRecvStream(raw);
  return raw->stream != nullptr;
}

bool WebRtcVideoChannel::RemoveRecvStream(uint32_t ssrc) {
  auto it = recv_streams_.find(ssrc);
  if (it == recv_streams_.end()) return false;
  if (it->second->stream) call_->DestroyVideoReceiveStream(it->second->stream);
  // Keeps default_recv_ssrc_ from naming an entry that is gone.
  if (default_recv_ssrc_ == ssrc) default_recv_ssrc_.reset();
  recv_streams_.erase(it);
  return true;
}

void WebRtcVideoChannel::RecreateRecvStream(RecvStream* r) {
  if (r->stream) {
    call_->DestroyVideoReceiveStream(r->stream);
    r->stream = nullptr;
  }
  // The entry waits without a Call stream until SetRecvParameters brings codecs.
  if (recv_codecs_.empty()) return;
  const uint32_t ssrc = r->sp.first_ssrc();
  webrtc::VideoReceiveStream::Config config(this);
  for (const VideoCodecSettings& s : recv_codecs_) {
    webrtc::VideoReceiveStream::Decoder decoder;
    decoder.payload_type = s.codec.id;
    decoder.video_format = ToSdpVideoFormat(s.codec);
    config.decoders.push_back(decoder);
    // Maps an RTX payload type back to its media, for example 97 to 96, so that a repaired packet
    // gets its original type again.
    if (s.rtx_payload_type >= 0) config.rtp.rtx_associated_payload_types[s.rtx_payload_type] = s.codec.id;
  }
  // The settings that hold for the whole stream (RED, FEC, NACK, REMB, transport-cc) come from the
  // first codec, so the order of recv_codecs_ matters.
  const VideoCodecSettings& first = recv_codecs_[0];
  if (first.red_payload_type >= 0 && first.red_rtx_payload_type >= 0)
    config.rtp.rtx_associated_payload_types[first.red_rtx_payload_type] = first.red_payload_type;
  config.decoder_factory = decoder_factory_;
  config.rtp.remote_ssrc = ssrc;
  // Feedback goes out under the SSRC of a send stream when there is one at the time of the build.
  config.rtp.local_ssrc =
      send_streams_.empty() ? kDefaultRtcpReceiverSsrc : send_streams_.begin()->first;
  config.rtp.rtx_ssrc = PairedSsrc(r->sp, kFidSsrcGroupSemantics, ssrc);
  if (HasFeedback(first.codec, "nack")) config.rtp.nack.rtp_history_ms = kNackHistoryMs;
  config.rtp.remb = HasFeedback(first.codec, "goog-remb");
  config.rtp.transport_cc = HasFeedback(first.codec, "transport-cc");
  config.rtp.ulpfec_payload_type = first.ulpfec_payload_type;
  config.rtp.red_payload_type = first.red_payload_type;
  config.rtp.extensions = recv_extensions_;
  // A FEC-FR stream is received by exactly one FEC receiver: the video
  // receive stream's own (configured here), never also a Call-level FEC
  // receive stream. Both would claim the FEC SSRC, and the stream's own
  // one hands what it rebuilds straight to its packet buffer and NACK, and
  // counts it in the stream's statistics.
  const uint32_t fec_ssrc = PairedSsrc(r->sp, kFecFrSsrcGroupSemantics, ssrc);
  // Three things are needed: a trial that allows FEC, a FEC SSRC paired with this stream, and a
  // negotiated payload type. If one is missing, the FEC config keeps its defaults.
  if ((flexfec_advertised_ || fec_version_2_) && fec_ssrc != 0 && first.flexfec_payload_type >= 0) {
    config.rtp.fec.ssrc = fec_ssrc;
    config.rtp.fec.payload_type = first.flexfec_payload_type;
    config.rtp.fec.kind = first.fec_kind;
  }
  // Renders into the forwarder and not the sink itself, so SetSink need not rebuild the stream.
  config.renderer = &r->forwarder;
  r->stream = call_->CreateVideoReceiveStream(std::move(config));
  if (r->stream == nullptr) {
    RTC_LOG(LS_ERROR) << "The Call made no video receive stream for SSRC " << ssrc;
    return;
  }
  // Receiving has no counterpart to SetSend: a stream runs as soon as it is made.
  r->stream->Start();
}

webrtc::RtpParameters WebRtcVideoChannel::GetRtpSendParameters(uint32_t ssrc) const {
  SendStream* s = FindSendStream(ssrc);
  if (s == nullptr) return webrtc::RtpParameters();
  webrtc::RtpParameters parameters = s->parameters;
  // The mid belongs to the channel and comes from negotiation, so it replaces whatever the stored
  // parameters carry.
  parameters.mid = mid_;
  return parameters;
}

bool WebRtcVideoChannel::SetRtpSendParameters(uint32_t ssrc, const webrtc::RtpParameters& parameters) {
  SendStream* s = FindSendStream(ssrc);
  if (s == nullptr) return false;
  // The number of layers is fixed by the SSRCs given to AddSendStream. All checks come before any
  // change, so a refused call leaves the stream as it was.
  if (parameters.encodings.size() != s->ssrcs.size()) {
    RTC_LOG(LS_ERROR) << "Send parameters with " << parameters.encodings.size()
                      << " encodings for a stream of " << s->ssrcs.size() << " layers";
    return false;
  }
  for (const auto& e : parameters.encodings) {
    // Values that are not set pass. A scale of 0.5 would enlarge the picture and is refused; 1.0
    // keeps its size.
    if ((e.raw_width && *e.raw_width <= 0) || (e.raw_height && *e.raw_height <= 0) ||
        (e.scale_resolution_down_by && *e.scale_resolution_down_by < 1.0) ||
        (e.max_bitrate_bps && *e.max_bitrate_bps <= 0)) {
      RTC_LOG(LS_ERROR) << "Invalid encoding parameters";
      return false;
    }
  }
  // Collected before the parameters are overwritten. RIDs belong to the RTP config, which is fixed
  // when a stream is made, so a changed RID needs a new stream; other changes only reconfigure the
  // encoder.
  std::vector<std::string> old_rids, new_rids;
  for (const auto& e : s->parameters.encodings) old_rids.push_back(e.rid);
  for (const auto& e : parameters.encodings) new_rids.push_back(e.rid);
  s->parameters = parameters;
  // The caller cannot change SSRCs this way; the stream's own are put back.
  for (size_t i = 0; i < s->ssrcs.size(); ++i) s->parameters.encodings[i].ssrc = s->ssrcs[i];
  if (old_rids != new_rids || s->stream == nullptr)
    RecreateSendStream(s);
  else if (send_codec_)
    s->stream->ReconfigureVideoEncoder(BuildEncoderConfig(*s));
  return true;
}

bool WebRtcVideoChannel::SetSendParameters(const VideoSendParameters& params) {
  std::optional<std::vector<VideoCodecSettings>> mapped = MapCodecs(params.codecs);
  // Nothing has been stored yet, so a refusal here or below leaves the former settings and streams
  // in force.
  if (!mapped) return false;
  const std::vector<webrtc::SdpVideoFormat> formats =
      encoder_factory_ ? encoder_factory_->GetSupportedFormats() : std::vector<webrtc::SdpVideoFormat>();
  std::vector<VideoCodecSettings> selected =
      SelectSendVideoCodecs(*mapped, formats, name_only_codec_match_);
  if (selected.empty()) {
    RTC_LOG(LS_ERROR) << "No remote video codec matches a local encoder";
    return false;
  }
  // Compared before the members are overwritten. Only the first selected codec is used for
  // sending, so a change further down the list does not interrupt the streams.
  const bool changed = !send_codec_ || !SameSettings(*send_codec_, selected[0]) ||
                       send_extensions_ != params.extensions ||
                       send_max_bandwidth_bps_ != params.max_bandwidth_bps || mid_ != params.mid;
  send_codec_ = selected[0];
  send_extensions_ = params.extensions;
  send_max_bandwidth_bps_ = params.max_bandwidth_bps;
  mid_ = params.mid;
  if (changed) {
    for (auto& entry : send_streams_) RecreateSendStream(entry.second.get());
  }
  return true;
}

bool WebRtcVideoChannel::SetRecvParameters(const VideoRecvParameters& params) {
  std::optional<std::vector<VideoCodecSettings>> mapped = MapCodecs(params.codecs);
  if (!mapped) return false;
  bool changed = recv_extensions_ != params.extensions || mapped->size() != recv_codecs_.size();
  // Compared position by position, so a mere change of order counts as a change too; the first
  // codec decides the stream-wide settings.
  for (size_t i = 0; !changed && i < mapped->size(); ++i)
    changed = !SameSettings((*mapped)[i], recv_codecs_[i]);
  recv_codecs_ = *mapped;
  recv_extensions_ = params.extensions;
  if (changed) {
    for (auto& entry : recv_streams_) RecreateRecvStream(entry.second.get());
  }
  return true;
}

bool WebRtcVideoChannel::SetSend(bool send) {
  if (send && !send_codec_) {
    RTC_LOG(LS_ERROR) << "SetSend(true) before a send codec was negotiated";
    return false;
  }
  // Remembered for streams made later: RecreateSendStream starts them when this is set.
  sending_ = send;
  for (auto& entry : send_streams_) {
    if (!entry.second->stream) continue;
    if (send)
      entry.second->stream->Start();
    else
      entry.second->stream->Stop();
  }
  return true;
}

bool WebRtcVideoChannel::SetVideoSend(uint32_t ssrc, const VideoOptions* options,
                                      rtc::VideoSourceInterface<webrtc::VideoFrame>* source) {
  SendStream* s = FindSendStream(ssrc);
  if (s == nullptr) return false;
  bool reconfigure = false;
  if (options) {
    // The screencast flag is the one option BuildEncoderConfig reads, so only a change of it needs
    // a new encoder config. Null options keep the former ones.
    reconfigure = options->is_screencast != s->options.is_screencast;
    s->options = *options;
  }
  // Stored even without a Call stream, so RecreateSendStream can attach it later. Null detaches
  // the source. It is not owned, so the caller has to detach it before destroying it.
  s->source = source;
  if (s->stream) {
    if (reconfigure && send_codec_) s->stream->ReconfigureVideoEncoder(BuildEncoderConfig(*s));
    s->stream->SetSource(source, s->options.is_screencast.value_or(false)
                                     ? webrtc::DegradationPreference::MAINTAIN_RESOLUTION
                                     : webrtc::DegradationPreference::BALANCED);
  }
  return true;
}

// Works on an entry without a Call stream too; the forwarder keeps the sink across rebuilds.
bool WebRtcVideoChannel::SetSink(uint32_t ssrc, rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  auto it = recv_streams_.find(ssrc);
  if (it == recv_streams_.end()) return false;
  it->second->forwarder.set_sink(sink);
  return true;
}

void WebRtcVideoChannel::SetDefaultSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  // Kept for default streams still to come; the current one, if any, is switched at once.
  default_sink_ = sink;
  if (default_recv_ssrc_) {
    auto it = recv_streams_.find(*default_recv_ssrc_);
    if (it != recv_streams_.end()) it->second->forwarder.set_sink(sink);
  }
}

void WebRtcVideoChannel::RequestRecvKeyFrame(uint32_t ssrc) {
  auto it = recv_streams_.find(ssrc);
  if (it != recv_streams_.end() && it->second->stream) it->second->stream->RequestKeyFrame();
}

bool WebRtcVideoChannel::GetStats(VideoMediaInfo* info) {
  if (info == nullptr) return false;
  info->senders.clear();
  info->receivers.clear();
  for (auto& entry : send_streams_) {
    VideoSenderInfo sender;
    sender.ssrcs = entry.second->ssrcs;
    // An entry without a Call stream is still listed, with its SSRCs and default statistics.
    if (entry.second->stream) sender.stats = entry.second->stream->GetStats();
    info->senders.push_back(sender);
  }
  for (auto& entry : recv_streams_) {
    VideoReceiverInfo receiver;
    receiver.ssrc = entry.first;
    if (entry.second->stream) receiver.stats = entry.second->stream->GetStats();
    info->receivers.push_back(receiver);
  }
  return true;
}

// Accepts any SSRC of the stream, while GetRecvStream takes only the primary one. Neither result
// may be kept: a rebuild destroys the stream behind it.
webrtc::VideoSendStream* WebRtcVideoChannel::GetSendStream(uint32_t ssrc) {
  SendStream* s = FindSendStream(ssrc);
  return s ? s->stream : nullptr;
}

webrtc::VideoReceiveStream* WebRtcVideoChannel::GetRecvStream(uint32_t ssrc) {
  auto it = recv_streams_.find(ssrc);
  return it == recv_streams_.end() ? nullptr : it->second->stream;
}

}  // namespace cricket
