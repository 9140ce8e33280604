#include "modules/rtp_rtcp/source/crs_fec_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/crs_fec_stream_test_helper.h"

namespace webrtc {
namespace {

using crs_fec_test::kFecSsrc;
using crs_fec_test::kMediaSsrc;
using crs_fec_test::MakeFullMediaPacket;

FecProtectionParams Params(int fec_rate, int min_media_packets) {
  FecProtectionParams params;
  params.fec_rate = fec_rate;
  params.max_fec_frames = 30;
  params.min_media_packets = min_media_packets;
  return params;
}

std::unique_ptr<CRsfecGenerator> MakeGenerator() {
  return std::make_unique<CRsfecGenerator>(CRsFecCodec::Create(kFecSsrc, kMediaSsrc, true));
}

// Feeds the packets as the RTP sender does: after each one the FEC made is
// taken and the block started anew. Returns the number of FEC packets made
// at each packet.
std::vector<size_t> Feed(CRsfecGenerator* generator,
                         const std::vector<std::unique_ptr<RtpPacketToSend>>& packets) {
  std::vector<size_t> made;
  for (const auto& packet : packets) {
    generator->AddPacketAndGenerateFec(*packet);
    made.push_back(generator->generated_fec_packets().size());
    if (!generator->generated_fec_packets().empty())
      generator->Reset();
  }
  return made;
}

struct FrameCase {
  std::string name;
  std::vector<int> frame_sizes;  // packets per frame
  bool key_frames;
  FecProtectionParams delta;
  FecProtectionParams key;
  // FEC packets made at the end of each frame.
  std::vector<size_t> fec_per_frame;
  size_t buffered_after;
};

class CRsfecGeneratorFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(CRsfecGeneratorFrameTest, MakesFecAtFrameEnds) {
  const FrameCase& c = GetParam();
  auto generator = MakeGenerator();
  generator->SetProtectionParameters(c.delta, c.key);
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  std::vector<size_t> frame_end_index;
  uint16_t seq_num = 65500;  // the block wraps in several cases
  for (int size : c.frame_sizes) {
    for (int i = 0; i < size; ++i) {
      packets.push_back(MakeFullMediaPacket(seq_num++, 300 + 7 * i, i == size - 1));
      packets.back()->set_is_key_frame(c.key_frames);
    }
    frame_end_index.push_back(packets.size() - 1);
  }
  const std::vector<size_t> made = Feed(generator.get(), packets);
  std::vector<size_t> per_frame;
  for (size_t end : frame_end_index)
    per_frame.push_back(made[end]);
  EXPECT_EQ(per_frame, c.fec_per_frame);
  // Only frame ends make FEC.
  size_t total = 0;
  for (size_t n : made)
    total += n;
  size_t at_ends = 0;
  for (size_t n : per_frame)
    at_ends += n;
  EXPECT_EQ(total, at_ends);
  EXPECT_EQ(generator->num_buffered_packets(), c.buffered_after);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CRsfecGeneratorFrameTest,
    ::testing::Values(
        // 20 packets at factor 26: (26 * 20 + 128) >> 8 = 2.
        FrameCase{"FourDeltaFramesMakeOneBlock", {5, 5, 5, 5}, false, Params(26, 16),
                  Params(0, 16), {0, 0, 0, 2}, 0},
        FrameCase{"MinTenClosesAfterTwoFrames", {5, 5, 5, 5}, false, Params(26, 10),
                  Params(0, 10), {0, 1, 0, 1}, 0},
        FrameCase{"RateZeroResetsAtFrameEnd", {5, 5, 5, 5}, false, Params(0, 16),
                  Params(0, 16), {0, 0, 0, 0}, 0},
        FrameCase{"HalfProtection", {20}, false, Params(128, 16), Params(0, 16), {10}, 0},
        FrameCase{"FullProtectionOf64", {64}, false, Params(255, 16), Params(0, 16), {64}, 0},
        // The 65th packet finds 64 buffered: the block goes without FEC and
        // buffering restarts with the 66th.
        FrameCase{"LongKeyFrameDropsTheBlock", {70}, true, Params(0, 16), Params(100, 16), {0},
                  5},
        FrameCase{"KeyFrameUsesKeyParameters", {16}, true, Params(0, 16), Params(64, 16), {4},
                  0}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(CRsfecGeneratorTest, ParametersSetInsideAFrameApplyFromTheNextPacket) {
  auto generator = MakeGenerator();
  generator->SetProtectionParameters(Params(0, 4), Params(0, 4));
  for (uint16_t seq = 0; seq < 3; ++seq)
    generator->AddPacketAndGenerateFec(*MakeFullMediaPacket(seq, 200, false));
  generator->SetProtectionParameters(Params(64, 4), Params(64, 4));
  generator->AddPacketAndGenerateFec(*MakeFullMediaPacket(3, 200, true));
  // (64 * 4 + 128) >> 8 = 1.
  EXPECT_EQ(generator->generated_fec_packets().size(), 1u);
}

TEST(CRsfecGeneratorTest, FrameMarkingBaseLayerMakesAKeyBlock) {
  RtpHeaderExtensionMap extensions;
  ASSERT_TRUE(extensions.Register<FrameMarkingExtension>(5));
  auto generator = MakeGenerator();
  generator->SetProtectionParameters(Params(0, 2), Params(128, 2));
  for (uint16_t seq = 0; seq < 2; ++seq) {
    auto packet = crs_fec_test::MakeMediaPacket(seq, 200, seq == 1, RtpPacketMediaType::kVideo,
                                                &extensions);
    FrameMarking marking;
    marking.layer_id = 0;
    marking.temporal_id = 0;
    ASSERT_TRUE(packet->SetExtension<FrameMarkingExtension>(marking));
    crs_fec_test::FillPayload(packet.get(), 200);
    generator->AddPacketAndGenerateFec(*packet);
  }
  EXPECT_EQ(generator->generated_fec_packets().size(), 1u);
}

TEST(CRsfecGeneratorTest, EveryAudioPacketEndsAFrame) {
  auto generator = MakeGenerator();
  generator->SetProtectionParameters(Params(64, 10), Params(64, 10));
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  // Continuous speech: no marker after the first packet.
  for (uint16_t seq = 0; seq < 30; ++seq)
    packets.push_back(MakeFullMediaPacket(seq, 120, seq == 0, RtpPacketMediaType::kAudio));
  const std::vector<size_t> made = Feed(generator.get(), packets);
  // A block of 10 at (64 * 10 + 128) >> 8 = 3, after packets 10, 20 and 30.
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(made[i], (i % 10 == 9) ? 3u : 0u) << "packet " << i;
}

TEST(CRsfecGeneratorTest, PacketTooLongForASlotIsLeftUnprotected) {
  auto generator = MakeGenerator();
  generator->SetProtectionParameters(Params(128, 3), Params(128, 3));
  // 1499 bytes make a 1501-byte source unit; 1498 still fit.
  const size_t sizes[] = {400, 1499, 1498, 600, 1499};
  for (uint16_t seq = 0; seq < 5; ++seq)
    generator->AddPacketAndGenerateFec(*MakeFullMediaPacket(seq, sizes[seq], seq == 4));
  EXPECT_EQ(generator->num_buffered_packets(), 3u);
  ASSERT_FALSE(generator->generated_fec_packets().empty());
  for (const CRsFecPacket* fec : generator->generated_fec_packets()) {
    // Mask 1 byte: sequence numbers 0, 2 and 3 (0xB0); P = 1500.
    ASSERT_EQ(fec->data.size(), kCRsFecHeaderSize + 1 + kCRsFecBlockSize);
    EXPECT_EQ(fec->data.cdata()[8], 1);
    EXPECT_EQ(fec->data.cdata()[9], 0xB0);
    EXPECT_EQ(ReadBe16(fec->data.cdata() + 6), 0);
  }
}

TEST(CRsfecGeneratorTest, NoCodecMakesNoFec) {
  CRsfecGenerator generator(nullptr);
  generator.SetProtectionParameters(Params(255, 1), Params(255, 1));
  generator.AddPacketAndGenerateFec(*MakeFullMediaPacket(1, 100, true));
  EXPECT_TRUE(generator.generated_fec_packets().empty());
}

}  // namespace
}  // namespace webrtc
