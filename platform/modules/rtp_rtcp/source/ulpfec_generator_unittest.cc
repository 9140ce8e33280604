#include "modules/rtp_rtcp/source/ulpfec_generator.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/forward_error_correction_test_helper.h"
#include "modules/rtp_rtcp/source/red_packet.h"
#include "modules/rtp_rtcp/source/ulpfec_receiver.h"
#include "rtc_base/fake_clock.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 0xABCD;
constexpr int kRedPt = 120;
constexpr int kUlpfecPt = 121;

FecProtectionParams Params(int rate, int frames, FecMaskType mask = kFecMaskRandom) {
  FecProtectionParams p;
  p.fec_rate = rate;
  p.max_fec_frames = frames;
  p.fec_mask_type = mask;
  return p;
}

// Sends `frames` frames of `packets_per_frame` packets and returns the
// number of FEC packets after each frame.
std::vector<size_t> FecPerFrame(UlpfecGenerator* generator,
                                size_t frames,
                                size_t packets_per_frame,
                                bool key = false) {
  auto media = fec_test::MakeMediaPackets(frames * packets_per_frame, kSsrc, 1000);
  std::vector<size_t> out;
  for (size_t i = 0; i < media.size(); ++i) {
    media[i]->SetMarker((i + 1) % packets_per_frame == 0);
    media[i]->set_is_key_frame(key);
    generator->AddPacketAndGenerateFec(*media[i]);
    if (media[i]->Marker())
      out.push_back(generator->GetFecPackets().size());
  }
  return out;
}

TEST(UlpfecGeneratorTest, BlocksFollowTheParameters) {
  struct Case {
    const char* name;
    FecProtectionParams delta;
    FecProtectionParams key;
    bool key_frames;
    size_t frames;
    size_t packets_per_frame;
    std::vector<size_t> want;
  };
  const Case cases[] = {
      // One packet per frame at a low rate: rounding would double the
      // overhead, so blocks wait up to max_fec_frames.
      {"waits for frames", Params(30, 3), Params(30, 3), false, 6, 1, {0, 0, 1, 0, 0, 1}},
      {"one frame blocks", Params(128, 1), Params(128, 1), false, 3, 4, {2, 2, 2}},
      {"rate 0 sends nothing", Params(0, 1), Params(0, 1), false, 3, 4, {0, 0, 0}},
      {"key parameters for key frames", Params(0, 1), Params(255, 1), true, 2, 3, {3, 3}},
      // Rate above 80 needs 4 packets unless the frame count is reached.
      {"high rate needs 4 packets", Params(100, 3), Params(100, 3), false, 3, 2, {0, 2, 0}},
  };
  for (const Case& c : cases) {
    UlpfecGenerator generator(kRedPt, kUlpfecPt);
    generator.SetProtectionParameters(c.delta, c.key);
    EXPECT_EQ(FecPerFrame(&generator, c.frames, c.packets_per_frame, c.key_frames), c.want)
        << c.name;
  }
}

TEST(UlpfecGeneratorTest, FecPacketsAreRedOnTheMediaSsrc) {
  rtc::ScopedFakeClock clock;
  clock.AdvanceTime(1000);
  UlpfecGenerator generator(kRedPt, kUlpfecPt);
  generator.SetProtectionParameters(Params(255, 1), Params(255, 1));
  auto media = fec_test::MakeMediaPackets(2, kSsrc, 7);
  media[1]->SetMarker(true);
  generator.AddPacketAndGenerateFec(*media[0]);
  generator.AddPacketAndGenerateFec(*media[1]);
  auto fec = generator.GetFecPackets();
  ASSERT_EQ(fec.size(), 2u);
  for (const auto& packet : fec) {
    EXPECT_EQ(packet->Ssrc(), kSsrc);
    EXPECT_EQ(packet->PayloadType(), kRedPt);
    EXPECT_FALSE(packet->Marker());
    EXPECT_EQ(packet->Timestamp(), media[1]->Timestamp());
    EXPECT_EQ(packet->payload()[0], kUlpfecPt);
    EXPECT_EQ(packet->packet_type(), RtpPacketMediaType::kForwardErrorCorrection);
    EXPECT_FALSE(packet->allow_retransmission());
  }
  EXPECT_TRUE(generator.GetFecPackets().empty());
  clock.AdvanceTime(100);
  media = fec_test::MakeMediaPackets(1, kSsrc, 9);
  generator.AddPacketAndGenerateFec(*media[0]);
  EXPECT_EQ(generator.GetFecPackets().size(), 1u);
  clock.AdvanceTime(100);
  EXPECT_GT(generator.CurrentFecRate(), 0u);
  EXPECT_EQ(generator.MaxPacketOverhead(), 19u);
  EXPECT_FALSE(generator.FecSsrc());
}

TEST(UlpfecGeneratorTest, ParametersApplyFromTheNextPacket) {
  UlpfecGenerator generator(kRedPt, kUlpfecPt);
  auto media = fec_test::MakeMediaPackets(2, kSsrc, 7);
  media[0]->SetMarker(false);
  media[1]->SetMarker(true);
  generator.AddPacketAndGenerateFec(*media[0]);
  generator.SetProtectionParameters(Params(255, 1), Params(255, 1));
  generator.AddPacketAndGenerateFec(*media[1]);
  EXPECT_EQ(generator.GetFecPackets().size(), 2u);
}

TEST(UlpfecGeneratorTest, BaseLayerThresholdFollowsSvcMode) {
  struct Case {
    const char* trials;
    int red_threshold;
    int wrapping_threshold;
  };
  const Case cases[] = {
      {"", 1, 1},
      {"Zelk-VideoSVCMode/Enabled-mode:S1T4/", 2, 1},
      {"Zelk-VideoSVCMode/Enabled-mode:L1T4/", 1, 2},
  };
  for (const Case& c : cases) {
    field_trial::InitFieldTrialsFromString(c.trials);
    UlpfecGenerator red(kRedPt, kUlpfecPt);
    UlpfecGenerator wrapping(ForwardErrorCorrection::CreateFlexfec(1, kSsrc));
    EXPECT_EQ(red.base_layer_threshold(), c.red_threshold) << c.trials;
    EXPECT_EQ(wrapping.base_layer_threshold(), c.wrapping_threshold) << c.trials;
  }
  field_trial::InitFieldTrialsFromString(nullptr);
}

// The generator's RED packets through a real receiver, with one media
// packet of every block lost.
TEST(UlpfecGeneratorTest, ReceiverRebuildsLostPackets) {
  UlpfecGenerator generator(kRedPt, kUlpfecPt);
  generator.SetProtectionParameters(Params(80, 1), Params(80, 1));
  fec_test::PacketCollector collector;
  UlpfecReceiver receiver(kSsrc, kRedPt, kUlpfecPt, &collector);
  auto media = fec_test::MakeMediaPackets(30, kSsrc, 65530);
  uint16_t seq = 65530;
  std::vector<std::vector<uint8_t>> lost;
  RtpHeaderExtensionMap map;
  for (size_t i = 0; i < media.size(); ++i) {
    // The RTP sender numbers media and FEC in one sequence.
    media[i]->SetSequenceNumber(seq++);
    media[i]->SetMarker(i % 3 == 2);
    generator.AddPacketAndGenerateFec(*media[i]);
    RtpPacket red;
    ASSERT_TRUE(WrapInRed(*media[i], kRedPt, &red));
    if (i % 3 == 1) {
      lost.push_back(media[i]->buffer());
    } else {
      RtpPacketReceived received(&map);
      ASSERT_TRUE(received.Parse(red.data(), red.size()));
      EXPECT_TRUE(receiver.AddReceivedRedPacket(received));
    }
    for (auto& fec : generator.GetFecPackets()) {
      fec->SetSequenceNumber(seq++);
      RtpPacketReceived received(&map);
      ASSERT_TRUE(received.Parse(fec->data(), fec->size()));
      EXPECT_TRUE(receiver.AddReceivedRedPacket(received));
    }
  }
  FecPacketCounter counter = receiver.GetPacketCounter();
  EXPECT_EQ(counter.num_fec_packets, 10u);
  EXPECT_EQ(counter.num_recovered_packets, 10u);
  EXPECT_EQ(counter.num_dropped_packets, 0u);
  // The 20 received media packets (unwrapped) and the 10 rebuilt ones.
  ASSERT_EQ(collector.packets.size(), 30u);
  size_t found = 0;
  for (const auto& packet : lost)
    found += std::count(collector.packets.begin(), collector.packets.end(), packet);
  EXPECT_EQ(found, lost.size());
}

}  // namespace
}  // namespace webrtc
