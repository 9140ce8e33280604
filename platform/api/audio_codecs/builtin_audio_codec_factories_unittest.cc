#include "api/audio_codecs/builtin_audio_codec_factories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace webrtc {
namespace {

TEST(BuiltinAudioCodecFactoriesTest, OpusRoundTripThroughFactories) {
  auto encoders = CreateBuiltinAudioEncoderFactory();
  auto decoders = CreateBuiltinAudioDecoderFactory();
  const auto codecs = encoders->GetSupportedEncoders();
  ASSERT_EQ(1u, codecs.size());
  EXPECT_EQ("opus", codecs[0].format.name);
  EXPECT_EQ("1", codecs[0].format.parameters.at("useinbandfec"));
  EXPECT_EQ("10", codecs[0].format.parameters.at("minptime"));
  EXPECT_EQ(1u, decoders->GetSupportedDecoders().size());

  SdpAudioFormat format("opus", 48000, 2, {{"stereo", "1"}, {"sprop-stereo", "1"}});
  auto info = encoders->QueryAudioEncoder(format);
  ASSERT_TRUE(info);
  EXPECT_EQ(2u, info->num_channels);
  auto encoder = encoders->MakeAudioEncoder(111, format);
  auto decoder = decoders->MakeAudioDecoder(format);
  ASSERT_TRUE(encoder && decoder);
  EXPECT_EQ(2u, encoder->NumChannels());
  EXPECT_EQ(2u, decoder->Channels());

  std::vector<int16_t> pcm(960);
  for (size_t i = 0; i < 480; ++i) {
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
  }
  std::vector<uint8_t> packet;
  encoder->Encode(0, pcm.data(), pcm.size(), &packet);
  const auto info2 = encoder->Encode(480, pcm.data(), pcm.size(), &packet);
  EXPECT_EQ(111, info2.payload_type);
  ASSERT_FALSE(packet.empty());
  std::vector<int16_t> out(5760 * 2);
  EXPECT_EQ(1920, decoder->Decode(packet.data(), packet.size(), out.data(), out.size(), nullptr));
}

TEST(BuiltinAudioCodecFactoriesTest, UnsupportedFormatsGiveNothing) {
  auto encoders = CreateBuiltinAudioEncoderFactory();
  auto decoders = CreateBuiltinAudioDecoderFactory();
  const SdpAudioFormat pcmu("PCMU", 8000, 1);
  EXPECT_FALSE(encoders->QueryAudioEncoder(pcmu));
  EXPECT_FALSE(encoders->MakeAudioEncoder(0, pcmu));
  EXPECT_FALSE(decoders->IsSupportedDecoder(pcmu));
  EXPECT_FALSE(decoders->MakeAudioDecoder(pcmu));
  EXPECT_TRUE(decoders->IsSupportedDecoder(SdpAudioFormat("opus", 48000, 2)));
}

TEST(SdpAudioFormatTest, NamesMatchWithoutCase) {
  SdpAudioFormat a("opus", 48000, 2, {{"stereo", "1"}});
  SdpAudioFormat b("OPUS", 48000, 2, {{"stereo", "1"}});
  SdpAudioFormat c("OPUS", 48000, 2);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.Matches(c));
  EXPECT_NE(a, c);
  EXPECT_EQ("{name: opus, clockrate_hz: 48000, num_channels: 2, parameters: {stereo: 1}}",
            a.ToString());
}

}  // namespace
}  // namespace webrtc
