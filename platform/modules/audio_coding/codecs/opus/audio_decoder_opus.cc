#include "modules/audio_coding/codecs/opus/audio_decoder_opus.h"

#include <opus/opus.h>
#include <strings.h>

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr int kSampleRateHz = 48000;
// 120 ms at 48 kHz: the longest an Opus packet plays.
constexpr int kMaxFrameSizePerChannel = 5760;
constexpr int kSamplesPer10Ms = kSampleRateHz / 100;
// Opus packets are never longer than this (RFC 6716, 3.4: R5).
constexpr size_t kMaxPacketBytes = 1275 * 48;

// Number of SILK frames in one Opus frame of a SILK-only or hybrid config.
int SilkFramesFor(int config) {
  // Configs 0-11 are SILK-only (NB, MB, WB, 10/20/40/60 ms), 12-15 hybrid
  // (SWB, FB, 10/20 ms).
  if (config >= 12) return 1;
  switch (config % 4) {
    case 2:
      return 2;  // 40 ms
    case 3:
      return 3;  // 60 ms
    default:
      return 1;  // 10 or 20 ms
  }
}

}  // namespace

std::optional<AudioDecoderOpusImpl::Config> AudioDecoderOpusImpl::SdpToConfig(
    const SdpAudioFormat& format) {
  if (strcasecmp(format.name.c_str(), "opus") != 0 || format.clockrate_hz != kSampleRateHz ||
      format.num_channels != 2) {
    return std::nullopt;
  }
  auto is_one = [&format](const char* key) {
    auto it = format.parameters.find(key);
    return it != format.parameters.end() && it->second == "1";
  };
  Config config;
  config.num_channels = (is_one("stereo") || is_one("sprop-stereo")) ? 2 : 1;
  return config;
}

std::unique_ptr<AudioDecoderOpusImpl> AudioDecoderOpusImpl::MakeAudioDecoder(
    const Config& config) {
  if (config.num_channels < 1 || config.num_channels > 2) return nullptr;
  int error = OPUS_OK;
  OpusDecoder* inst =
      opus_decoder_create(kSampleRateHz, static_cast<int>(config.num_channels), &error);
  if (!inst || error != OPUS_OK) {
    RTC_LOG(LS_ERROR) << "opus_decoder_create failed: " << opus_strerror(error);
    return nullptr;
  }
  return std::unique_ptr<AudioDecoderOpusImpl>(
      new AudioDecoderOpusImpl(config.num_channels, inst));
}

AudioDecoderOpusImpl::AudioDecoderOpusImpl(size_t num_channels, OpusDecoder* inst)
    : channels_(num_channels), inst_(inst) {}

AudioDecoderOpusImpl::~AudioDecoderOpusImpl() { opus_decoder_destroy(inst_); }

int AudioDecoderOpusImpl::SampleRateHz() const { return kSampleRateHz; }
size_t AudioDecoderOpusImpl::Channels() const { return channels_; }

int AudioDecoderOpusImpl::DecodeInternal(const uint8_t* encoded, size_t encoded_len,
                                         int16_t* decoded, size_t max_decoded_samples,
                                         SpeechType* speech_type, bool fec) {
  if (!encoded || encoded_len == 0 || encoded_len > kMaxPacketBytes || !decoded) return -1;
  const int duration = PacketDuration(encoded, encoded_len);
  if (duration <= 0) return -1;
  // Room for the whole packet is needed: libopus refuses a short buffer.
  if (static_cast<size_t>(duration) * channels_ > max_decoded_samples) return -1;
  const int samples = opus_decode(inst_, encoded, static_cast<opus_int32>(encoded_len), decoded,
                                  duration, fec ? 1 : 0);
  if (samples < 0) {
    RTC_LOG(LS_WARNING) << "opus_decode failed: " << opus_strerror(samples);
    return -1;
  }
  if (speech_type) *speech_type = kSpeech;
  return samples * static_cast<int>(channels_);
}

int AudioDecoderOpusImpl::Decode(const uint8_t* encoded, size_t encoded_len, int16_t* decoded,
                                 size_t max_decoded_samples, SpeechType* speech_type) {
  return DecodeInternal(encoded, encoded_len, decoded, max_decoded_samples, speech_type, false);
}

int AudioDecoderOpusImpl::DecodeRedundant(const uint8_t* encoded, size_t encoded_len,
                                          int16_t* decoded, size_t max_decoded_samples,
                                          SpeechType* speech_type) {
  if (!PacketHasFec(encoded, encoded_len)) return -1;
  // Decoding the redundancy yields the lost packet, taken to be as long as
  // this one.
  return DecodeInternal(encoded, encoded_len, decoded, max_decoded_samples, speech_type, true);
}

bool AudioDecoderOpusImpl::PacketHasFec(const uint8_t* encoded, size_t encoded_len) const {
  return PacketHasFecStatic(encoded, encoded_len);
}

bool AudioDecoderOpusImpl::PacketHasFecStatic(const uint8_t* payload, size_t payload_length) {
  if (!payload || payload_length == 0 || payload_length > kMaxPacketBytes) return false;
  const int config = payload[0] >> 3;
  if (config >= 16) return false;  // CELT-only frames carry no LBRR
  const unsigned char* frames[48];
  opus_int16 sizes[48];
  const int count = opus_packet_parse(payload, static_cast<opus_int32>(payload_length), nullptr,
                                      frames, sizes, nullptr);
  if (count <= 0 || sizes[0] == 0) return false;
  // The SILK layer starts with, per channel, one VAD flag per SILK frame
  // and then the LBRR flag, each an equiprobable bit, so they are the
  // leading bits of the first byte. The mid channel's flag is enough: the
  // side channel never has redundancy without it.
  const int silk_frames = SilkFramesFor(config);
  return (frames[0][0] >> (7 - silk_frames)) & 1;
}

int AudioDecoderOpusImpl::PacketDuration(const uint8_t* encoded, size_t encoded_len) const {
  if (!encoded || encoded_len == 0 || encoded_len > kMaxPacketBytes) return -1;
  const int samples =
      opus_packet_get_nb_samples(encoded, static_cast<opus_int32>(encoded_len), kSampleRateHz);
  if (samples <= 0 || samples > kMaxFrameSizePerChannel) return -1;
  return samples;
}

size_t AudioDecoderOpusImpl::DecodePlc(size_t num_frames, std::vector<int16_t>* decoded) {
  if (!decoded || num_frames == 0) return 0;
  const int frame_size = static_cast<int>(
      std::min<size_t>(num_frames, kMaxFrameSizePerChannel / kSamplesPer10Ms) * kSamplesPer10Ms);
  std::vector<int16_t> out(static_cast<size_t>(frame_size) * channels_);
  const int samples = opus_decode(inst_, nullptr, 0, out.data(), frame_size, 0);
  if (samples <= 0) return 0;
  out.resize(static_cast<size_t>(samples) * channels_);
  decoded->insert(decoded->end(), out.begin(), out.end());
  return out.size();
}

void AudioDecoderOpusImpl::Reset() { opus_decoder_ctl(inst_, OPUS_RESET_STATE); }

}  // namespace webrtc
