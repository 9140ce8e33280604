#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/create_peerconnection_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "rtc_base/checks.h"
#include "rtc_base/helpers.h"
#include "rtc_base/ssl_init.h"
#include "system_wrappers/include/application_field_trial.h"
#include "system_wrappers/include/field_trial.h"

namespace zelk {
namespace {

ZcoreGlobalRtcResource* g_instance = nullptr;

std::mutex& SinkMutex() {
  static auto* mu = new std::mutex();
  return *mu;
}
std::set<rtc::LogSink*>& AttachedSinks() {
  static auto* sinks = new std::set<rtc::LogSink*>();
  return *sinks;
}
bool g_log_prefixes_on = false;

bool ParseBool(const std::string& value) { return value == "true"; }

// Integers as the room client writes them: "10", "10.000000", " -3 ".
// Anything that does not start with a number, or does not fit, reads as 0.
int ParseLenientInt(const std::string& value) {
  const char* begin = value.c_str();
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(number)) return 0;
  if (number > std::numeric_limits<int>::max() || number < std::numeric_limits<int>::min()) {
    return 0;
  }
  return static_cast<int>(number);
}

// The two dB options are real numbers ("12.5", "-6.000000"); the same
// leniency as for integers.
float ParseLenientFloat(const std::string& value) {
  const char* begin = value.c_str();
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(number)) return 0.0f;
  if (std::fabs(number) > std::numeric_limits<float>::max()) return 0.0f;
  return static_cast<float>(number);
}

void StartOwnedThread(std::unique_ptr<rtc::Thread>* owned, std::unique_ptr<rtc::Thread> thread,
                      const char* name) {
  *owned = std::move(thread);
  (*owned)->SetName(name, nullptr);
}

}  // namespace

void AttachLogSink(rtc::LogSink* sink, unsigned int level) {
  if (!sink) return;
  const rtc::LoggingSeverity severity =
      static_cast<rtc::LoggingSeverity>(level >= 4 ? 4 : level);
  std::lock_guard<std::mutex> lock(SinkMutex());
  auto& sinks = AttachedSinks();
  if (sinks.count(sink)) {
    rtc::LogMessage::RemoveLogToStream(sink);
  } else if (!g_log_prefixes_on) {
    g_log_prefixes_on = true;
    rtc::LogMessage::LogThreads(true);
    rtc::LogMessage::LogTimestamps(true);
  }
  rtc::LogMessage::LogToDebug(severity);
  rtc::LogMessage::AddLogToStream(sink, severity);
  sinks.insert(sink);
}

void DetachLogSink(rtc::LogSink* sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (AttachedSinks().erase(sink)) rtc::LogMessage::RemoveLogToStream(sink);
}

bool InitGlobalSsl() { return rtc::InitializeSSL(); }
bool CleanupGlobalSsl() { return rtc::CleanupSSL(); }

ZcoreGlobalRtcResource* ZcoreGlobalRtcResource::Instance(bool create) {
  if (!g_instance && create) g_instance = new ZcoreGlobalRtcResource();
  return g_instance;
}

void ZcoreGlobalRtcResource::DestroyInstance() {
  if (!g_instance) return;
  g_instance->Close();
  delete g_instance;
  g_instance = nullptr;
}

ZcoreGlobalRtcResource::ZcoreGlobalRtcResource() { ZLOG(LS_INFO) << "ZcoreGlobalRtcResource"; }

ZcoreGlobalRtcResource::~ZcoreGlobalRtcResource() {
  ZLOG(LS_INFO) << "~ZcoreGlobalRtcResource";
  if (fake_audio_source_ && pc_factory_) pc_factory_->RemoveAudioPlayerSource(fake_audio_source_.get());
  fake_audio_source_.reset();
  // The factory's media engine holds a pointer to the frame processor and
  // works on the worker thread: it goes first, while both still exist.
  pc_factory_ = nullptr;
  if (adm_ && worker_thread_) {
    worker_thread_->Invoke<void>(RTC_FROM_HERE, [this] { adm_ = nullptr; });
  }
  adm_ = nullptr;
  task_queue_factory_.reset();
}

void ZcoreGlobalRtcResource::InitWebrtcThread(rtc::Thread* network, rtc::Thread* worker,
                                              rtc::Thread* signaling) {
  if (threads_inited_) {
    ZLOG(LS_WARNING) << "webrtc internal thread already init";
    return;
  }
  threads_inited_ = true;
  if (network) {
    network_thread_ = network;
  } else {
    StartOwnedThread(&owned_network_thread_, rtc::Thread::CreateWithSocketServer(),
                     "network_thread");
    RTC_CHECK(owned_network_thread_->Start()) << "Failed to start network thread";
    network_thread_ = owned_network_thread_.get();
  }
  if (worker) {
    worker_thread_ = worker;
  } else {
    StartOwnedThread(&owned_worker_thread_, rtc::Thread::Create(), "worker_thread");
    RTC_CHECK(owned_worker_thread_->Start()) << "Failed to start worker thread";
    worker_thread_ = owned_worker_thread_.get();
  }
  if (signaling) {
    signaling_thread_ = signaling;
  } else {
    StartOwnedThread(&owned_signaling_thread_, rtc::Thread::Create(), "signaling_thread");
    RTC_CHECK(owned_signaling_thread_->Start()) << "Failed to start signaling thread";
    signaling_thread_ = owned_signaling_thread_.get();
  }
}

void ZcoreGlobalRtcResource::Initialize(
    rtc::scoped_refptr<webrtc::AudioDeviceModule> adm,
    rtc::scoped_refptr<webrtc::AudioEffecter> audio_effecter,
    rtc::scoped_refptr<webrtc::MediaPlayerMgr> media_player_mgr,
    rtc::scoped_refptr<webrtc::AudioEncoderFactory> audio_encoder_factory,
    rtc::scoped_refptr<webrtc::AudioDecoderFactory> audio_decoder_factory,
    std::unique_ptr<webrtc::VideoEncoderFactory> video_encoder_factory,
    std::unique_ptr<webrtc::VideoDecoderFactory> video_decoder_factory) {
  if (initialized_) {
    ZLOG(LS_WARNING) << "ZcoreGlobalRtcResource already init";
    return;  // the two video factories go with the arguments
  }
  if (!threads_inited_) {
    // Initialising without threads would hand the factory null threads that
    // it then owns behind our back; make ours first.
    InitWebrtcThread(nullptr, nullptr, nullptr);
  }
  worker_thread_->Invoke<void>(RTC_FROM_HERE, [this, &adm] {
    if (!adm) {
      task_queue_factory_ = webrtc::CreateDefaultTaskQueueFactory();
      adm = webrtc::AudioDeviceModule::Create(webrtc::AudioDeviceModule::kPlatformDefaultAudio,
                                              task_queue_factory_.get());
    }
    if (adm) adm->Init();
  });
  if (!audio_encoder_factory) audio_encoder_factory = webrtc::CreateBuiltinAudioEncoderFactory();
  if (!audio_decoder_factory) audio_decoder_factory = webrtc::CreateBuiltinAudioDecoderFactory();
  if (!video_encoder_factory) video_encoder_factory = webrtc::CreateBuiltinVideoEncoderFactory();
  if (!video_decoder_factory) video_decoder_factory = webrtc::CreateBuiltinVideoDecoderFactory();
  adm_ = adm;
  if (audio_effecter) {
    audio_effecter->SetWorkerThread(worker_thread_);
    audio_frame_processor_.SetAudioEffecter(audio_effecter);
  }
  if (media_player_mgr) {
    media_player_mgr->SetWorkerThread(worker_thread_);
    audio_frame_processor_.SetMediaPlayerMgr(media_player_mgr);
  }
  pc_factory_ = webrtc::CreatePeerConnectionFactory(
      network_thread_, worker_thread_, signaling_thread_, adm_, audio_encoder_factory,
      audio_decoder_factory, std::move(video_encoder_factory), std::move(video_decoder_factory),
      nullptr, nullptr, audio_effecter, media_player_mgr, &audio_frame_processor_);
  initialized_ = true;
}

void ZcoreGlobalRtcResource::Close() {
  if (!initialized_) return;
  if (fake_audio_source_) {
    pc_factory_->RemoveAudioPlayerSource(fake_audio_source_.get());
    fake_audio_source_.reset();
  }
  audio_frame_processor_.SetAudioEffecter(nullptr);
  if (worker_thread_) {
    worker_thread_->Invoke<void>(RTC_FROM_HERE, [this] { adm_ = nullptr; });
  }
  threads_inited_ = false;
  initialized_ = false;
  if (aec_dump_started_) {
    pc_factory_->StopAecDump();
    aec_dump_started_ = false;
  }
  pc_factory_ = nullptr;
  network_thread_ = nullptr;
  worker_thread_ = nullptr;
  signaling_thread_ = nullptr;
  field_trials_.clear();
  webrtc::field_trial::InitFieldTrialsFromString(nullptr);
}

void ZcoreGlobalRtcResource::SetApplicationFieldTrials(const std::string& text) {
  app_field_trials_ = text;
  webrtc::field_trial::InitApplicationFieldTrialsFromString(text.c_str());
  if (webrtc::field_trial::SrtpProtectDisabledByTrial()) {
    ZLOG(LS_WARNING) << "SRTP protection is switched off by the application's field trials; "
                        "media goes out unencrypted";
  }
  InstallFieldTrials();
}

void ZcoreGlobalRtcResource::SetFieldTrials(const std::string& text) {
  if (text.empty()) return;
  field_trials_ = text;
  InstallFieldTrials();
}

void ZcoreGlobalRtcResource::InstallFieldTrials() {
  // The application's groups come first, so they win on a name both texts
  // give. The platform copies the text and keeps every copy it was given.
  const std::string installed = app_field_trials_ + field_trials_;
  if (field_trials_.find(webrtc::field_trial::kDisableSrtpProtectTrial) != std::string::npos) {
    ZLOG(LS_WARNING) << "ignoring " << webrtc::field_trial::kDisableSrtpProtectTrial
                     << " from the service settings";
  }
  webrtc::field_trial::InitFieldTrialsFromString(installed.c_str());
}

rtc::scoped_refptr<webrtc::PeerConnectionInterface> ZcoreGlobalRtcResource::CreatePeerConnection(
    const webrtc::PeerConnectionInterface::RTCConfiguration& config,
    webrtc::PeerConnectionObserver* observer) {
  if (!pc_factory_) {
    ZLOG(LS_ERROR) << "pc_factory is null";
    return nullptr;
  }
  return pc_factory_->CreatePeerConnection(config, nullptr, nullptr, observer);
}

webrtc::PeerConnectionInterface::RTCConfiguration ZcoreGlobalRtcResource::CreateRTCConfiguration(
    bool enable_dtls_srtp) {
  webrtc::PeerConnectionInterface::RTCConfiguration config;
  config.disable_ipv6 = true;
  config.enable_dtls_srtp = enable_dtls_srtp;
  config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
  return config;
}

webrtc::PeerConnectionInterface::RTCOfferAnswerOptions ZcoreGlobalRtcResource::CreateOfferOptions(
    bool is_local, int layer_count) {
  webrtc::PeerConnectionInterface::RTCOfferAnswerOptions options;
  options.offer_to_receive_audio = is_local ? 0 : 1;
  options.offer_to_receive_video = is_local ? 0 : 1;
  options.num_simulcast_layers = layer_count;
  return options;
}

void ZcoreGlobalRtcResource::ParseAudioConfig(const std::string& key, const std::string& value,
                                              cricket::AudioOptions* options) {
  ZLOG(LS_INFO) << key << ":" << value;
  if (key == "echo_cancellation") {
    options->echo_cancellation = ParseBool(value);
  } else if (key == "auto_gain_control") {
    options->auto_gain_control = ParseBool(value);
  } else if (key == "noise_suppression") {
    options->noise_suppression = ParseBool(value);
  } else if (key == "highpass_filter") {
    options->highpass_filter = ParseBool(value);
  } else if (key == "stereo_swapping") {
    options->stereo_swapping = ParseBool(value);
  } else if (key == "typing_detection") {
    options->typing_detection = ParseBool(value);
  } else if (key == "experimental_agc") {
    options->experimental_agc = ParseBool(value);
  } else if (key == "experimental_ns") {
    options->experimental_ns = ParseBool(value);
  } else if (key == "residual_echo_detector") {
    options->residual_echo_detector = ParseBool(value);
  } else if (key == "audio_network_adaptor") {
    options->audio_network_adaptor = ParseBool(value);
  } else if (key == "transient_suppression") {
    options->transient_suppression = ParseBool(value);
  } else if (key == "auto_gain_control2") {
    options->auto_gain_control2 = ParseBool(value);
  } else if (key == "auto_gain_control2_db") {
    options->auto_gain_control2_db = ParseLenientFloat(value);
  } else if (key == "noise_suppression_level") {
    options->noise_suppression_level = ParseLenientInt(value);
  } else if (key == "agc2_adaptive_digital_init_gain_db") {
    options->agc2_adaptive_digital_init_gain_db = ParseLenientFloat(value);
  } else if (key == "voice_detection") {
    options->voice_detection = ParseBool(value);
  } else if (key == "noise_suppression_omlsa") {
    options->noise_suppression_omlsa = ParseBool(value);
  } else if (key == "omlsa_gvalue2_path") {
    options->omlsa_gvalue2_path = value;
  } else if (key == "aec_dump_file_enable") {
    aec_dump_enable_ = ParseBool(value);
  } else if (key == "aec_dump_file_path") {
    aec_dump_path_ = value;
  }
}

cricket::AudioOptions ZcoreGlobalRtcResource::BuildAudioOptions(
    bool parse, const std::map<std::string, std::string>& audio_config) {
  cricket::AudioOptions options;
  if (parse) {
    for (const auto& entry : audio_config) ParseAudioConfig(entry.first, entry.second, &options);
  }
  if (options.auto_gain_control2.value_or(false)) {
    options.auto_gain_control2_adaptive_digital_margin_db = 20.0f;
    options.auto_gain_control2_db = 0.0f;
    options.auto_gain_control2_adaptive_digital = true;
    options.auto_gain_control = false;
  }
  return options;
}

rtc::scoped_refptr<webrtc::AudioSourceInterface> ZcoreGlobalRtcResource::CreateAudioSource(
    bool parse, const std::map<std::string, std::string>& audio_config) {
  cricket::AudioOptions options = BuildAudioOptions(parse, audio_config);
  audio_network_adaptor_ = options.audio_network_adaptor.value_or(false);
  if (aec_dump_enable_ && !aec_dump_path_.empty()) {
    if (pc_factory_) {
      char stamp[16] = {0};
      const time_t now = time(nullptr);
      struct tm local;
      localtime_r(&now, &local);
      strftime(stamp, sizeof(stamp), "%H-%M-%S", &local);
      const std::string name = aec_dump_path_ + "/audio_" + stamp + ".aecdump";
      ZLOG(LS_INFO) << "Open or create ZELK audio AEC dump file: " << name;
      FILE* file = fopen(name.c_str(), "wb");
      if (!file) {
        ZLOG(LS_ERROR) << "cannot open the AEC dump file " << name;
      } else if (pc_factory_->StartAecDump(file, -1)) {
        // Only a dump that really started needs stopping.
        aec_dump_started_ = true;
      }
    } else {
      ZLOG(LS_ERROR) << "Want to create ZELK audio AEC dump file but pc_factory is null!";
    }
  }
  if (!pc_factory_) return nullptr;
  return pc_factory_->CreateAudioSource(options);
}

rtc::scoped_refptr<webrtc::AudioTrackInterface> ZcoreGlobalRtcResource::CreateAudioTrack(
    webrtc::AudioSourceInterface* source, const std::string& label) {
  if (!pc_factory_) return nullptr;
  return pc_factory_->CreateAudioTrack(label.empty() ? rtc::CreateRandomUuid() + "_ATS" : label,
                                       source);
}

rtc::scoped_refptr<webrtc::VideoTrackInterface> ZcoreGlobalRtcResource::CreateVideoTrack(
    webrtc::VideoTrackSourceInterface* source, const std::string& label) {
  if (!pc_factory_) return nullptr;
  return pc_factory_->CreateVideoTrack(label.empty() ? rtc::CreateRandomUuid() + "_VTS" : label,
                                       source);
}

rtc::scoped_refptr<webrtc::MediaStreamInterface> ZcoreGlobalRtcResource::CreateLocalMediaStream() {
  if (!pc_factory_) return nullptr;
  return pc_factory_->CreateLocalMediaStream(rtc::CreateRandomUuid() + "_STS");
}

void ZcoreGlobalRtcResource::SetAudioFrameCallback(ZELKCoreAudioFrameCallback* callback) {
  audio_frame_processor_.SetAudioFrameCallback(callback);
}

void ZcoreGlobalRtcResource::EnableFakeAudioSourcePlay(bool enable) {
  if (!pc_factory_) return;
  if (enable && !fake_audio_source_) {
    fake_audio_source_ = std::make_unique<FakeAudioPlayerSource>();
    pc_factory_->AddAudioPlayerSource(fake_audio_source_.get());
  } else if (!enable && fake_audio_source_) {
    pc_factory_->RemoveAudioPlayerSource(fake_audio_source_.get());
    fake_audio_source_.reset();
  }
}

int32_t ZcoreGlobalRtcResource::GetAudioTrackPlayoutPosition() {
  if (!worker_thread_) return -1;
  return worker_thread_->Invoke<int32_t>(RTC_FROM_HERE, [this]() -> int32_t {
    return adm_ ? adm_->GetPlayoutPosition() : -1;
  });
}

}  // namespace zelk
