#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/audio_coding/codecs/opus/audio_decoder_opus.h"
#include "modules/audio_coding/codecs/opus/audio_encoder_opus.h"
#include "system_wrappers/field_trial.h"

namespace webrtc {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;
constexpr size_t kBlock = 480;  // 10 ms per channel
// Codec delay and start-up: the decoded signal settles after this.
constexpr size_t kSettleSamples = kRate / 5;

// Power of `freq` in one channel, by the Goertzel recurrence.
double Goertzel(const std::vector<int16_t>& s, size_t channels, size_t channel, size_t begin,
                size_t end, double freq) {
  const double w = 2.0 * kPi * freq / kRate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = begin; i < end; ++i) {
    const double s0 = s[i * channels + channel] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(end - begin);
  return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (n * n);
}

double Rms(const std::vector<int16_t>& s, size_t channels, size_t channel, size_t begin,
           size_t end) {
  double sum = 0;
  for (size_t i = begin; i < end; ++i) {
    const double v = s[i * channels + channel];
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(end - begin));
}

// The strongest frequency on a 10 Hz grid from 50 Hz to 8 kHz.
double PeakFrequency(const std::vector<int16_t>& s, size_t channels, size_t channel, size_t begin,
                     size_t end) {
  double best = 0, best_f = 0;
  for (double f = 50; f <= 8000; f += 10) {
    const double p = Goertzel(s, channels, channel, begin, end, f);
    if (p > best) {
      best = p;
      best_f = f;
    }
  }
  return best_f;
}

// `frames` samples per channel; channel c carries a tone of freqs[c].
std::vector<int16_t> Tones(size_t frames, const std::vector<double>& freqs, double amplitude) {
  const size_t channels = freqs.size();
  std::vector<int16_t> out(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      out[i * channels + c] =
          static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * freqs[c] * i / kRate)));
    }
  }
  return out;
}

// A voiced, speech-like signal: a harmonic-rich tone whose pitch glides
// between 120 and 180 Hz, with drifting harmonics and a syllable envelope.
// The encoder takes it for speech (its SILK layer, whose voice detector
// would call a steady tone noise).
std::vector<int16_t> SpeechLike(size_t frames) {
  std::vector<int16_t> out(frames);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double phase = 2 * kPi * (150 * t - 30.0 / (2 * kPi * 2) * std::cos(2 * kPi * 2 * t));
    double v = 0;
    for (int h = 1; h <= 12; ++h) {
      v += std::sin(h * phase) * (1 + 0.5 * std::sin(2 * kPi * 0.7 * h * t)) / h;
    }
    const double envelope = 0.6 + 0.4 * std::sin(2 * kPi * 4 * t);
    out[i] = static_cast<int16_t>(std::lround(5000 * envelope * v));
  }
  return out;
}

struct Packet {
  std::vector<uint8_t> bytes;
  AudioEncoder::EncodedInfo info;
};

std::vector<Packet> EncodeAll(AudioEncoder* encoder, const std::vector<int16_t>& pcm) {
  const size_t block = kBlock * encoder->NumChannels();
  std::vector<Packet> packets;
  uint32_t timestamp = 0;
  for (size_t pos = 0; pos + block <= pcm.size(); pos += block) {
    Packet p;
    p.info = encoder->Encode(timestamp, &pcm[pos], block, &p.bytes);
    timestamp += kBlock;
    if (p.info.encoded_bytes > 0 || p.info.send_even_if_empty) packets.push_back(std::move(p));
  }
  return packets;
}

std::vector<int16_t> DecodeAll(AudioDecoder* decoder, const std::vector<Packet>& packets) {
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(5760 * 2);
  for (const auto& p : packets) {
    if (p.bytes.empty()) continue;
    AudioDecoder::SpeechType type;
    const int n = decoder->Decode(p.bytes.data(), p.bytes.size(), buffer.data(), buffer.size(),
                                  &type);
    EXPECT_GT(n, 0);
    if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  return out;
}

AudioEncoderOpusConfig MonoConfig() {
  AudioEncoderOpusConfig config;
  config.bitrate_bps = 32000;
  return config;
}

struct SdpCase {
  const char* name;
  SdpAudioFormat::Parameters params;
  size_t channels;
  int frame_ms;
  int bitrate;
  bool fec;
  bool dtx;
  bool cbr;
  int max_playback_rate;
};

TEST(OpusSdpToConfigTest, FormatParametersTable) {
  const SdpCase cases[] = {
      {"defaults", {}, 1, 20, 32000, false, false, false, 48000},
      {"stereo", {{"stereo", "1"}}, 2, 20, 64000, false, false, false, 48000},
      {"stereo_zero", {{"stereo", "0"}}, 1, 20, 32000, false, false, false, 48000},
      {"ptime40", {{"ptime", "40"}}, 1, 40, 32000, false, false, false, 48000},
      {"ptime30_rounds_up", {{"ptime", "30"}}, 1, 40, 32000, false, false, false, 48000},
      {"ptime_beyond_all", {{"ptime", "500"}}, 1, 120, 32000, false, false, false, 48000},
      {"minptime_wins", {{"ptime", "10"}, {"minptime", "20"}}, 1, 20, 32000, false, false, false,
       48000},
      {"maxptime_caps", {{"ptime", "60"}, {"maxptime", "40"}}, 1, 40, 32000, false, false, false,
       48000},
      {"maxptime10", {{"maxptime", "10"}}, 1, 10, 32000, false, false, false, 48000},
      {"impossible_limits_ignored", {{"minptime", "50"}, {"maxptime", "30"}}, 1, 20, 32000, false,
       false, false, 48000},
      {"fec", {{"useinbandfec", "1"}}, 1, 20, 32000, true, false, false, 48000},
      {"dtx", {{"usedtx", "1"}}, 1, 20, 32000, false, true, false, 48000},
      {"cbr", {{"cbr", "1"}}, 1, 20, 32000, false, false, true, 48000},
      {"cbr_zero", {{"cbr", "0"}}, 1, 20, 32000, false, false, false, 48000},
      {"bitrate", {{"maxaveragebitrate", "20000"}}, 1, 20, 20000, false, false, false, 48000},
      {"bitrate_low", {{"maxaveragebitrate", "1000"}}, 1, 20, 6000, false, false, false, 48000},
      {"bitrate_high", {{"maxaveragebitrate", "999999"}}, 1, 20, 510000, false, false, false,
       48000},
      {"bitrate_garbage", {{"maxaveragebitrate", "12k"}}, 1, 20, 32000, false, false, false,
       48000},
      {"playback_rate", {{"maxplaybackrate", "16000"}}, 1, 20, 32000, false, false, false, 16000},
      {"playback_rate_high", {{"maxplaybackrate", "96000"}}, 1, 20, 32000, false, false, false,
       48000},
      {"ptime_negative", {{"ptime", "-20"}}, 1, 20, 32000, false, false, false, 48000},
  };
  for (const auto& c : cases) {
    auto config = AudioEncoderOpusImpl::SdpToConfig(SdpAudioFormat("opus", 48000, 2, c.params));
    ASSERT_TRUE(config) << c.name;
    EXPECT_EQ(c.channels, config->num_channels) << c.name;
    EXPECT_EQ(c.frame_ms, config->frame_size_ms) << c.name;
    EXPECT_EQ(c.bitrate, config->bitrate_bps.value_or(-1)) << c.name;
    EXPECT_EQ(c.fec, config->fec_enabled) << c.name;
    EXPECT_EQ(c.dtx, config->dtx_enabled) << c.name;
    EXPECT_EQ(c.cbr, config->cbr_enabled) << c.name;
    EXPECT_EQ(c.max_playback_rate, config->max_playback_rate_hz) << c.name;
    EXPECT_TRUE(config->IsOk()) << c.name;
  }
}

TEST(OpusSdpToConfigTest, OnlyOpusAt48kStereo) {
  EXPECT_FALSE(AudioEncoderOpusImpl::SdpToConfig(SdpAudioFormat("opus", 48000, 1)));
  EXPECT_FALSE(AudioEncoderOpusImpl::SdpToConfig(SdpAudioFormat("opus", 16000, 2)));
  EXPECT_FALSE(AudioEncoderOpusImpl::SdpToConfig(SdpAudioFormat("PCMU", 8000, 1)));
  EXPECT_TRUE(AudioEncoderOpusImpl::SdpToConfig(SdpAudioFormat("OPUS", 48000, 2)));
  EXPECT_TRUE(AudioEncoderOpusImpl::SdpToConfig(AudioEncoderOpusImpl::DefaultSdpFormat()));
}

TEST(OpusSdpToConfigTest, AudioAdaptionTrialForcesCbr) {
  const std::string previous = field_trial::GetFieldTrialString();
  field_trial::InitFieldTrialsFromString("Zelk-AudioAdaption/Enabled/");
  auto forced = AudioEncoderOpusImpl::SdpToConfig(SdpAudioFormat("opus", 48000, 2));
  auto forced_over_zero =
      AudioEncoderOpusImpl::SdpToConfig(SdpAudioFormat("opus", 48000, 2, {{"cbr", "0"}}));
  field_trial::InitFieldTrialsFromString("Zelk-AudioAdaption/Disabled/");
  auto disabled = AudioEncoderOpusImpl::SdpToConfig(SdpAudioFormat("opus", 48000, 2));
  field_trial::InitFieldTrialsFromString(previous.c_str());
  ASSERT_TRUE(forced && forced_over_zero && disabled);
  EXPECT_TRUE(forced->cbr_enabled);
  EXPECT_TRUE(forced_over_zero->cbr_enabled);
  EXPECT_FALSE(disabled->cbr_enabled);
}

TEST(OpusDecoderSdpTest, StereoFromEitherParameter) {
  auto mono = AudioDecoderOpusImpl::SdpToConfig(SdpAudioFormat("opus", 48000, 2));
  auto sprop =
      AudioDecoderOpusImpl::SdpToConfig(SdpAudioFormat("opus", 48000, 2, {{"sprop-stereo", "1"}}));
  auto stereo =
      AudioDecoderOpusImpl::SdpToConfig(SdpAudioFormat("opus", 48000, 2, {{"stereo", "1"}}));
  ASSERT_TRUE(mono && sprop && stereo);
  EXPECT_EQ(1u, mono->num_channels);
  EXPECT_EQ(2u, sprop->num_channels);
  EXPECT_EQ(2u, stereo->num_channels);
  EXPECT_FALSE(AudioDecoderOpusImpl::SdpToConfig(SdpAudioFormat("G722", 8000, 1)));
}

TEST(OpusCodecTest, InvalidConfigurationsGiveNoEncoder) {
  AudioEncoderOpusConfig config;
  config.frame_size_ms = 30;
  EXPECT_FALSE(AudioEncoderOpusImpl::MakeAudioEncoder(config, 111));
  config = AudioEncoderOpusConfig();
  config.num_channels = 3;
  EXPECT_FALSE(AudioEncoderOpusImpl::MakeAudioEncoder(config, 111));
  config = AudioEncoderOpusConfig();
  config.bitrate_bps = 100;
  EXPECT_FALSE(AudioEncoderOpusImpl::MakeAudioEncoder(config, 111));
  config = AudioEncoderOpusConfig();
  config.sample_rate_hz = 44100;
  EXPECT_FALSE(AudioEncoderOpusImpl::MakeAudioEncoder(config, 111));
  EXPECT_FALSE(AudioDecoderOpusImpl::MakeAudioDecoder({3}));
}

TEST(OpusCodecTest, ToneKeepsFrequencyAndLevel) {
  auto encoder = AudioEncoderOpusImpl::MakeAudioEncoder(MonoConfig(), 111);
  auto decoder = AudioDecoderOpusImpl::MakeAudioDecoder({1});
  ASSERT_TRUE(encoder && decoder);
  EXPECT_EQ(48000, encoder->RtpTimestampRateHz());
  EXPECT_EQ(2u, encoder->Num10MsFramesInNextPacket());
  const std::vector<int16_t> in = Tones(kRate, {1000}, 10000);
  const std::vector<Packet> packets = EncodeAll(encoder.get(), in);
  ASSERT_EQ(50u, packets.size());  // 1 s in 20 ms packets
  EXPECT_EQ(0u, packets[1].info.encoded_timestamp - 960u);
  EXPECT_EQ(111, packets[0].info.payload_type);
  const std::vector<int16_t> out = DecodeAll(decoder.get(), packets);
  ASSERT_EQ(in.size(), out.size());
  EXPECT_NEAR(1000.0, PeakFrequency(out, 1, 0, kSettleSamples, out.size()), 10.0);
  const double level_db =
      20 * std::log10(Rms(out, 1, 0, kSettleSamples, out.size()) /
                      Rms(in, 1, 0, kSettleSamples, in.size()));
  EXPECT_NEAR(0.0, level_db, 1.5);
}

TEST(OpusCodecTest, StereoKeepsChannelsApart) {
  AudioEncoderOpusConfig config;
  config.num_channels = 2;
  config.application = AudioEncoderOpusConfig::ApplicationMode::kAudio;
  config.bitrate_bps = 96000;
  auto encoder = AudioEncoderOpusImpl::MakeAudioEncoder(config, 111);
  auto decoder = AudioDecoderOpusImpl::MakeAudioDecoder({2});
  ASSERT_TRUE(encoder && decoder);
  const std::vector<int16_t> in = Tones(kRate, {440, 1500}, 8000);
  const std::vector<int16_t> out = DecodeAll(decoder.get(), EncodeAll(encoder.get(), in));
  ASSERT_EQ(in.size(), out.size());
  const size_t frames = out.size() / 2;
  EXPECT_NEAR(440.0, PeakFrequency(out, 2, 0, kSettleSamples, frames), 10.0);
  EXPECT_NEAR(1500.0, PeakFrequency(out, 2, 1, kSettleSamples, frames), 10.0);
  // Each tone stays mostly in its own channel.
  EXPECT_GT(Goertzel(out, 2, 0, kSettleSamples, frames, 440),
            100 * Goertzel(out, 2, 0, kSettleSamples, frames, 1500));
  EXPECT_GT(Goertzel(out, 2, 1, kSettleSamples, frames, 1500),
            100 * Goertzel(out, 2, 1, kSettleSamples, frames, 440));
}

TEST(OpusCodecTest, LostPacketIsConcealed) {
  auto encoder = AudioEncoderOpusImpl::MakeAudioEncoder(MonoConfig(), 111);
  auto decoder = AudioDecoderOpusImpl::MakeAudioDecoder({1});
  ASSERT_TRUE(encoder && decoder);
  EXPECT_TRUE(decoder->HasDecodePlc());
  const std::vector<int16_t> in = Tones(kRate / 2, {500}, 8000);
  std::vector<Packet> packets = EncodeAll(encoder.get(), in);
  ASSERT_EQ(25u, packets.size());
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(5760);
  for (size_t i = 0; i < packets.size(); ++i) {
    if (i == 15) {
      // Lost: two 10 ms blocks of concealment.
      EXPECT_EQ(960u, decoder->DecodePlc(2, &out));
      continue;
    }
    const int n = decoder->Decode(packets[i].bytes.data(), packets[i].bytes.size(), buffer.data(),
                                  buffer.size(), nullptr);
    ASSERT_EQ(960, n);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  ASSERT_EQ(in.size(), out.size());
  // The concealed stretch continues the tone rather than going silent.
  const size_t lost_begin = 15 * 960, lost_end = 16 * 960;
  EXPECT_GT(Rms(out, 1, 0, lost_begin, lost_end), 0.3 * Rms(in, 1, 0, lost_begin, lost_end));
  EXPECT_NEAR(500.0, PeakFrequency(out, 1, 0, lost_begin, lost_end), 60.0);
}

TEST(OpusCodecTest, InBandFecRebuildsTheLostPacket) {
  AudioEncoderOpusConfig config = MonoConfig();
  config.fec_enabled = true;
  auto encoder = AudioEncoderOpusImpl::MakeAudioEncoder(config, 111);
  auto decoder = AudioDecoderOpusImpl::MakeAudioDecoder({1});
  auto plain = AudioEncoderOpusImpl::MakeAudioEncoder(MonoConfig(), 111);
  ASSERT_TRUE(encoder && decoder && plain);
  encoder->OnReceivedUplinkPacketLossFraction(0.2f);
  EXPECT_EQ(20, encoder->packet_loss_percent());
  const std::vector<int16_t> in = SpeechLike(kRate);
  const std::vector<Packet> packets = EncodeAll(encoder.get(), in);
  ASSERT_EQ(50u, packets.size());

  int with_fec = 0;
  for (size_t i = 10; i < packets.size(); ++i) {
    with_fec += decoder->PacketHasFec(packets[i].bytes.data(), packets[i].bytes.size());
  }
  EXPECT_GE(with_fec, 28);
  for (const auto& p : EncodeAll(plain.get(), in)) {
    EXPECT_FALSE(decoder->PacketHasFec(p.bytes.data(), p.bytes.size()));
  }

  // Lose a packet from the middle whose successor carries its redundancy,
  // and rebuild it from there.
  size_t kLost = 25;
  while (kLost + 2 < packets.size() &&
         !decoder->PacketHasFec(packets[kLost + 1].bytes.data(), packets[kLost + 1].bytes.size())) {
    ++kLost;
  }
  ASSERT_LT(kLost + 2, packets.size());
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(5760);
  for (size_t i = 0; i < packets.size(); ++i) {
    int n;
    if (i == kLost) continue;
    if (i == kLost + 1) {
      n = decoder->DecodeRedundant(packets[i].bytes.data(), packets[i].bytes.size(),
                                   buffer.data(), buffer.size(), nullptr);
      ASSERT_EQ(960, n);
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    n = decoder->Decode(packets[i].bytes.data(), packets[i].bytes.size(), buffer.data(),
                        buffer.size(), nullptr);
    ASSERT_EQ(960, n);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  ASSERT_EQ(in.size(), out.size());
  // The rebuilt stretch has the pitch and about the level of what was lost.
  const size_t b = kLost * 960, e = b + 960;
  const double ratio = Rms(out, 1, 0, b, e) / Rms(in, 1, 0, b, e);
  EXPECT_GT(ratio, 0.4);
  EXPECT_LT(ratio, 2.0);
  EXPECT_NEAR(PeakFrequency(in, 1, 0, b, e), PeakFrequency(out, 1, 0, b, e), 30.0);
}

TEST(OpusCodecTest, DtxSendsNothingForSilence) {
  AudioEncoderOpusConfig config = MonoConfig();
  config.dtx_enabled = true;
  auto encoder = AudioEncoderOpusImpl::MakeAudioEncoder(config, 111);
  ASSERT_TRUE(encoder);
  EXPECT_TRUE(encoder->GetDtx());
  std::vector<int16_t> in = SpeechLike(kRate / 2);
  in.resize(kRate * 2, 0);  // then 1.5 s of silence
  const std::vector<Packet> packets = EncodeAll(encoder.get(), in);
  ASSERT_EQ(100u, packets.size());
  for (size_t i = 0; i < 25; ++i) {
    EXPECT_TRUE(packets[i].info.speech) << i;
    EXPECT_GT(packets[i].bytes.size(), 2u) << i;
  }
  int empty = 0;
  for (size_t i = 40; i < packets.size(); ++i) {
    if (packets[i].bytes.empty()) {
      ++empty;
      EXPECT_FALSE(packets[i].info.speech);
      EXPECT_TRUE(packets[i].info.send_even_if_empty);
    }
  }
  // Opus still sends a comfort-noise update now and then.
  EXPECT_GE(empty, 50);
}

TEST(OpusCodecTest, CbrGivesEqualPacketsAndVbrDoesNot) {
  AudioEncoderOpusConfig config = MonoConfig();
  config.cbr_enabled = true;
  auto cbr = AudioEncoderOpusImpl::MakeAudioEncoder(config, 111);
  auto vbr = AudioEncoderOpusImpl::MakeAudioEncoder(MonoConfig(), 111);
  ASSERT_TRUE(cbr && vbr);
  std::vector<int16_t> in = SpeechLike(kRate / 2);
  in.resize(kRate, 0);
  std::vector<size_t> cbr_sizes, vbr_sizes;
  for (const auto& p : EncodeAll(cbr.get(), in)) cbr_sizes.push_back(p.bytes.size());
  for (const auto& p : EncodeAll(vbr.get(), in)) vbr_sizes.push_back(p.bytes.size());
  ASSERT_EQ(50u, cbr_sizes.size());
  for (size_t s : cbr_sizes) EXPECT_EQ(80u, s);  // 32 kbps x 20 ms
  size_t vmin = *std::min_element(vbr_sizes.begin(), vbr_sizes.end());
  size_t vmax = *std::max_element(vbr_sizes.begin(), vbr_sizes.end());
  EXPECT_LT(vmin + 20, vmax);
}

TEST(OpusCodecTest, BadInputIsRefusedAndDecoderStaysUsable) {
  auto encoder = AudioEncoderOpusImpl::MakeAudioEncoder(MonoConfig(), 111);
  auto decoder = AudioDecoderOpusImpl::MakeAudioDecoder({1});
  ASSERT_TRUE(encoder && decoder);
  std::vector<int16_t> pcm(kBlock * 2);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(0u, encoder->Encode(0, pcm.data(), kBlock - 1, &bytes).encoded_bytes);
  EXPECT_EQ(0u, encoder->Encode(0, nullptr, kBlock, &bytes).encoded_bytes);
  EXPECT_TRUE(bytes.empty());

  std::vector<int16_t> out(5760);
  const std::vector<std::vector<uint8_t>> bad = {
      {},                  // empty
      {0x03},              // code 3 without the frame count byte
      {0x03, 0x00},        // zero frames
      {0x02, 0xff},        // code 2 with a size past the end
      {0xfb, 0xff, 0xff},  // code 3, 63 frames: beyond 120 ms
  };
  for (const auto& p : bad) {
    EXPECT_EQ(-1, decoder->Decode(p.data(), p.size(), out.data(), out.size(), nullptr));
    EXPECT_FALSE(decoder->PacketHasFec(p.data(), p.size()));
  }
  // A good packet, but too little room to decode it into.
  const std::vector<Packet> packets = EncodeAll(encoder.get(), Tones(960, {440}, 5000));
  ASSERT_EQ(1u, packets.size());
  EXPECT_EQ(960, decoder->PacketDuration(packets[0].bytes.data(), packets[0].bytes.size()));
  EXPECT_EQ(-1, decoder->Decode(packets[0].bytes.data(), packets[0].bytes.size(), out.data(),
                                959, nullptr));
  EXPECT_EQ(960, decoder->Decode(packets[0].bytes.data(), packets[0].bytes.size(), out.data(),
                                 out.size(), nullptr));
}

TEST(OpusCodecTest, RuntimeSettersTakeEffect) {
  auto encoder = AudioEncoderOpusImpl::MakeAudioEncoder(MonoConfig(), 111);
  ASSERT_TRUE(encoder);
  encoder->OnReceivedUplinkBandwidth(1000, std::nullopt);
  EXPECT_EQ(6000, encoder->GetTargetBitrate());
  encoder->OnReceivedUplinkBandwidth(48000, std::nullopt);
  EXPECT_EQ(48000, encoder->GetTargetBitrate());
  encoder->OnReceivedUplinkPacketLossFraction(0.9f);
  EXPECT_EQ(50, encoder->packet_loss_percent());
  encoder->OnReceivedUplinkPacketLossFraction(std::nanf(""));
  EXPECT_EQ(50, encoder->packet_loss_percent());
  EXPECT_TRUE(encoder->SetFec(true));
  EXPECT_TRUE(encoder->config().fec_enabled);
  EXPECT_TRUE(encoder->SetDtx(true));
  EXPECT_TRUE(encoder->GetDtx());
  encoder->SetMaxPlaybackRate(8000);
  EXPECT_EQ(8000, encoder->config().max_playback_rate_hz);
  auto info = AudioEncoderOpusImpl::QueryAudioEncoder(encoder->config());
  EXPECT_EQ(48000, info.sample_rate_hz);
  EXPECT_TRUE(info.supports_network_adaption);
}

}  // namespace
}  // namespace webrtc
