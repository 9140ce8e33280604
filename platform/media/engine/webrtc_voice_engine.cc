/*
 * Runs the audio side of calls: an engine holds the audio device, the processing and the codec
 * factories, and its channels turn negotiated parameters into streams on a Call. Init creates the
 * shared audio state, codec lists and default options. A channel stores what was negotiated, and
 * MakeSendConfig and MakeRecvConfig rebuild whole stream configs from it, so a change reaches
 * existing streams only through a reconfigure. Packets leave through the network interface under a
 * lock and enter through the Call's receiver, where an unknown SSRC may open a stream. Options
 * belong to the engine, so channels share them.
 */
#include "media/engine/webrtc_voice_engine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/task_queue/task_queue_factory.h"
#include "media/engine/audio_processing_options.h"
#include "media/engine/video_codec_list.h"
#include "modules/audio_processing/impl/audio_processing_builder.h"
#include "modules/rtp_rtcp/source/rtp_extension_support.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace cricket {
namespace {

// Both FEC names serve twice: as the codec name offered by CollectCodecs and as the name
// IsFecCodec looks for in negotiated lists.
constexpr char kFlexfecCodecName[] = "flexfec-03";
constexpr char kCrsfecCodecName[] = "crsfec";
constexpr char kFlexfecAdvertisedTrial[] = "WebRTC-FlexFEC-03-Advertised";
constexpr char kMinimizeResamplingTrial[] = "WebRTC-Audio-MinimizeResamplingOnMobile";

// The size check must come first, because std::equal reads as many characters from b as a has. The
// casts matter as well: std::tolower is undefined for negative char values.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsFecCodec(const std::string& name) {
  return EqualsNoCase(name, kFlexfecCodecName) || EqualsNoCase(name, kCrsfecCodecName);
}

bool HasFeedback(const Codec& codec, const std::string& value) {
  return std::find(codec.feedback.begin(), codec.feedback.end(), value) != codec.feedback.end();
}

// A codec without a channel count (0 or less) is taken as mono, so the factories are never asked
// about a format with zero channels.
webrtc::SdpAudioFormat ToSdpAudioFormat(const Codec& codec) {
  webrtc::SdpAudioFormat::Parameters params;
  for (const auto& p : codec.Params()) params[p.first] = p.second;
  return webrtc::SdpAudioFormat(codec.name, codec.clockrate,
                                codec.channels > 0 ? static_cast<size_t>(codec.channels) : 1,
                                std::move(params));
}

Codec MakeFecCodec(int id, const char* name) {
  Codec codec;
  codec.id = id;
  codec.name = name;
  codec.clockrate = 48000;
  codec.channels = 2;
  codec.SetParam("repair-window", "10000000");
  return codec;
}

std::string Trial(const webrtc::WebRtcKeyValueConfig* trials, const std::string& name) {
  return VideoTrialValue(trials, name);
}

// Tests for a prefix, so "Enabled" and "Enabled-x" both count, while "Disabled" does not.
bool TrialEnabled(const webrtc::WebRtcKeyValueConfig* trials, const std::string& name) {
  return Trial(trials, name).rfind("Enabled", 0) == 0;
}

// Keeps the extensions audio supports, with ids from 1 to 255. The first entry wins when a URI or
// an id comes twice: of {level, 1} and {mid, 1} only the level stays, since one id cannot name two
// extensions.
std::vector<webrtc::RtpExtension> FilterAudioExtensions(
    const std::vector<webrtc::RtpExtension>& extensions) {
  std::vector<webrtc::RtpExtension> out;
  for (const webrtc::RtpExtension& e : extensions) {
    if (!webrtc::IsRtpExtensionSupportedForAudio(e.uri) || e.id < 1 || e.id > 255) continue;
    const bool duplicate = std::any_of(out.begin(), out.end(), [&](const webrtc::RtpExtension& o) {
      return o.uri == e.uri || o.id == e.id;
    });
    if (!duplicate) out.push_back(e);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// WebRtcVoiceEngine

constexpr int WebRtcVoiceEngine::kOpusPayloadType;
constexpr int WebRtcVoiceEngine::kFlexfecPayloadType;
constexpr int WebRtcVoiceEngine::kCrsfecPayloadType;
constexpr int WebRtcVoiceEngine::kNackRtpHistoryMs;

// Takes the shared and owned parts out of deps by move, so the same deps cannot build a second
// engine with them. deps must not be null here; CreateWebRtcVoiceEngine checks that.
WebRtcVoiceEngine::WebRtcVoiceEngine(MediaEngineDependencies* deps)
    : task_queue_factory_(deps->task_queue_factory),
      adm_(std::move(deps->adm)),
      encoder_factory_(std::move(deps->audio_encoder_factory)),
      decoder_factory_(std::move(deps->audio_decoder_factory)),
      audio_mixer_(std::move(deps->audio_mixer)),
      apm_(std::move(deps->audio_processing)),
      audio_frame_processor_(deps->audio_frame_processor),
      trials_(deps->trials),
      audio_effecter_(std::move(deps->audio_effecter)),
      media_player_mgr_(std::move(deps->media_player_mgr)) {
  // A task queue factory that was passed in stays the caller's and must outlive the engine.
  // Otherwise the engine makes its own, and the raw pointer simply refers to that one.
  if (task_queue_factory_ == nullptr) {
    owned_task_queue_factory_ = webrtc::CreateDefaultTaskQueueFactory();
    task_queue_factory_ = owned_task_queue_factory_.get();
  }
  if (!encoder_factory_) encoder_factory_ = webrtc::CreateBuiltinAudioEncoderFactory();
  if (!decoder_factory_) decoder_factory_ = webrtc::CreateBuiltinAudioDecoderFactory();
  // Without one given, the platform's own processing runs on the capture.
  if (!apm_) apm_ = webrtc::AudioProcessingBuilder().Create();
}

// Shuts down in dependency order: the dump and the audio flow stop first, then the effecter and
// the media player lose the audio state, then the engine lets go of it. The device is terminated
// last, after its users here have been dealt with.
WebRtcVoiceEngine::~WebRtcVoiceEngine() {
  StopAecDump();
  if (adm_) {
    adm_->StopPlayout();
    adm_->StopRecording();
  }
  if (audio_effecter_) audio_effecter_->RegisterAudioState(nullptr);
  if (media_player_mgr_) media_player_mgr_->RegisterAudioState(nullptr);
  audio_state_ = nullptr;
  if (adm_) adm_->Terminate();
}

// Calling it again does nothing. The calling thread is handed to the effecter and the media player
// as their worker thread, so this must be called on the worker.
void WebRtcVoiceEngine::Init() {
  if (initialized_) return;
  initialized_ = true;
  if (!adm_) {
    adm_ = webrtc::AudioDeviceModule::Create(webrtc::AudioDeviceModule::kPlatformDefaultAudio,
                                             task_queue_factory_);
  }
  // A device the caller has already initialized is not initialized again. A failure is only
  // logged, and the engine goes on with the remaining setup.
  if (adm_ && !adm_->Initialized() && adm_->Init() != 0)
    RTC_LOG(LS_ERROR) << "Audio device initialization failed";

  webrtc::AudioState::Config config;
  config.audio_mixer = audio_mixer_;
  config.audio_processing = apm_;
  config.audio_device_module = adm_;
  config.audio_frame_processor = audio_frame_processor_;
  audio_state_ = webrtc::AudioState::Create(config);

  if (audio_effecter_) {
    audio_effecter_->RegisterAudioState(audio_state_);
    audio_effecter_->SetWorkerThread(rtc::Thread::Current());
  }
  if (media_player_mgr_) {
    media_player_mgr_->RegisterAudioState(audio_state_);
    media_player_mgr_->SetWorkerThread(rtc::Thread::Current());
  }

  send_codecs_ = CollectCodecs(encoder_factory_.get(), trials_, true);
  recv_codecs_ = CollectCodecs(encoder_factory_.get(), trials_, false);

  AudioOptions defaults;
  defaults.echo_cancellation = true;
  defaults.auto_gain_control = true;
  defaults.noise_suppression = true;
  defaults.highpass_filter = true;
  defaults.stereo_swapping = false;
  defaults.audio_jitter_buffer_max_packets = 200;
  defaults.audio_jitter_buffer_fast_accelerate = false;
  defaults.audio_jitter_buffer_min_delay_ms = 0;
  defaults.audio_jitter_buffer_enable_rtx_handling = false;
  defaults.typing_detection = true;
  defaults.experimental_agc = false;
  defaults.experimental_ns = false;
  defaults.residual_echo_detector = true;
  // Comes last because ApplyOptions asks the device for built-in effects and sets the stereo
  // swapping on the audio state, and both must exist by then.
  ApplyOptions(defaults);
}

bool WebRtcVoiceEngine::FlexfecAdvertised(const webrtc::WebRtcKeyValueConfig* trials) {
  return TrialEnabled(trials, kFlexfecAdvertisedTrial);
}

bool WebRtcVoiceEngine::CrsfecEnabled(const webrtc::WebRtcKeyValueConfig* trials) {
  return IsFecVersion2(trials);
}

// Builds a codec list with distinct payload types: first what the factory supports, in its order,
// then the FEC codecs the trials allow. Static, so it depends on the arguments alone.
std::vector<Codec> WebRtcVoiceEngine::CollectCodecs(webrtc::AudioEncoderFactory* factory,
                                                    const webrtc::WebRtcKeyValueConfig* trials,
                                                    bool send) {
  std::vector<Codec> out;
  int next_dynamic = 96;
  // Gives the wanted payload type if it is free, else the next free one from 96 to 127, else -1.
  // Example: three codecs that all want 96 get 96, 97 and 98, provided none of these is taken
  // already. next_dynamic only moves forward, so a number is not tried twice.
  auto take_payload_type = [&](int wanted) {
    const bool used = std::any_of(out.begin(), out.end(), [&](const Codec& c) { return c.id == wanted; });
    if (!used) return wanted;
    while (next_dynamic <= 127 &&
           std::any_of(out.begin(), out.end(), [&](const Codec& c) { return c.id == next_dynamic; }))
      ++next_dynamic;
    return next_dynamic <= 127 ? next_dynamic++ : -1;
  };
  if (factory != nullptr) {
    for (const webrtc::AudioCodecEntry& entry : factory->GetSupportedEncoders()) {
      Codec codec;
      codec.name = entry.format.name;
      codec.clockrate = entry.format.clockrate_hz;
      codec.channels = static_cast<int>(entry.format.num_channels);
      for (const auto& p : entry.format.parameters) codec.SetParam(p.first, p.second);
      codec.id = take_payload_type(EqualsNoCase(codec.name, "opus") ? kOpusPayloadType : 96);
      // The dynamic range is used up, so the list ends here with the codecs that did get a payload
      // type.
      if (codec.id < 0) break;
      if (entry.info.supports_network_adaption) codec.feedback.push_back("transport-cc");
      // Lost FEC packets are not asked for again, so a FEC codec from the factory carries no nack
      // feedback.
      if (!IsFecCodec(codec.name)) codec.feedback.push_back("nack");
      out.push_back(codec);
    }
  }
  // Adds a FEC codec unless the factory has already listed one of that name in any letter case.
  // With no payload type left the codec is silently left out.
  auto add_once = [&](const char* name, int pt) {
    const bool present = std::any_of(out.begin(), out.end(),
                                     [&](const Codec& c) { return EqualsNoCase(c.name, name); });
    if (present) return;
    const int id = take_payload_type(pt);
    if (id >= 0) out.push_back(MakeFecCodec(id, name));
  };
  // flexfec is listed for receiving only, whereas crsfec goes into both lists.
  if (!send && FlexfecAdvertised(trials)) add_once(kFlexfecCodecName, kFlexfecPayloadType);
  if (CrsfecEnabled(trials)) add_once(kCrsfecCodecName, kCrsfecPayloadType);
  return out;
}

std::vector<webrtc::RtpExtension> WebRtcVoiceEngine::GetRtpHeaderExtensions() const {
  // One bundle, one id space: an id names the same extension in the video
  // section (abs-send-time 3, MID 4, transport-wide 5 there too), and the
  // audio-only ones take ids video leaves free.
  return {webrtc::RtpExtension(webrtc::kUriAudioLevel, 1),
          webrtc::RtpExtension(webrtc::kUriAbsSendTime, 3),
          webrtc::RtpExtension(webrtc::kUriMid, 4),
          webrtc::RtpExtension(webrtc::kUriTransportSequenceNumber, 5),
          webrtc::RtpExtension(webrtc::kUriAudioRetransmit, 13)};
}

// Takes ownership of the file: it is closed here on failure, or by StopAecDump after success, so
// the caller must not close it. A null file is refused at once and leaves a running dump alone.
bool WebRtcVoiceEngine::StartAecDump(FILE* file, int64_t max_size_bytes) {
  if (file == nullptr) return false;
  if (!apm_) {
    std::fclose(file);
    return false;
  }
  // Ends the previous dump and closes its file before the new one is attached. If attaching then
  // fails, no dump is running.
  StopAecDump();
  // The processing module writes by name; the open descriptor has one.
  const std::string path = "/proc/self/fd/" + std::to_string(fileno(file));
  // A limit of zero or less is passed on as -1.
  const bool ok = apm_->CreateAndAttachAecDump(path, max_size_bytes > 0 ? max_size_bytes : -1);
  if (!ok) {
    std::fclose(file);
    return false;
  }
  // The file has to stay open while the dump runs, because the path given to the module goes
  // through its descriptor.
  aec_dump_file_ = file;
  return true;
}

// Detaches before closing, so that the module is done with the dump when the file goes. It may be
// called with no dump running, as the destructor does.
void WebRtcVoiceEngine::StopAecDump() {
  if (apm_) apm_->DetachAecDump();
  if (aec_dump_file_ != nullptr) {
    std::fclose(aec_dump_file_);
    aec_dump_file_ = nullptr;
  }
}

// Applies a possibly partial set of options: unset fields leave the engine's earlier values as
// they are. A copy is adjusted step by step, first by fixed rules, then by the trial, then by what
// the device can do itself, and only the result goes to the processing module.
bool WebRtcVoiceEngine::ApplyOptions(const AudioOptions& options_in) {
  RTC_LOG(LS_INFO) << "WebRtcVoiceEngine::ApplyOptions: " << options_in.ToString();
  AudioOptions options = options_in;
  // These three are forced off whatever the caller or the defaults in Init ask for.
  options.typing_detection = false;
  options.experimental_agc = false;
  options.experimental_ns = false;

  // Must run before the device checks below. It looks at the echo cancellation that was asked for,
  // and that value may be cleared further down once the device takes the work over.
  if (TrialEnabled(trials_, kMinimizeResamplingTrial)) {
    if (options.auto_gain_control) {
      RTC_LOG(LS_INFO) << "Disable AGC according to field trial.";
      options.auto_gain_control = false;
    }
    // The high-pass filter is kept only if noise suppression or echo cancellation is asked for. An
    // unset option counts as off here.
    if (!(options.noise_suppression.value_or(false) || options.echo_cancellation.value_or(false))) {
      RTC_LOG(LS_INFO) << "Disable high-pass filter in response to field trial.";
      options.highpass_filter = false;
    }
  }

  if (options.echo_cancellation) {
    const bool built_in = adm_ && adm_->BuiltInAECIsAvailable();
    if (built_in) {
      const bool enable = *options.echo_cancellation;
      // The software canceller is switched off only if the device accepted the job, so echo is not
      // cancelled twice, and a device that refuses leaves the software one on. A request for false
      // is passed on too and turns the built-in one off.
      if (adm_->EnableBuiltInAEC(enable) == 0 && enable) {
        RTC_LOG(LS_INFO) << "Disabling EC since built-in EC will be used instead";
        options.echo_cancellation = false;
      }
    }
    RTC_LOG(LS_INFO) << "SetEcStatus:" << *options.echo_cancellation
                     << ", built_in_aec:" << built_in;
  }
  if (options.auto_gain_control) {
    const bool before = *options.auto_gain_control;
    const bool built_in = adm_ && adm_->BuiltInAGCIsAvailable();
    // Same rule as for echo. If the trial has cleared the gain control above, before is false and
    // the built-in one is told to stop as well.
    if (built_in && adm_->EnableBuiltInAGC(before) == 0 && before) {
      RTC_LOG(LS_INFO) << "Disabling AGC since built-in AGC will be used instead";
      options.auto_gain_control = false;
    }
    RTC_LOG(LS_INFO) << "AGC set from " << before << " to " << *options.auto_gain_control
                     << ", built_in_agc_avaliable:" << built_in;
  }

  if (options.stereo_swapping) {
    RTC_LOG(LS_INFO) << "Stereo swapping enabled? " << *options.stereo_swapping;
    if (audio_state_) audio_state_->SetStereoChannelSwapping(*options.stereo_swapping);
  }
  if (options.audio_jitter_buffer_max_packets) {
    RTC_LOG(LS_INFO) << "NetEq capacity is " << *options.audio_jitter_buffer_max_packets;
    // At least 20 packets: a request for 5 is stored as 20. Like the other jitter buffer values,
    // it reaches a receive stream when MakeRecvConfig next runs for it.
    jitter_buffer_max_packets_ =
        static_cast<size_t>(std::max(20, *options.audio_jitter_buffer_max_packets));
  }
  if (options.audio_jitter_buffer_fast_accelerate) {
    RTC_LOG(LS_INFO) << "NetEq fast mode? " << *options.audio_jitter_buffer_fast_accelerate;
    jitter_buffer_fast_accelerate_ = *options.audio_jitter_buffer_fast_accelerate;
  }
  if (options.audio_jitter_buffer_min_delay_ms) {
    RTC_LOG(LS_INFO) << "NetEq minimum delay is " << *options.audio_jitter_buffer_min_delay_ms;
    jitter_buffer_min_delay_ms_ = std::max(0, *options.audio_jitter_buffer_min_delay_ms);
  }
  if (options.audio_jitter_buffer_enable_rtx_handling) {
    RTC_LOG(LS_INFO) << "NetEq handle reordered packets? "
                     << *options.audio_jitter_buffer_enable_rtx_handling;
  }

  // Stores the adjusted values and not the requested ones, so echo cancellation done by the device
  // is recorded as false.
  options_.SetAll(options);
  if (!apm_) {
    RTC_LOG(LS_INFO) << "No audio processing module present. No software-provided effects (AEC, "
                        "NS, AGC, ...) are activated";
    return true;
  }
  RTC_LOG(LS_INFO) << "WebRtcVoiceEngine::ApplyOptions(Final): " << options.ToString();
  // The module gets this call's options along with its own present config, so that fields not set
  // here have a value to start from.
  apm_->ApplyConfig(AudioOptionsToApmConfig(options, apm_->GetConfig()));
  return true;
}

// The caller owns the channel. It keeps raw pointers to this engine and to the call, so both must
// outlive it.
VoiceMediaChannel* WebRtcVoiceEngine::CreateMediaChannel(webrtc::Call* call,
                                                         const MediaConfig& config,
                                                         const AudioOptions& options) {
  if (call == nullptr) return nullptr;
  return new WebRtcVoiceMediaChannel(this, call, config, options);
}

// The audio state exists only after Init. A source added earlier is logged and dropped, not kept
// for later.
void WebRtcVoiceEngine::AddAudioPlayerSource(webrtc::AudioMixer::Source* source) {
  if (!audio_state_) {
    RTC_LOG(LS_ERROR) << "AddAudioPlayerSource failed";
    return;
  }
  audio_state_->AddAudioPlayerSource(source);
}

void WebRtcVoiceEngine::RemoveAudioPlayerSource(webrtc::AudioMixer::Source* source) {
  if (!audio_state_) {
    RTC_LOG(LS_ERROR) << "RemoveAudioPlayerSource failed";
    return;
  }
  audio_state_->RemoveAudioPlayerSource(source);
}

std::unique_ptr<VoiceEngineInterface> CreateWebRtcVoiceEngine(MediaEngineDependencies* deps) {
  if (deps == nullptr) return nullptr;
  return std::make_unique<WebRtcVoiceEngine>(deps);
}

// ---------------------------------------------------------------------------
// WebRtcVoiceMediaChannel

WebRtcVoiceMediaChannel::WebRtcVoiceMediaChannel(WebRtcVoiceEngine* engine, webrtc::Call* call,
                                                 const MediaConfig& config,
                                                 const AudioOptions& options)
    : engine_(engine), call_(call), config_(config) {
  // Options belong to the engine, so a new channel also changes the processing for channels that
  // already exist.
  engine_->ApplyOptions(options);
}

// The streams belong to the call and have to be given back to it one by one, so the call must
// still be alive here.
WebRtcVoiceMediaChannel::~WebRtcVoiceMediaChannel() {
  for (auto& entry : send_streams_) {
    if (entry.second.stream) call_->DestroyAudioSendStream(entry.second.stream);
  }
  for (auto& entry : recv_streams_) DestroyRecvStream(&entry.second);
}

// Gives the FEC stream back before the audio stream it protects. The pointers are cleared, so a
// second call on the same entry does nothing.
void WebRtcVoiceMediaChannel::DestroyRecvStream(RecvStream* r) {
  if (r->fec != nullptr) call_->DestroyFlexfecReceiveStream(r->fec);
  r->fec = nullptr;
  if (r->stream != nullptr) {
    r->stream->Stop();
    call_->DestroyAudioReceiveStream(r->stream);
  }
  r->stream = nullptr;
}

// Makes a FEC receiver only if a trial allows it, a FEC payload type is negotiated and a FEC-FR
// group starts with this stream's SSRC. For the group {100, 200} on stream 100, FEC packets are
// expected on SSRC 200. Negotiation must therefore come before the stream is added. A null result
// means the stream runs without FEC.
webrtc::FlexfecReceiveStream* WebRtcVoiceMediaChannel::MaybeCreateFecStream(const RecvStream& r) {
  const webrtc::WebRtcKeyValueConfig* trials = engine_->trials();
  if (!WebRtcVoiceEngine::FlexfecAdvertised(trials) && !WebRtcVoiceEngine::CrsfecEnabled(trials))
    return nullptr;
  const SsrcGroup* group = r.sp.get_ssrc_group(kFecFrSsrcGroupSemantics);
  const uint32_t primary = r.sp.first_ssrc();
  if (group == nullptr || group->ssrcs.size() < 2 || group->ssrcs[0] != primary ||
      !audio_fec_payload_type_)
    return nullptr;
  webrtc::FlexfecReceiveStream::Config config(const_cast<WebRtcVoiceMediaChannel*>(this));
  config.remote_ssrc = group->ssrcs[1];
  config.payload_type = *audio_fec_payload_type_;
  config.protected_media_ssrcs = {primary};
  config.local_ssrc = primary;
  config.rtcp_mode = webrtc::FlexfecReceiveStream::Config::RtcpMode::kOff;
  config.transport_cc = true;
  config.rtp_header_extensions = recv_extensions_;
  config.media_type = webrtc::FlexfecReceiveStream::kMediaTypeAudio;
  // Anything other than crsfec counts as flexfec, since IsFecCodec lets just these two names
  // through to audio_fec_name_.
  config.fec_kind = EqualsNoCase(audio_fec_name_, kCrsfecCodecName)
                        ? webrtc::FlexfecReceiveStream::kFecKindCrsfec
                        : webrtc::FlexfecReceiveStream::kFecKindFlexfec;
  return call_->CreateFlexfecReceiveStream(config);
}

// The send methods hold the same lock during their call into the interface. Once this returns, no
// packet is still on its way into the old interface, and the owner may destroy it.
void WebRtcVoiceMediaChannel::SetInterface(NetworkInterface* iface) {
  webrtc::MutexLock lock(&iface_lock_);
  iface_ = iface;
}

// Runs with iface_lock_ held, so the interface must not call back into this channel's SetInterface
// or send methods from SendPacket. Without an interface the packet is dropped and false is
// returned.
bool WebRtcVoiceMediaChannel::SendRtp(const uint8_t* packet, size_t length,
                                      const webrtc::PacketOptions& options) {
  webrtc::MutexLock lock(&iface_lock_);
  if (iface_ == nullptr) return false;
  rtc::CopyOnWriteBuffer buffer(packet, length);
  return iface_->SendPacket(&buffer, options);
}

bool WebRtcVoiceMediaChannel::SendRtcp(const uint8_t* packet, size_t length) {
  webrtc::MutexLock lock(&iface_lock_);
  if (iface_ == nullptr) return false;
  rtc::CopyOnWriteBuffer buffer(packet, length);
  return iface_->SendRtcp(&buffer);
}

void WebRtcVoiceMediaChannel::OnPacketReceived(rtc::CopyOnWriteBuffer packet,
                                               int64_t packet_time_us) {
  const webrtc::PacketReceiver::DeliveryStatus status =
      call_->Receiver()->DeliverPacket(MEDIA_TYPE_AUDIO, packet, packet_time_us);
  // Twelve bytes are the fixed RTP header; the reads up to d[11] below rely on this check.
  if (status != webrtc::PacketReceiver::DELIVERY_UNKNOWN_SSRC || packet.size() < 12) return;
  // A remote stream the signalling did not name: play it on a stream of
  // its own, up to a few.
  if (unsignaled_streams_ >= kMaxUnsignaledRecvStreams || decoder_map_.empty()) return;
  const uint8_t* d = packet.data();
  // Only an RTP packet of a payload type we decode makes a stream.
  if ((d[0] >> 6) != 2 || decoder_map_.count(d[1] & 0x7f) == 0) return;
  // The SSRC is big-endian in bytes 8 to 11: 00 00 00 64 in hex gives 100.
  const uint32_t ssrc = (uint32_t{d[8]} << 24) | (uint32_t{d[9]} << 16) | (uint32_t{d[10]} << 8) | d[11];
  if (recv_streams_.count(ssrc)) return;
  StreamParams sp;
  sp.ssrcs.push_back(ssrc);
  if (!AddRecvStreamInternal(sp, true)) return;
  // The first delivery found no stream, so the packet is delivered again now that there is one.
  // Otherwise the start of the audio would be lost.
  call_->Receiver()->DeliverPacket(MEDIA_TYPE_AUDIO, packet, packet_time_us);
}

void WebRtcVoiceMediaChannel::OnRtcpReceived(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) {
  call_->Receiver()->DeliverPacket(MEDIA_TYPE_AUDIO, std::move(packet), packet_time_us);
}

void WebRtcVoiceMediaChannel::OnReadyToSend(bool ready) {
  call_->SignalChannelNetworkState(MEDIA_TYPE_AUDIO, ready ? webrtc::NetworkState::kNetworkUp
                                                           : webrtc::NetworkState::kNetworkDown);
}

// The SSRC under which receive streams send their RTCP. Until there is a send stream, a fixed
// default stands in.
uint32_t WebRtcVoiceMediaChannel::LocalSsrc() const {
  return send_streams_.empty() ? kDefaultRtcpReceiverReportSsrc : send_streams_.begin()->first;
}

// Builds the whole config from the channel's present state and changes nothing. Code that alters
// the codec, extensions, mid or limits must reconfigure the streams afterwards, or they keep the
// old config.
webrtc::AudioSendStream::Config WebRtcVoiceMediaChannel::MakeSendConfig(const SendStream& s) const {
  webrtc::AudioSendStream::Config config(const_cast<WebRtcVoiceMediaChannel*>(this));
  config.rtp.ssrc = s.sp.first_ssrc();
  config.rtp.c_name = s.sp.cname;
  config.rtp.mid = mid_;
  config.rtp.extensions = send_extensions_;
  config.encoder_factory = engine_->encoder_factory_ref();
  // Without a negotiated codec the config has no codec spec, and UpdateSendState then keeps the
  // stream stopped.
  if (send_codec_spec_) {
    config.send_codec_spec = send_codec_spec_;
    config.rtp.nack.rtp_history_ms =
        send_codec_spec_->nack_enabled ? WebRtcVoiceEngine::kNackRtpHistoryMs : 0;
    if (auto info = engine_->encoder_factory()->QueryAudioEncoder(send_codec_spec_->format)) {
      config.min_bitrate_bps = info->min_bitrate_bps;
      // The codec's own target unless the far end allows more: the
      // allocator would otherwise hand voice hundreds of kbps the listener
      // never asked for, taken from video.
      int max = info->default_bitrate_bps > 0 ? info->default_bitrate_bps : info->max_bitrate_bps;
      // Example with a codec of default 32000, minimum 6000 and maximum 510000: no parameter gives
      // 32000, "64000" gives 64000, and "900000" is clamped to 510000. Text that is not a number
      // reads as 0 and is ignored.
      auto it = send_codec_spec_->format.parameters.find("maxaveragebitrate");
      if (it != send_codec_spec_->format.parameters.end()) {
        const int asked = std::atoi(it->second.c_str());
        if (asked > 0) max = asked;
      }
      config.max_bitrate_bps = std::clamp(max, info->min_bitrate_bps, info->max_bitrate_bps);
    }
  }
  // The lower of the channel's limit and the stream's own limit applies, and a channel limit of 0
  // or less means none. With 40000 for the channel and 24000 for the stream, the cap is 24000.
  int max = max_send_bitrate_bps_;
  if (s.max_bitrate_bps && (max <= 0 || *s.max_bitrate_bps < max)) max = *s.max_bitrate_bps;
  if (max > 0) {
    config.max_bitrate_bps = config.max_bitrate_bps > 0 ? std::min(config.max_bitrate_bps, max) : max;
    // A cap below the codec's minimum pulls the minimum down with it, so the range stays valid:
    // minimum 6000 and cap 5000 give 5000 for both.
    if (config.min_bitrate_bps > config.max_bitrate_bps) config.min_bitrate_bps = config.max_bitrate_bps;
    if (config.send_codec_spec) config.send_codec_spec->target_bitrate_bps = config.max_bitrate_bps;
  }
  // A FEC SSRC named by a FEC-FR group goes with the negotiated FEC codec.
  if (const SsrcGroup* fec = s.sp.get_ssrc_group(kFecFrSsrcGroupSemantics)) {
    // The group lists the media SSRC first and the FEC SSRC second, so a shorter group names no
    // FEC stream. The payload type is stored in the codec spec, so a codec must have been chosen
    // as well.
    if (fec->ssrcs.size() >= 2 && audio_fec_payload_type_ && config.send_codec_spec) {
      config.rtp.fec_ssrc = fec->ssrcs[1];
      config.rtp.fec_kind = EqualsNoCase(audio_fec_name_, kCrsfecCodecName) ? kFecKindCrsfec
                                                                            : kFecKindFlexfec;
      config.send_codec_spec->fec_payload_type = audio_fec_payload_type_;
    }
  }
  return config;
}

// Reads the jitter buffer settings from the engine each time, so a stream picks up later option
// changes at its next reconfigure.
webrtc::AudioReceiveStream::Config WebRtcVoiceMediaChannel::MakeRecvConfig(
    const RecvStream& r) const {
  webrtc::AudioReceiveStream::Config config;
  config.rtp.remote_ssrc = r.sp.first_ssrc();
  config.rtp.local_ssrc = LocalSsrc();
  config.rtp.transport_cc = recv_transport_cc_enabled_;
  config.rtp.nack.rtp_history_ms = recv_nack_enabled_ ? WebRtcVoiceEngine::kNackRtpHistoryMs : 0;
  config.rtp.extensions = recv_extensions_;
  config.rtcp_send_transport = const_cast<WebRtcVoiceMediaChannel*>(this);
  config.decoder_map = decoder_map_;
  config.decoder_factory = engine_->decoder_factory_ref();
  config.jitter_buffer_max_packets = engine_->jitter_buffer_max_packets();
  config.jitter_buffer_fast_accelerate = engine_->jitter_buffer_fast_accelerate();
  config.jitter_buffer_min_delay_ms = engine_->jitter_buffer_min_delay_ms();
  return config;
}

// Streams are keyed by their first SSRC; 0 is refused because it stands for a missing one. Nothing
// is stored if the call makes no stream, so entries start out with a valid pointer.
bool WebRtcVoiceMediaChannel::AddSendStream(const StreamParams& sp) {
  const uint32_t ssrc = sp.first_ssrc();
  if (ssrc == 0 || send_streams_.count(ssrc)) {
    RTC_LOG(LS_ERROR) << "AddSendStream: bad or duplicate SSRC " << ssrc;
    return false;
  }
  SendStream s;
  s.sp = sp;
  s.stream = call_->CreateAudioSendStream(MakeSendConfig(s));
  if (s.stream == nullptr) {
    RTC_LOG(LS_ERROR) << "AddSendStream: the call made no stream for " << ssrc;
    return false;
  }
  auto& entry = send_streams_[ssrc] = s;
  // If sending is already on and a codec is set, the new stream starts right away.
  UpdateSendState(&entry);
  // The first send stream gives the receive streams their RTCP SSRC.
  if (send_streams_.size() == 1) ReconfigureRecvStreams();
  return true;
}

bool WebRtcVoiceMediaChannel::RemoveSendStream(uint32_t ssrc) {
  auto it = send_streams_.find(ssrc);
  if (it == send_streams_.end()) return false;
  it->second.stream->Stop();
  call_->DestroyAudioSendStream(it->second.stream);
  send_streams_.erase(it);
  return true;
}

bool WebRtcVoiceMediaChannel::AddRecvStream(const StreamParams& sp) {
  return AddRecvStreamInternal(sp, false);
}

// Common path for signalled streams and those opened by OnPacketReceived; the flag keeps
// unsignaled_streams_ in step with the map. Several SSRCs are accepted only when an audio FEC
// trial is on.
bool WebRtcVoiceMediaChannel::AddRecvStreamInternal(const StreamParams& sp, bool unsignaled) {
  const uint32_t ssrc = sp.first_ssrc();
  if (ssrc == 0) {
    RTC_LOG(LS_ERROR) << "AddRecvStream: no SSRC";
    return false;
  }
  if (sp.ssrcs.size() > 1 && !WebRtcVoiceEngine::FlexfecAdvertised(engine_->trials()) &&
      !WebRtcVoiceEngine::CrsfecEnabled(engine_->trials())) {
    RTC_LOG(LS_ERROR) << "AddRecvStream: more than one SSRC without audio FEC";
    return false;
  }
  auto existing = recv_streams_.find(ssrc);
  if (existing != recv_streams_.end()) {
    // Adding a signalled stream twice is an error. A stream opened from packets is taken over
    // instead, which also frees its place under the limit.
    if (!existing->second.unsignaled) return false;
    // Signalled now: keep the stream, it is no longer a guess.
    existing->second.unsignaled = false;
    existing->second.sp = sp;
    --unsignaled_streams_;
    return true;
  }
  RecvStream r;
  r.sp = sp;
  r.unsignaled = unsignaled;
  r.stream = call_->CreateAudioReceiveStream(MakeRecvConfig(r));
  if (r.stream == nullptr) {
    RTC_LOG(LS_ERROR) << "AddRecvStream: the call made no stream for " << ssrc;
    return false;
  }
  r.fec = MaybeCreateFecStream(r);
  // SetPlayout reaches only the streams it finds in the map, so a stream added during playout is
  // started here.
  if (playout_) r.stream->Start();
  recv_streams_[ssrc] = r;
  if (unsignaled) ++unsignaled_streams_;
  return true;
}

bool WebRtcVoiceMediaChannel::RemoveRecvStream(uint32_t ssrc) {
  auto it = recv_streams_.find(ssrc);
  if (it == recv_streams_.end()) return false;
  // Frees a place under the limit, so another unknown SSRC can open a stream.
  if (it->second.unsignaled) --unsignaled_streams_;
  DestroyRecvStream(&it->second);
  recv_streams_.erase(it);
  return true;
}

webrtc::RtpParameters WebRtcVoiceMediaChannel::GetRtpSendParameters(uint32_t ssrc) const {
  webrtc::RtpParameters parameters;
  parameters.mid = mid_;
  auto it = send_streams_.find(ssrc);
  // An unknown SSRC yields parameters without encodings, which SetRtpSendParameters would refuse.
  if (it == send_streams_.end()) return parameters;
  webrtc::RtpEncodingParameters encoding;
  encoding.ssrc = ssrc;
  encoding.active = it->second.active;
  encoding.max_bitrate_bps = it->second.max_bitrate_bps;
  parameters.encodings.push_back(encoding);
  return parameters;
}

// Audio has exactly one encoding per stream. All checks come before the first write, so a refused
// call leaves the stream unchanged. Clearing max_bitrate_bps removes the stream's own limit.
bool WebRtcVoiceMediaChannel::SetRtpSendParameters(uint32_t ssrc,
                                                   const webrtc::RtpParameters& parameters) {
  auto it = send_streams_.find(ssrc);
  if (it == send_streams_.end() || parameters.encodings.size() != 1) return false;
  const webrtc::RtpEncodingParameters& encoding = parameters.encodings[0];
  if (encoding.max_bitrate_bps && *encoding.max_bitrate_bps <= 0) return false;
  it->second.max_bitrate_bps = encoding.max_bitrate_bps;
  it->second.active = encoding.active;
  it->second.stream->Reconfigure(MakeSendConfig(it->second));
  UpdateSendState(&it->second);
  return true;
}

// Works on local values first and stores them only once a usable codec is found, so a refused list
// changes nothing. The first codec that the encoder factory knows is used, and the first FEC entry
// is remembered beside it. An empty codec list is accepted: it clears the codec and so stops
// sending.
bool WebRtcVoiceMediaChannel::SetSendParameters(const AudioSendParameters& params) {
  std::optional<webrtc::AudioSendStream::Config::SendCodecSpec> chosen;
  std::optional<int> fec_pt;
  std::string fec_name;
  for (const Codec& codec : params.codecs) {
    if (IsFecCodec(codec.name)) {
      if (!fec_pt) {
        fec_pt = codec.id;
        fec_name = codec.name;
      }
      continue;
    }
    // Does not end the loop, because a FEC codec may still follow the chosen one.
    if (chosen) continue;
    if (codec.id < 0 || codec.id > 127) continue;
    const webrtc::SdpAudioFormat format = ToSdpAudioFormat(codec);
    if (!engine_->encoder_factory()->QueryAudioEncoder(format)) continue;
    chosen.emplace(codec.id, format);
    chosen->nack_enabled = HasFeedback(codec, "nack");
    chosen->transport_cc_enabled = HasFeedback(codec, "transport-cc");
  }
  if (!params.codecs.empty() && !chosen) {
    RTC_LOG(LS_ERROR) << "SetSendParameters: no codec we can send";
    return false;
  }
  send_codec_spec_ = chosen;
  // The FEC payload type and name are shared by both directions. A list that names no FEC leaves
  // the earlier values in place, so send parameters without it do not wipe out what
  // SetRecvParameters stored.
  audio_fec_payload_type_ = fec_pt ? fec_pt : audio_fec_payload_type_;
  if (fec_pt) audio_fec_name_ = fec_name;
  send_extensions_ = FilterAudioExtensions(params.extensions);
  mid_ = params.mid;
  max_send_bitrate_bps_ = params.max_bandwidth_bps;
  engine_->ApplyOptions(params.options);
  // Must follow the assignments above, since the new configs are built from these members.
  ReconfigureSendStreams();
  return true;
}

// Same pattern as for sending: everything is collected in locals, and a bad payload type or a list
// without a playable codec returns before any member changes. A list with FEC alone fails too, as
// FEC is not counted as a decoder.
bool WebRtcVoiceMediaChannel::SetRecvParameters(const AudioRecvParameters& params) {
  std::map<int, webrtc::SdpAudioFormat> decoders;
  bool nack = false;
  bool transport_cc = false;
  std::optional<int> fec_pt;
  std::string fec_name;
  for (const Codec& codec : params.codecs) {
    if (codec.id < 0 || codec.id > 127 || decoders.count(codec.id)) {
      RTC_LOG(LS_ERROR) << "SetRecvParameters: bad or duplicate payload type " << codec.id;
      return false;
    }
    if (IsFecCodec(codec.name)) {
      if (!fec_pt) {
        fec_pt = codec.id;
        fec_name = codec.name;
      }
      continue;
    }
    const webrtc::SdpAudioFormat format = ToSdpAudioFormat(codec);
    if (!engine_->decoder_factory_ref()->IsSupportedDecoder(format)) {
      // Telephone events, comfort noise and codecs we lack are not played.
      RTC_LOG(LS_INFO) << "SetRecvParameters: no decoder for " << format.ToString();
      continue;
    }
    decoders[codec.id] = format;
    // One playable codec with the feedback is enough to turn it on for the receive streams; codecs
    // without a decoder do not count.
    nack |= HasFeedback(codec, "nack");
    transport_cc |= HasFeedback(codec, "transport-cc");
  }
  if (!params.codecs.empty() && decoders.empty()) {
    RTC_LOG(LS_ERROR) << "SetRecvParameters: no codec we can receive";
    return false;
  }
  decoder_map_ = std::move(decoders);
  recv_nack_enabled_ = nack;
  recv_transport_cc_enabled_ = transport_cc;
  if (fec_pt) {
    audio_fec_payload_type_ = fec_pt;
    audio_fec_name_ = fec_name;
  }
  recv_extensions_ = FilterAudioExtensions(params.extensions);
  ReconfigureRecvStreams();
  return true;
}

void WebRtcVoiceMediaChannel::ReconfigureSendStreams() {
  for (auto& entry : send_streams_) {
    SendStream& s = entry.second;
    webrtc::AudioSendStream::Config config = MakeSendConfig(s);
    // A reference into the stream's own config, valid only until the stream is destroyed, so the
    // comparison has to be complete before that.
    const webrtc::AudioSendStream::Config& old = s.stream->GetConfig();
    auto fec_pt = [](const webrtc::AudioSendStream::Config& c) {
      return c.send_codec_spec ? c.send_codec_spec->fec_payload_type : std::nullopt;
    };
    // The FEC sender is made with the stream: a change of FEC needs a new
    // stream.
    if (config.rtp.fec_ssrc != old.rtp.fec_ssrc || config.rtp.fec_kind != old.rtp.fec_kind ||
        fec_pt(config) != fec_pt(old)) {
      s.stream->Stop();
      call_->DestroyAudioSendStream(s.stream);
      s.stream = call_->CreateAudioSendStream(config);
      if (s.stream == nullptr) {
        RTC_LOG(LS_ERROR) << "The call made no stream for " << entry.first;
        // The null pointer is left in the map for the loop below, because erasing here would
        // invalidate the iterator of this range loop.
        continue;
      }
    } else {
      s.stream->Reconfigure(config);
    }
    // A stream made anew starts without the old one's state, so its running and muted states are
    // set again.
    UpdateSendState(&s);
  }
  // A stream the call would not remake is gone.
  for (auto it = send_streams_.begin(); it != send_streams_.end();) {
    it = it->second.stream == nullptr ? send_streams_.erase(it) : std::next(it);
  }
}

void WebRtcVoiceMediaChannel::ReconfigureRecvStreams() {
  for (auto& entry : recv_streams_) entry.second.stream->Reconfigure(MakeRecvConfig(entry.second));
}

// Brings a stream in line with the channel: it runs only if sending is on, the encoding is active
// and a codec is set. Muting is separate, so a disabled stream can keep running while muted. Call
// it after changing one of these inputs.
void WebRtcVoiceMediaChannel::UpdateSendState(SendStream* s) {
  if (send_ && s->active && send_codec_spec_) {
    s->stream->Start();
  } else {
    s->stream->Stop();
  }
  s->stream->SetMuted(!s->enabled);
}

void WebRtcVoiceMediaChannel::SetPlayout(bool playout) {
  if (playout_ == playout) return;
  playout_ = playout;
  for (auto& entry : recv_streams_) {
    if (playout)
      entry.second.stream->Start();
    else
      entry.second.stream->Stop();
  }
}

// Sets the channel-wide switch only. An inactive stream, or one without a codec, stays stopped
// even when this is turned on.
void WebRtcVoiceMediaChannel::SetSend(bool send) {
  if (send_ == send) return;
  send_ = send;
  for (auto& entry : send_streams_) UpdateSendState(&entry.second);
}

bool WebRtcVoiceMediaChannel::SetAudioSend(uint32_t ssrc, bool enable, const AudioOptions* options) {
  auto it = send_streams_.find(ssrc);
  if (it == send_streams_.end()) {
    // Disabling a stream that is gone is not worth a failure.
    return !enable;
  }
  // The options apply only when enabling, and they go to the engine, so they affect the other
  // channels too.
  if (options != nullptr && enable) engine_->ApplyOptions(*options);
  it->second.enabled = enable;
  it->second.stream->SetMuted(!enable);
  return true;
}

bool WebRtcVoiceMediaChannel::SetOutputVolume(uint32_t ssrc, double volume) {
  if (!(volume >= 0.0)) return false;  // negative or NaN
  // Louder requests are capped and not refused: 25.0 is applied as 10.0.
  volume = std::min(volume, 10.0);
  // SSRC 0 can serve as a selector because AddRecvStreamInternal never stores a stream under it.
  // The result is true even if there is no such stream at the moment.
  if (ssrc == 0) {
    // The unsignalled streams.
    for (auto& entry : recv_streams_) {
      if (!entry.second.unsignaled) continue;
      entry.second.volume = volume;
      entry.second.stream->SetGain(static_cast<float>(volume));
    }
    return true;
  }
  auto it = recv_streams_.find(ssrc);
  if (it == recv_streams_.end()) return false;
  it->second.volume = volume;
  it->second.stream->SetGain(static_cast<float>(volume));
  return true;
}

bool WebRtcVoiceMediaChannel::GetStats(VoiceMediaInfo* info) {
  if (info == nullptr) return false;
  // Cleared first, so a caller can pass the same object again without piling up old entries.
  info->senders.clear();
  info->receivers.clear();
  for (const auto& entry : send_streams_) {
    VoiceSenderInfo sender;
    sender.ssrc = entry.first;
    sender.stats = entry.second.stream->GetStats();
    info->senders.push_back(sender);
  }
  for (const auto& entry : recv_streams_) {
    VoiceReceiverInfo receiver;
    receiver.ssrc = entry.first;
    receiver.stats = entry.second.stream->GetStats();
    // The FEC text is filled in for each receiver: a stream without FEC reports default counters,
    // with the flag false in place of true.
    receiver.stats.fec_stats =
        entry.second.fec != nullptr
            ? entry.second.fec->GetStats().ToVoiceJson(true)
            : webrtc::FlexfecReceiveStream::Stats().ToVoiceJson(false);
    info->receivers.push_back(receiver);
  }
  return true;
}

// Returns a borrowed pointer that the call owns. It goes stale when the stream is removed or when
// ReconfigureSendStreams remakes it for a FEC change, so do not keep it.
webrtc::AudioSendStream* WebRtcVoiceMediaChannel::send_stream(uint32_t ssrc) const {
  auto it = send_streams_.find(ssrc);
  return it == send_streams_.end() ? nullptr : it->second.stream;
}

// Null for an unknown SSRC as well as for a known stream that has no FEC.
webrtc::FlexfecReceiveStream* WebRtcVoiceMediaChannel::recv_fec_stream(uint32_t ssrc) const {
  auto it = recv_streams_.find(ssrc);
  return it == recv_streams_.end() ? nullptr : it->second.fec;
}

webrtc::AudioReceiveStream* WebRtcVoiceMediaChannel::recv_stream(uint32_t ssrc) const {
  auto it = recv_streams_.find(ssrc);
  return it == recv_streams_.end() ? nullptr : it->second.stream;
}

// Empty until SetSendParameters has chosen a codec, and again after an empty codec list.
std::optional<int> WebRtcVoiceMediaChannel::send_payload_type() const {
  if (!send_codec_spec_) return std::nullopt;
  return send_codec_spec_->payload_type;
}

}  // namespace cricket
