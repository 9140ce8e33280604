#include "modules/audio_coding/codecs/opus/audio_encoder_opus.h"

#include <opus/opus.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "rtc_base/logging.h"
#include "system_wrappers/field_trial.h"

namespace webrtc {
namespace {

constexpr int kRtpClockRateHz = 48000;
// Default targets: what carries wideband speech well, per channel count.
constexpr int kDefaultBitrateMono = 32000;
constexpr int kDefaultBitrateStereo = 64000;
// libopus's recommended bound for one packet.
constexpr size_t kMaxPacketBytes = 4000;
// DTX leaves packets of one or two bytes (the TOC, maybe a count) for
// silence; they carry nothing a receiver needs.
constexpr size_t kDtxPacketMaxBytes = 2;
// Loss above this is protected at most; Opus spends a lot on FEC.
constexpr int kMaxPacketLossPercent = 50;

std::optional<int> ParseInt(const SdpAudioFormat& format, const char* key) {
  auto it = format.parameters.find(key);
  if (it == format.parameters.end() || it->second.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < 0 || v > 100000000) return std::nullopt;
  return static_cast<int>(v);
}

bool ParamIsOne(const SdpAudioFormat& format, const char* key) {
  auto it = format.parameters.find(key);
  return it != format.parameters.end() && it->second == "1";
}

// The frame length for the ptime limits: the shortest supported length
// that covers ptime, kept within [minptime, maxptime] where the far end set
// them.
int ChooseFrameSizeMs(const SdpAudioFormat& format, const std::vector<int>& supported) {
  const int min_ptime = ParseInt(format, "minptime").value_or(0);
  const int max_ptime = ParseInt(format, "maxptime").value_or(1 << 30);
  std::vector<int> allowed;
  for (int len : supported) {
    if (len >= min_ptime && len <= max_ptime) allowed.push_back(len);
  }
  // Limits that exclude everything are ignored rather than obeyed into a
  // broken encoder.
  if (allowed.empty()) allowed = supported;
  std::sort(allowed.begin(), allowed.end());
  const int ptime = ParseInt(format, "ptime").value_or(AudioEncoderOpusConfig::kDefaultFrameSizeMs);
  for (int len : allowed) {
    if (len >= ptime) return len;
  }
  return allowed.back();
}

int MaxBandwidthFor(int max_playback_rate_hz) {
  if (max_playback_rate_hz <= 8000) return OPUS_BANDWIDTH_NARROWBAND;
  if (max_playback_rate_hz <= 12000) return OPUS_BANDWIDTH_MEDIUMBAND;
  if (max_playback_rate_hz <= 16000) return OPUS_BANDWIDTH_WIDEBAND;
  if (max_playback_rate_hz <= 24000) return OPUS_BANDWIDTH_SUPERWIDEBAND;
  return OPUS_BANDWIDTH_FULLBAND;
}

}  // namespace

constexpr char AudioEncoderOpusImpl::kAudioAdaptionTrial[];

int AudioEncoderOpusImpl::DefaultBitrateBps(size_t num_channels) {
  return num_channels >= 2 ? kDefaultBitrateStereo : kDefaultBitrateMono;
}

std::optional<AudioEncoderOpusConfig> AudioEncoderOpusImpl::SdpToConfig(
    const SdpAudioFormat& format) {
  if (strcasecmp(format.name.c_str(), "opus") != 0 || format.clockrate_hz != kRtpClockRateHz ||
      format.num_channels != 2) {
    return std::nullopt;
  }
  AudioEncoderOpusConfig config;
  config.num_channels = ParamIsOne(format, "stereo") ? 2 : 1;
  config.application = config.num_channels == 1 ? AudioEncoderOpusConfig::ApplicationMode::kVoip
                                                 : AudioEncoderOpusConfig::ApplicationMode::kAudio;
  config.frame_size_ms = ChooseFrameSizeMs(format, config.supported_frame_lengths_ms);
  if (auto rate = ParseInt(format, "maxplaybackrate"); rate && *rate > 0) {
    config.max_playback_rate_hz = std::min(*rate, 48000);
  }
  config.fec_enabled = ParamIsOne(format, "useinbandfec");
  config.dtx_enabled = ParamIsOne(format, "usedtx");
  config.cbr_enabled =
      field_trial::IsEnabled(kAudioAdaptionTrial) || ParamIsOne(format, "cbr");
  const int bitrate = ParseInt(format, "maxaveragebitrate")
                          .value_or(DefaultBitrateBps(config.num_channels));
  config.bitrate_bps = std::clamp(bitrate, AudioEncoderOpusConfig::kMinBitrateBps,
                                  AudioEncoderOpusConfig::kMaxBitrateBps);
  return config;
}

AudioCodecInfo AudioEncoderOpusImpl::QueryAudioEncoder(const AudioEncoderOpusConfig& config) {
  AudioCodecInfo info;
  info.sample_rate_hz = config.sample_rate_hz;
  info.num_channels = config.num_channels;
  info.default_bitrate_bps = config.bitrate_bps.value_or(DefaultBitrateBps(config.num_channels));
  info.min_bitrate_bps = AudioEncoderOpusConfig::kMinBitrateBps;
  info.max_bitrate_bps = AudioEncoderOpusConfig::kMaxBitrateBps;
  info.allow_comfort_noise = false;
  info.supports_network_adaption = true;
  return info;
}

SdpAudioFormat AudioEncoderOpusImpl::DefaultSdpFormat() {
  return SdpAudioFormat("opus", kRtpClockRateHz, 2, {{"minptime", "10"}, {"useinbandfec", "1"}});
}

std::unique_ptr<AudioEncoderOpusImpl> AudioEncoderOpusImpl::MakeAudioEncoder(
    const AudioEncoderOpusConfig& config, int payload_type) {
  if (!config.IsOk()) {
    RTC_LOG(LS_ERROR) << "Opus encoder configuration is not valid";
    return nullptr;
  }
  int error = OPUS_OK;
  const int application = config.application == AudioEncoderOpusConfig::ApplicationMode::kVoip
                              ? OPUS_APPLICATION_VOIP
                              : OPUS_APPLICATION_AUDIO;
  OpusEncoder* inst = opus_encoder_create(config.sample_rate_hz,
                                          static_cast<int>(config.num_channels), application,
                                          &error);
  if (!inst || error != OPUS_OK) {
    RTC_LOG(LS_ERROR) << "opus_encoder_create failed: " << opus_strerror(error);
    return nullptr;
  }
  std::unique_ptr<AudioEncoderOpusImpl> encoder(
      new AudioEncoderOpusImpl(config, payload_type, inst));
  if (!encoder->ApplyConfig()) return nullptr;
  return encoder;
}

AudioEncoderOpusImpl::AudioEncoderOpusImpl(const AudioEncoderOpusConfig& config, int payload_type,
                                           OpusEncoder* inst)
    : config_(config), payload_type_(payload_type), inst_(inst) {}

AudioEncoderOpusImpl::~AudioEncoderOpusImpl() { opus_encoder_destroy(inst_); }

bool AudioEncoderOpusImpl::ApplyConfig() {
  const int bitrate = config_.bitrate_bps.value_or(DefaultBitrateBps(config_.num_channels));
  const int results[] = {
      opus_encoder_ctl(inst_, OPUS_SET_BITRATE(bitrate)),
      opus_encoder_ctl(inst_, OPUS_SET_VBR(config_.cbr_enabled ? 0 : 1)),
      opus_encoder_ctl(inst_, OPUS_SET_INBAND_FEC(config_.fec_enabled ? 1 : 0)),
      opus_encoder_ctl(inst_, OPUS_SET_PACKET_LOSS_PERC(packet_loss_percent_)),
      opus_encoder_ctl(inst_, OPUS_SET_DTX(config_.dtx_enabled ? 1 : 0)),
      opus_encoder_ctl(inst_, OPUS_SET_COMPLEXITY(config_.complexity)),
      opus_encoder_ctl(inst_,
                       OPUS_SET_MAX_BANDWIDTH(MaxBandwidthFor(config_.max_playback_rate_hz))),
  };
  for (int r : results) {
    if (r != OPUS_OK) {
      RTC_LOG(LS_ERROR) << "opus_encoder_ctl failed: " << opus_strerror(r);
      return false;
    }
  }
  return true;
}

int AudioEncoderOpusImpl::SampleRateHz() const { return config_.sample_rate_hz; }
size_t AudioEncoderOpusImpl::NumChannels() const { return config_.num_channels; }
// Opus RTP always counts at 48 kHz, whatever the encoder runs at.
int AudioEncoderOpusImpl::RtpTimestampRateHz() const { return kRtpClockRateHz; }

size_t AudioEncoderOpusImpl::Num10MsFramesInNextPacket() const {
  return static_cast<size_t>(config_.frame_size_ms / 10);
}

size_t AudioEncoderOpusImpl::Max10MsFramesInAPacket() const {
  return Num10MsFramesInNextPacket();
}

int AudioEncoderOpusImpl::GetTargetBitrate() const {
  return config_.bitrate_bps.value_or(DefaultBitrateBps(config_.num_channels));
}

void AudioEncoderOpusImpl::Reset() {
  input_buffer_.clear();
  opus_encoder_ctl(inst_, OPUS_RESET_STATE);
  ApplyConfig();
}

bool AudioEncoderOpusImpl::SetFec(bool enable) {
  if (opus_encoder_ctl(inst_, OPUS_SET_INBAND_FEC(enable ? 1 : 0)) != OPUS_OK) return false;
  config_.fec_enabled = enable;
  return true;
}

bool AudioEncoderOpusImpl::SetDtx(bool enable) {
  if (opus_encoder_ctl(inst_, OPUS_SET_DTX(enable ? 1 : 0)) != OPUS_OK) return false;
  config_.dtx_enabled = enable;
  return true;
}

bool AudioEncoderOpusImpl::GetDtx() const { return config_.dtx_enabled; }

bool AudioEncoderOpusImpl::SetApplication(Application application) {
  const int app = application == Application::kSpeech ? OPUS_APPLICATION_VOIP
                                                       : OPUS_APPLICATION_AUDIO;
  if (opus_encoder_ctl(inst_, OPUS_SET_APPLICATION(app)) != OPUS_OK) return false;
  config_.application = application == Application::kSpeech
                            ? AudioEncoderOpusConfig::ApplicationMode::kVoip
                            : AudioEncoderOpusConfig::ApplicationMode::kAudio;
  return true;
}

void AudioEncoderOpusImpl::SetMaxPlaybackRate(int frequency_hz) {
  if (frequency_hz < 1) return;
  if (opus_encoder_ctl(inst_, OPUS_SET_MAX_BANDWIDTH(MaxBandwidthFor(frequency_hz))) == OPUS_OK) {
    config_.max_playback_rate_hz = frequency_hz;
  }
}

void AudioEncoderOpusImpl::OnReceivedUplinkPacketLossFraction(float uplink_packet_loss_fraction) {
  if (!(uplink_packet_loss_fraction >= 0.0f)) return;  // NaN and negatives
  const int percent = std::min(kMaxPacketLossPercent,
                               static_cast<int>(uplink_packet_loss_fraction * 100.0f + 0.5f));
  if (percent == packet_loss_percent_) return;
  if (opus_encoder_ctl(inst_, OPUS_SET_PACKET_LOSS_PERC(percent)) == OPUS_OK) {
    packet_loss_percent_ = percent;
  }
}

void AudioEncoderOpusImpl::OnReceivedUplinkBandwidth(int target_audio_bitrate_bps,
                                                     std::optional<int64_t>) {
  const int bitrate = std::clamp(target_audio_bitrate_bps, AudioEncoderOpusConfig::kMinBitrateBps,
                                 AudioEncoderOpusConfig::kMaxBitrateBps);
  if (opus_encoder_ctl(inst_, OPUS_SET_BITRATE(bitrate)) == OPUS_OK) config_.bitrate_bps = bitrate;
}

AudioEncoder::EncodedInfo AudioEncoderOpusImpl::EncodeImpl(uint32_t rtp_timestamp,
                                                           const int16_t* audio,
                                                           std::vector<uint8_t>* encoded) {
  const size_t block = static_cast<size_t>(config_.sample_rate_hz / 100) * config_.num_channels;
  if (input_buffer_.empty()) first_timestamp_in_buffer_ = rtp_timestamp;
  input_buffer_.insert(input_buffer_.end(), audio, audio + block);
  if (input_buffer_.size() < Num10MsFramesInNextPacket() * block) return EncodedInfo();

  const size_t old_size = encoded->size();
  encoded->resize(old_size + kMaxPacketBytes);
  const int frame_size = static_cast<int>(input_buffer_.size() / config_.num_channels);
  const int bytes = opus_encode(inst_, input_buffer_.data(), frame_size, encoded->data() + old_size,
                                static_cast<opus_int32>(kMaxPacketBytes));
  input_buffer_.clear();
  EncodedInfo info;
  info.encoded_timestamp = first_timestamp_in_buffer_;
  info.payload_type = payload_type_;
  if (bytes < 0) {
    RTC_LOG(LS_ERROR) << "opus_encode failed: " << opus_strerror(bytes);
    encoded->resize(old_size);
    return info;
  }
  if (config_.dtx_enabled && static_cast<size_t>(bytes) <= kDtxPacketMaxBytes) {
    // Silence under DTX: nothing to send but the pause itself.
    encoded->resize(old_size);
    info.speech = false;
    info.send_even_if_empty = true;
    return info;
  }
  encoded->resize(old_size + static_cast<size_t>(bytes));
  return info;
}

}  // namespace webrtc
