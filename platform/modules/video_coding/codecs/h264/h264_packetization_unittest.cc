#include <vector>

#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/rtp_rtcp/source/rtp_packetizer_h264.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"
#include "modules/video_coding/codecs/encoded_frame_collector_for_test.h"
#include "modules/video_coding/codecs/h264/h264_decoder_impl.h"
#include "modules/video_coding/codecs/h264/include/h264.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr int kMaxPayload = 1200;

struct Case {
  const char* name;
  const char* trials;
  const char* mode;
};

class H264PacketizationTest : public ::testing::TestWithParam<Case> {
 protected:
  ~H264PacketizationTest() override { field_trial::InitFieldTrialsFromString(nullptr); }
};

// Encoder output goes through the packetiser in the mode the encoder
// reports, and the depacketised stream decodes at full size.
TEST_P(H264PacketizationTest, EncoderOutputSurvivesPacketization) {
  field_trial::InitFieldTrialsFromString(GetParam().trials);
  auto encoder = H264Encoder::Create(SdpVideoFormat("H264", {{"packetization-mode", GetParam().mode}}));
  EncodedFrameCollector encoded;
  encoder->RegisterEncodeCompleteCallback(&encoded);
  VideoCodec codec;
  codec.codecType = kVideoCodecH264;
  codec.width = 640;
  codec.height = 360;
  codec.maxFramerate = 30;
  codec.startBitrate = 2000;
  codec.maxBitrate = 3000;
  codec.H264()->keyFrameInterval = 60;
  ASSERT_EQ(encoder->InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, kMaxPayload)), 0);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(encoder->Encode(VideoFrame(cricket::TestPatternCapturer::MakeFrame(640, 360, i),
                                         kVideoRotation_0, i * 33333),
                              nullptr),
              0);
  }
  ASSERT_EQ(encoded.images.size(), 5u);

  H264DecoderImpl decoder;
  DecodedFrameCollector decoded;
  ASSERT_EQ(decoder.InitDecode(nullptr, 1), 0);
  decoder.RegisterDecodeCompleteCallback(&decoded);
  VideoRtpDepacketizerH264 depacketizer;
  for (size_t f = 0; f < encoded.images.size(); ++f) {
    const EncodedImage& image = encoded.images[f];
    RtpPacketizer::PayloadSizeLimits limits;
    limits.max_payload_len = kMaxPayload;
    RtpPacketizerH264 packetizer(image.data(), image.size(), limits,
                                 encoded.infos[f].codecSpecific.H264.packetization_mode);
    ASSERT_GT(packetizer.NumPackets(), 0u) << "frame " << f;
    std::vector<uint8_t> bitstream;
    bool key = false;
    RtpPacketizer::Packet packet;
    while (packetizer.NextPacket(&packet)) {
      ASSERT_LE(packet.payload.size(), static_cast<size_t>(kMaxPayload));
      auto parsed = depacketizer.Parse(packet.payload.data(), packet.payload.size());
      ASSERT_TRUE(parsed);
      key = key || parsed->video_header.frame_type == VideoFrameType::kVideoFrameKey;
      bitstream.insert(bitstream.end(), parsed->video_payload.begin(), parsed->video_payload.end());
    }
    EXPECT_EQ(key, f == 0);
    EncodedImage received;
    received.SetEncodedData(EncodedImageBuffer::Create(bitstream.data(), bitstream.size()));
    received._frameType = key ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
    ASSERT_EQ(decoder.Decode(received, false, 0), 0) << "frame " << f;
  }
  ASSERT_EQ(decoded.frames.size(), 5u);
  EXPECT_EQ(decoded.frames.back().width(), 640);
  EXPECT_EQ(decoded.frames.back().height(), 360);
}

INSTANTIATE_TEST_SUITE_P(Table, H264PacketizationTest,
                         ::testing::Values(Case{"OpenH264Mode1", "", "1"},
                                           Case{"OpenH264Mode0", "", "0"},
                                           Case{"X264Mode1", "Zelk-X264/Enabled/", "1"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webrtc
