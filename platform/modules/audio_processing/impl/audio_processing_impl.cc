#include "modules/audio_processing/impl/audio_processing_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "modules/audio_processing/om_lsa/noise_suppressor_selection.h"
#include "rtc_base/logging.h"

namespace webrtc {

namespace {

constexpr size_t kMaxChannels = 8;

bool IsNativeRate(int rate) {
  return rate == AudioProcessing::kSampleRate8kHz || rate == AudioProcessing::kSampleRate16kHz ||
         rate == AudioProcessing::kSampleRate32kHz || rate == AudioProcessing::kSampleRate48kHz;
}

void ApplyGain(AudioBuffer* audio, float gain) {
  if (gain == 1.0f)
    return;
  for (size_t c = 0; c < audio->num_channels(); ++c) {
    float* x = audio->channels()[c];
    for (size_t i = 0; i < audio->num_frames(); ++i)
      x[i] = std::clamp(x[i] * gain, -32768.0f, 32767.0f);
  }
}

float SaneFactor(float factor, float previous) {
  return std::isfinite(factor) && factor >= 0.0f ? factor : previous;
}

}  // namespace

AudioProcessingImpl::AudioProcessingImpl(std::unique_ptr<EchoControlFactory> echo_control_factory)
    : echo_control_factory_(std::move(echo_control_factory)) {
  MutexLock render(&mutex_render_);
  MutexLock capture(&mutex_capture_);
  InitializeLocked();
}

AudioProcessingImpl::~AudioProcessingImpl() = default;

AudioProcessing::Config AudioProcessingImpl::Sanitize(const Config& config,
                                                      const Config& previous) {
  Config out = config;
  out.noise_suppression.level = static_cast<Config::NoiseSuppression::Level>(
      std::clamp(static_cast<int>(config.noise_suppression.level), 0, 3));
  out.gain_controller1 = GainControlImpl::Sanitize(config.gain_controller1);
  if (!GainController2::Validate(config.gain_controller2)) {
    RTC_LOG(LS_ERROR) << "AudioProcessing: invalid gain_controller2 settings, keeping the "
                         "previous ones";
    out.gain_controller2 = previous.gain_controller2;
  }
  out.pre_amplifier.fixed_gain_factor =
      SaneFactor(config.pre_amplifier.fixed_gain_factor, previous.pre_amplifier.fixed_gain_factor);
  out.capture_level_adjustment.pre_gain_factor =
      SaneFactor(config.capture_level_adjustment.pre_gain_factor,
                 previous.capture_level_adjustment.pre_gain_factor);
  out.capture_level_adjustment.post_gain_factor =
      SaneFactor(config.capture_level_adjustment.post_gain_factor,
                 previous.capture_level_adjustment.post_gain_factor);
  return out;
}

void AudioProcessingImpl::ApplyConfig(const Config& config) {
  MutexLock render(&mutex_render_);
  MutexLock capture(&mutex_capture_);
  const Config next = Sanitize(config, config_);
  const bool aec_changed = !(next.echo_canceller == config_.echo_canceller);
  const bool ns_changed = !(next.noise_suppression == config_.noise_suppression);
  const bool agc1_changed = !(next.gain_controller1 == config_.gain_controller1);
  const bool agc2_changed = !(next.gain_controller2 == config_.gain_controller2);
  const bool hpf_changed = !(next.high_pass_filter == config_.high_pass_filter);
  const bool ts_changed = !(next.transient_suppression == config_.transient_suppression);
  const bool vd_changed = !(next.voice_detection == config_.voice_detection);
  RTC_LOG(LS_INFO) << "ApplyConfig, aec_config_changed:" << aec_changed
                   << ", agc1_config_changed:" << agc1_changed;
  if (aec_changed) {
    RTC_LOG(LS_INFO) << "Aec config changed: enabled(" << config_.echo_canceller.enabled << "->"
                     << next.echo_canceller.enabled << "), mobile_mode("
                     << config_.echo_canceller.mobile_mode << "->"
                     << next.echo_canceller.mobile_mode << ")";
  }
  if (agc1_changed) {
    const Config::GainController1& o = config_.gain_controller1;
    const Config::GainController1& n = next.gain_controller1;
    RTC_LOG(LS_INFO) << "Agc1 config changed: enabled(" << o.enabled << "->" << n.enabled
                     << "), mode(" << o.mode << "->" << n.mode << "), target_level_dbfs("
                     << o.target_level_dbfs << "->" << n.target_level_dbfs
                     << "), compression_gain_db(" << o.compression_gain_db << "->"
                     << n.compression_gain_db << "), enable_limiter(" << o.enable_limiter << "->"
                     << n.enable_limiter << "), analog_level_minimum(" << o.analog_level_minimum
                     << "->" << n.analog_level_minimum << "), analog_level_maximum("
                     << o.analog_level_maximum << "->" << n.analog_level_maximum << ")";
  }
  config_ = next;
  RTC_LOG(LS_INFO) << "AudioProcessing::ApplyConfig: " << config_.ToString();

  if (aec_changed)
    InitializeEchoController();
  if (ns_changed)
    InitializeNoiseSuppressor();
  if (agc1_changed)
    InitializeGainController1();
  if (agc2_changed)
    InitializeGainController2();
  if (hpf_changed)
    InitializeHighPassFilter();
  if (ts_changed)
    InitializeTransientSuppressor();
  if (vd_changed)
    InitializeVoiceDetection();
  LogEnableState();
  if (aec_dump_)
    aec_dump_->WriteConfig(config_.ToString());
}

void AudioProcessingImpl::LogEnableState() const {
  const Config::NoiseSuppression& ns = config_.noise_suppression;
  ::rtc::LogMessageVoidify() &
      ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::LS_INFO, ::rtc::kLogModuleApm,
                        ::rtc::kLogTypeWebrtc, true)
              .stream()
          << "EnableState(highpass_filter: " << config_.high_pass_filter.enabled
          << ", gain_controller1: " << config_.gain_controller1.enabled
          << ", transient_suppression: " << config_.transient_suppression.enabled
          << ", gain_controller2: " << config_.gain_controller2.enabled
          << ", echo_canceller: " << config_.echo_canceller.enabled
          << ", noise_suppression: " << ns.enabled
          << ", noise_suppression_level: " << static_cast<int>(ns.level)
          << ", noise_suppression_omlsa: " << ns.noise_suppression_omlsa
          << ", noise_suppression_omlsa_path: " << ns.noise_suppression_omlsa_path
          << ", pre_amplifier: " << config_.pre_amplifier.enabled
          // This module has no separate high-pass filter for the suppressor.
          << ", ns enforce_high_pass_filtering: " << false
          << ", capture_level_adjustment: " << config_.capture_level_adjustment.enabled
          << ", voice_detection: " << config_.voice_detection.enabled
          << ", residual_echo_detector: " << config_.residual_echo_detector.enabled << ")";
}

void AudioProcessingImpl::ResetEchoCounters() {
  stats_.gain_change_count = 0;
  stats_.delay_nlms_change_count = 0;
  stats_.bufferflush_overrun_change_count = 0;
  stats_.buffer_underrun_change_count = 0;
  stats_.capture_signal_saturation_count = 0;
  stats_.use_coarse_filter_count = 0;
}

AudioProcessing::Config AudioProcessingImpl::GetConfig() const {
  MutexLock render(&mutex_render_);
  MutexLock capture(&mutex_capture_);
  return config_;
}

int AudioProcessingImpl::Initialize() {
  MutexLock render(&mutex_render_);
  MutexLock capture(&mutex_capture_);
  InitializeLocked();
  return kNoError;
}

void AudioProcessingImpl::InitializeLocked() {
  capture_buffer_ = std::make_unique<AudioBuffer>(capture_format_.sample_rate_hz(),
                                                  capture_format_.num_channels());
  render_buffer_ = std::make_unique<AudioBuffer>(render_format_.sample_rate_hz(),
                                                 render_format_.num_channels());
  InitializeHighPassFilter();
  InitializeEchoController();
  InitializeNoiseSuppressor();
  InitializeTransientSuppressor();
  InitializeVoiceDetection();
  InitializeGainController1();
  InitializeGainController2();
  stats_ = AudioProcessingStats();
  ResetEchoCounters();
}

void AudioProcessingImpl::InitializeHighPassFilter() {
  high_pass_filter_.reset();
  if (config_.high_pass_filter.enabled)
    high_pass_filter_ = std::make_unique<HighPassFilter>(capture_format_.sample_rate_hz(),
                                                         capture_format_.num_channels());
}

void AudioProcessingImpl::InitializeEchoController() {
  echo_controller_.reset();
  echo_control_mobile_.reset();
  const bool enabled = config_.echo_canceller.enabled;
  const bool use_full = enabled && !config_.echo_canceller.mobile_mode && echo_control_factory_;
  RTC_LOG(LS_INFO) << "### InitializeEchoController, ec_enabled:" << enabled
                   << ", mobile_mode:" << config_.echo_canceller.mobile_mode
                   << ", use_echo_controller:" << use_full;
  if (!enabled)
    return;
  if (config_.echo_canceller.mobile_mode) {
    RTC_LOG(LS_INFO) << "### Create and activate AECM";
    echo_control_mobile_ = std::make_unique<EchoControlMobile>(
        capture_format_.sample_rate_hz(), render_format_.num_channels(),
        capture_format_.num_channels());
    return;
  }
  if (!echo_control_factory_) {
    RTC_LOG(LS_WARNING) << "Echo cancellation asked for but no echo controller factory is set";
    return;
  }
  echo_controller_ = echo_control_factory_->Create(capture_format_.sample_rate_hz(),
                                                   render_format_.num_channels(),
                                                   capture_format_.num_channels());
  if (echo_controller_)
    echo_controller_->SetAudioBufferDelay(stream_delay_ms_);
}

void AudioProcessingImpl::InitializeNoiseSuppressor() {
  noise_suppressor_.reset();
  noise_suppressor_lsa_.reset();
  NoiseSuppressionSettings settings;
  settings.enabled = config_.noise_suppression.enabled;
  settings.level = static_cast<int>(config_.noise_suppression.level);
  settings.omlsa = config_.noise_suppression.noise_suppression_omlsa;
  settings.omlsa_path = config_.noise_suppression.noise_suppression_omlsa_path;
  NoiseSuppressorSelection selection = SelectNoiseSuppressor(
      settings, capture_format_.sample_rate_hz(), capture_format_.num_channels());
  switch (selection.kind) {
    case NoiseSuppressorKind::kNone:
      break;
    case NoiseSuppressorKind::kOmLsa:
      noise_suppressor_lsa_ = std::move(selection.om_lsa);
      break;
    case NoiseSuppressorKind::kPlatform:
      noise_suppressor_ = std::make_unique<NoiseSuppressor>(
          config_.noise_suppression.level, capture_format_.sample_rate_hz(),
          capture_format_.num_channels());
      break;
  }
}

void AudioProcessingImpl::InitializeTransientSuppressor() {
  transient_suppressor_.reset();
  if (config_.transient_suppression.enabled)
    transient_suppressor_ = std::make_unique<TransientSuppressor>(
        capture_format_.sample_rate_hz(), capture_format_.num_channels());
}

void AudioProcessingImpl::InitializeVoiceDetection() {
  voice_detection_.reset();
  if (config_.voice_detection.enabled)
    voice_detection_ = std::make_unique<VoiceDetection>(capture_format_.sample_rate_hz());
}

void AudioProcessingImpl::InitializeGainController1() {
  gain_control_.reset();
  if (!config_.gain_controller1.enabled)
    return;
  gain_control_ =
      std::make_unique<GainControlImpl>(config_.gain_controller1, capture_format_.sample_rate_hz());
  gain_control_->set_stream_analog_level(analog_level_);
}

void AudioProcessingImpl::InitializeGainController2() {
  gain_controller2_.reset();
  if (config_.gain_controller2.enabled)
    gain_controller2_ = std::make_unique<GainController2>(config_.gain_controller2,
                                                          capture_format_.sample_rate_hz());
  // The attenuator keeps its state over format changes: it only follows the
  // speech probability.
  if (AudioDn2Wanted(config_.gain_controller2.enabled,
                     config_.gain_controller2.adaptive_digital.enabled)) {
    if (!audio_dn2_)
      audio_dn2_ = std::make_unique<AudioDn2>();
  } else {
    audio_dn2_.reset();
  }
}

int AudioProcessingImpl::ValidateStream(const StreamConfig& input, const StreamConfig& output) {
  if (!IsNativeRate(input.sample_rate_hz()) || output.sample_rate_hz() != input.sample_rate_hz())
    return kBadSampleRateError;
  if (input.num_channels() == 0 || input.num_channels() > kMaxChannels)
    return kBadNumberChannelsError;
  if (output.num_channels() != input.num_channels() && output.num_channels() != 1)
    return kBadNumberChannelsError;
  return kNoError;
}

void AudioProcessingImpl::MaybeInitializeCapture(const StreamConfig& input_config) {
  {
    MutexLock capture(&mutex_capture_);
    if (input_config == capture_format_)
      return;
  }
  MutexLock render(&mutex_render_);
  MutexLock capture(&mutex_capture_);
  if (input_config != capture_format_) {
    capture_format_ = input_config;
    InitializeLocked();
  }
}

int AudioProcessingImpl::ProcessStream(const int16_t* src, const StreamConfig& input_config,
                                       const StreamConfig& output_config, int16_t* dest) {
  if (src == nullptr || dest == nullptr)
    return kNullPointerError;
  const int error = ValidateStream(input_config, output_config);
  if (error != kNoError)
    return error;
  MaybeInitializeCapture(input_config);
  MutexLock capture(&mutex_capture_);
  if (input_config != capture_format_)
    return kUnspecifiedError;  // another capture call switched the format meanwhile
  capture_buffer_->CopyFrom(src, input_config);
  if (aec_dump_)
    aec_dump_->WriteAudio(AecDump::kCaptureInput, *capture_buffer_, stream_delay_ms_);
  ProcessCaptureStreamLocked();
  if (aec_dump_)
    aec_dump_->WriteAudio(AecDump::kCaptureOutput, *capture_buffer_, stream_delay_ms_);
  capture_buffer_->CopyTo(output_config, dest);
  return kNoError;
}

int AudioProcessingImpl::ProcessStream(const float* const* src, const StreamConfig& input_config,
                                       const StreamConfig& output_config, float* const* dest) {
  if (src == nullptr || dest == nullptr)
    return kNullPointerError;
  for (size_t c = 0; c < input_config.num_channels() && c < kMaxChannels; ++c)
    if (src[c] == nullptr)
      return kNullPointerError;
  for (size_t c = 0; c < output_config.num_channels() && c < kMaxChannels; ++c)
    if (dest[c] == nullptr)
      return kNullPointerError;
  const int error = ValidateStream(input_config, output_config);
  if (error != kNoError)
    return error;
  MaybeInitializeCapture(input_config);
  MutexLock capture(&mutex_capture_);
  if (input_config != capture_format_)
    return kUnspecifiedError;  // another capture call switched the format meanwhile
  capture_buffer_->CopyFrom(src, input_config);
  if (aec_dump_)
    aec_dump_->WriteAudio(AecDump::kCaptureInput, *capture_buffer_, stream_delay_ms_);
  ProcessCaptureStreamLocked();
  if (aec_dump_)
    aec_dump_->WriteAudio(AecDump::kCaptureOutput, *capture_buffer_, stream_delay_ms_);
  capture_buffer_->CopyTo(output_config, dest);
  return kNoError;
}

void AudioProcessingImpl::ProcessCaptureStreamLocked() {
  AudioBuffer* audio = capture_buffer_.get();
  if (config_.pre_amplifier.enabled)
    ApplyGain(audio, config_.pre_amplifier.fixed_gain_factor);
  if (config_.capture_level_adjustment.enabled)
    ApplyGain(audio, config_.capture_level_adjustment.pre_gain_factor);

  if (high_pass_filter_)
    high_pass_filter_->Process(audio);

  if (echo_controller_)
    echo_controller_->AnalyzeCapture(audio);

  // The OM-LSA suppressor works on the full-band signal, ahead of the
  // canceller's processing.
  if (noise_suppressor_lsa_) {
    noise_suppressor_lsa_->Process(audio->channels(), audio->num_channels(), audio->num_frames());
    if (!noise_suppressor_lsa_->IsOk()) {
      // Keep the capture suppressed: the platform suppressor takes over
      // rather than letting noise through for the rest of the call.
      RTC_LOG(LS_ERROR) << "OM-LSA noise suppressor failed (status "
                        << noise_suppressor_lsa_->status()
                        << "), switching to the platform suppressor";
      noise_suppressor_lsa_.reset();
      noise_suppressor_ = std::make_unique<NoiseSuppressor>(
          config_.noise_suppression.level, capture_format_.sample_rate_hz(),
          capture_format_.num_channels());
    }
  }

  if (echo_controller_) {
    echo_controller_->SetAudioBufferDelay(stream_delay_ms_);
    echo_controller_->ProcessCapture(audio, analog_level_changed_);
  } else if (echo_control_mobile_) {
    echo_control_mobile_->ProcessCapture(audio, stream_delay_ms_);
  }
  analog_level_changed_ = false;

  if (transient_suppressor_)
    transient_suppressor_->Process(audio);
  if (noise_suppressor_)
    noise_suppressor_->Process(audio);
  if (voice_detection_)
    voice_detection_->Analyze(*audio);
  if (gain_control_)
    gain_control_->Process(audio);
  if (gain_controller2_)
    gain_controller2_->Process(audio->channels(), audio->num_channels(), audio->num_frames());
  if (audio_dn2_) {
    audio_dn2_->Analyze(gain_controller2_ ? gain_controller2_->GetAdaptiveLevels()
                                          : AdaptiveLevels{0.0f, 0.0f, 0.0f});
    audio_dn2_->Apply(audio->channels(), audio->num_channels(), audio->num_frames());
  }

  if (config_.capture_level_adjustment.enabled)
    ApplyGain(audio, config_.capture_level_adjustment.post_gain_factor);

  stats_.voice_detected.reset();
  if (voice_detection_)
    stats_.voice_detected = voice_detection_->stream_has_voice();
  stats_.typing_noise_detected.reset();
  if (transient_suppressor_)
    stats_.typing_noise_detected = transient_suppressor_->transient_detected();
  stats_.echo_return_loss.reset();
  stats_.echo_return_loss_enhancement.reset();
  stats_.delay_ms.reset();
  if (echo_controller_) {
    const EchoControl::Metrics metrics = echo_controller_->GetMetrics();
    stats_.echo_return_loss = metrics.echo_return_loss;
    stats_.echo_return_loss_enhancement = metrics.echo_return_loss_enhancement;
    stats_.delay_ms = metrics.delay_ms;
    stats_.gain_change_count = metrics.echo_path_gain_changes;
    stats_.delay_nlms_change_count = metrics.delay_changes;
    stats_.bufferflush_overrun_change_count = metrics.render_overrun_resets;
    stats_.buffer_underrun_change_count = metrics.render_underruns;
    stats_.capture_signal_saturation_count = metrics.capture_saturations;
    stats_.use_coarse_filter_count = metrics.coarse_filter_selections;
  } else {
    ResetEchoCounters();
  }
}

int AudioProcessingImpl::ProcessReverseStream(const int16_t* src, const StreamConfig& input_config,
                                              const StreamConfig& output_config, int16_t* dest) {
  if (src == nullptr || dest == nullptr)
    return kNullPointerError;
  const int error = ValidateStream(input_config, output_config);
  if (error != kNoError)
    return error;
  MutexLock render(&mutex_render_);
  if (input_config != render_format_) {
    MutexLock capture(&mutex_capture_);
    render_format_ = input_config;
    InitializeLocked();
  }
  render_buffer_->CopyFrom(src, input_config);
  if (output_config == input_config) {
    if (dest != src)
      std::memmove(dest, src, input_config.num_samples() * sizeof(int16_t));
  } else {
    render_buffer_->CopyTo(output_config, dest);
  }
  FeedRenderToEchoControl();
  return kNoError;
}

int AudioProcessingImpl::ProcessReverseStream(const float* const* src,
                                              const StreamConfig& input_config,
                                              const StreamConfig& output_config,
                                              float* const* dest) {
  if (src == nullptr || dest == nullptr)
    return kNullPointerError;
  for (size_t c = 0; c < input_config.num_channels() && c < kMaxChannels; ++c)
    if (src[c] == nullptr)
      return kNullPointerError;
  for (size_t c = 0; c < output_config.num_channels() && c < kMaxChannels; ++c)
    if (dest[c] == nullptr)
      return kNullPointerError;
  const int error = ValidateStream(input_config, output_config);
  if (error != kNoError)
    return error;
  MutexLock render(&mutex_render_);
  if (input_config != render_format_) {
    MutexLock capture(&mutex_capture_);
    render_format_ = input_config;
    InitializeLocked();
  }
  render_buffer_->CopyFrom(src, input_config);
  if (output_config == input_config) {
    for (size_t c = 0; c < input_config.num_channels(); ++c)
      if (dest[c] != src[c])
        std::memmove(dest[c], src[c], input_config.num_frames() * sizeof(float));
  } else {
    render_buffer_->CopyTo(output_config, dest);
  }
  FeedRenderToEchoControl();
  return kNoError;
}

void AudioProcessingImpl::FeedRenderToEchoControl() {
  if (aec_dump_)
    aec_dump_->WriteAudio(AecDump::kRender, *render_buffer_, 0);
  MutexLock capture(&mutex_capture_);
  if (echo_controller_)
    echo_controller_->AnalyzeRender(render_buffer_.get());
  if (echo_control_mobile_)
    echo_control_mobile_->AnalyzeRender(*render_buffer_);
}

int AudioProcessingImpl::set_stream_delay_ms(int delay_ms) {
  MutexLock capture(&mutex_capture_);
  const int clamped = std::clamp(delay_ms, 0, kMaxStreamDelayMs);
  stream_delay_ms_ = clamped;
  return clamped == delay_ms ? kNoError : kBadStreamParameterWarning;
}

int AudioProcessingImpl::stream_delay_ms() const {
  MutexLock capture(&mutex_capture_);
  return stream_delay_ms_;
}

void AudioProcessingImpl::set_stream_analog_level(int level) {
  MutexLock capture(&mutex_capture_);
  if (level != analog_level_)
    analog_level_changed_ = true;
  analog_level_ = level;
  if (gain_control_)
    gain_control_->set_stream_analog_level(level);
}

int AudioProcessingImpl::recommended_stream_analog_level() const {
  MutexLock capture(&mutex_capture_);
  return gain_control_ ? gain_control_->recommended_analog_level() : analog_level_;
}

bool AudioProcessingImpl::CreateAndAttachAecDump(const std::string& file_name,
                                                 int64_t max_log_size_bytes) {
  std::unique_ptr<AecDump> dump = AecDump::Create(file_name, max_log_size_bytes);
  if (!dump)
    return false;
  MutexLock render(&mutex_render_);
  MutexLock capture(&mutex_capture_);
  dump->WriteConfig(config_.ToString());
  aec_dump_ = std::move(dump);
  return true;
}

void AudioProcessingImpl::DetachAecDump() {
  std::unique_ptr<AecDump> dump;
  {
    MutexLock render(&mutex_render_);
    MutexLock capture(&mutex_capture_);
    dump = std::move(aec_dump_);
  }
  // Closed outside the locks: flushing may take a while.
}

AudioProcessingStats AudioProcessingImpl::GetStatistics() {
  MutexLock capture(&mutex_capture_);
  return stats_;
}

bool AudioProcessingImpl::echo_controller_active() const {
  MutexLock capture(&mutex_capture_);
  return echo_controller_ != nullptr;
}

bool AudioProcessingImpl::mobile_echo_controller_active() const {
  MutexLock capture(&mutex_capture_);
  return echo_control_mobile_ != nullptr;
}

bool AudioProcessingImpl::noise_suppressor_active() const {
  MutexLock capture(&mutex_capture_);
  return noise_suppressor_ != nullptr;
}

bool AudioProcessingImpl::om_lsa_noise_suppressor_active() const {
  MutexLock capture(&mutex_capture_);
  return noise_suppressor_lsa_ != nullptr;
}

bool AudioProcessingImpl::audio_dn2_active() const {
  MutexLock capture(&mutex_capture_);
  return audio_dn2_ != nullptr;
}

bool AudioProcessingImpl::gain_controller2_active() const {
  MutexLock capture(&mutex_capture_);
  return gain_controller2_ != nullptr;
}

AdaptiveLevels AudioProcessingImpl::GetAdaptiveLevels() const {
  MutexLock capture(&mutex_capture_);
  return gain_controller2_ ? gain_controller2_->GetAdaptiveLevels() : AdaptiveLevels{0, 0, 0};
}

}  // namespace webrtc
