// Seeded random loss over a stream of frames, sent with ULPFEC (in RED),
// with FlexFEC, and with no FEC: the frames that arrive whole, and every
// rebuilt packet identical to the one sent.

#include <map>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/flexfec_receiver.h"
#include "modules/rtp_rtcp/source/flexfec_sender.h"
#include "modules/rtp_rtcp/source/forward_error_correction_test_helper.h"
#include "modules/rtp_rtcp/source/red_packet.h"
#include "modules/rtp_rtcp/source/ulpfec_generator.h"
#include "modules/rtp_rtcp/source/ulpfec_receiver.h"

namespace webrtc {
namespace {

constexpr uint32_t kMediaSsrc = 0x5555;
constexpr uint32_t kFecSsrc = 0x6666;
constexpr int kRedPt = 120;
constexpr int kUlpfecPt = 121;
constexpr int kFlexfecPt = 118;
constexpr size_t kFrames = 300;
constexpr size_t kPacketsPerFrame = 5;

enum class Kind { kNone, kUlpfec, kFlexfec };

struct Outcome {
  size_t whole_frames = 0;
  size_t rebuilt = 0;
  bool bytes_identical = true;
};

Outcome SimulateStream(Kind kind, double loss, int rate, FecMaskType mask, uint32_t seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution lose(loss);
  FecProtectionParams params;
  params.fec_rate = rate;
  params.max_fec_frames = 1;
  params.fec_mask_type = mask;

  UlpfecGenerator ulpfec(kRedPt, kUlpfecPt);
  FlexfecSender flexfec(kFlexfecPt, kFecSsrc, kMediaSsrc, "", {}, std::nullopt);
  ulpfec.SetProtectionParameters(params, params);
  flexfec.SetProtectionParameters(params, params);
  fec_test::PacketCollector collector;
  UlpfecReceiver ulpfec_receiver(kMediaSsrc, kRedPt, kUlpfecPt, &collector);
  FlexfecReceiver flexfec_receiver(kFecSsrc, kMediaSsrc, &collector);

  auto media = fec_test::MakeMediaPackets(kFrames * kPacketsPerFrame, kMediaSsrc, 60000, seed);
  std::map<uint16_t, std::vector<uint8_t>> sent;
  std::map<uint16_t, bool> arrived;
  uint16_t seq = 60000;
  auto deliver = [&](const RtpPacket& packet, bool is_fec) {
    if (lose(rng))
      return;
    RtpPacketReceived received;
    ASSERT_TRUE(received.Parse(packet.data(), packet.size()));
    if (kind == Kind::kUlpfec) {
      ulpfec_receiver.AddReceivedRedPacket(received);
    } else {
      if (kind == Kind::kFlexfec)
        flexfec_receiver.OnRtpPacket(received);
      if (!is_fec)
        arrived[received.SequenceNumber()] = true;
    }
  };
  for (size_t i = 0; i < media.size(); ++i) {
    RtpPacketToSend& packet = *media[i];
    packet.SetSequenceNumber(seq++);
    packet.SetMarker(i % kPacketsPerFrame == kPacketsPerFrame - 1);
    sent[packet.SequenceNumber()] = packet.buffer();
    if (kind == Kind::kUlpfec) {
      ulpfec.AddPacketAndGenerateFec(packet);
      RtpPacket red;
      EXPECT_TRUE(WrapInRed(packet, kRedPt, &red)) << i;
      deliver(red, false);
      for (auto& fec : ulpfec.GetFecPackets()) {
        fec->SetSequenceNumber(seq++);
        deliver(*fec, true);
      }
    } else {
      if (kind == Kind::kFlexfec)
        flexfec.AddPacketAndGenerateFec(packet);
      deliver(packet, false);
      for (auto& fec : flexfec.GetFecPackets())
        deliver(*fec, true);
    }
  }
  Outcome outcome;
  for (const std::vector<uint8_t>& packet : collector.packets) {
    uint16_t s = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
    if (arrived[s] && kind != Kind::kUlpfec)
      continue;  // FlexFEC hands out only what it rebuilt
    if (sent.count(s) == 0 || sent[s] != packet)
      outcome.bytes_identical = false;
    arrived[s] = true;
  }
  outcome.rebuilt = kind == Kind::kUlpfec
                        ? ulpfec_receiver.GetPacketCounter().num_recovered_packets
                        : flexfec_receiver.GetPacketCounter().num_recovered_packets;
  for (size_t f = 0; f < kFrames; ++f) {
    // By the media packets' own numbers: ULPFEC takes numbers too.
    bool whole = true;
    for (size_t p = 0; p < kPacketsPerFrame; ++p)
      whole = whole && arrived[media[f * kPacketsPerFrame + p]->SequenceNumber()];
    outcome.whole_frames += whole ? 1 : 0;
  }
  return outcome;
}

TEST(ForwardErrorCorrectionLossTest, FecRebuildsFramesUnderSeededLoss) {
  struct Case {
    double loss;
    int rate;
    FecMaskType mask;
  };
  const Case cases[] = {
      {0.10, 103, kFecMaskRandom},
      {0.10, 103, kFecMaskBursty},
      {0.20, 154, kFecMaskRandom},
      {0.20, 154, kFecMaskBursty},
  };
  for (const Case& c : cases) {
    for (uint32_t seed : {1u, 2u}) {
      Outcome none = SimulateStream(Kind::kNone, c.loss, c.rate, c.mask, seed);
      for (Kind kind : {Kind::kUlpfec, Kind::kFlexfec}) {
        Outcome fec = SimulateStream(kind, c.loss, c.rate, c.mask, seed);
        EXPECT_TRUE(fec.bytes_identical) << c.loss << " seed " << seed;
        EXPECT_GT(fec.rebuilt, 0u) << c.loss << " seed " << seed;
        // At these rates most frames a loss broke come back.
        EXPECT_GT(fec.whole_frames, none.whole_frames + (kFrames - none.whole_frames) / 2)
            << "loss " << c.loss << " mask " << c.mask << " seed " << seed << " kind "
            << static_cast<int>(kind) << ": " << fec.whole_frames << " vs " << none.whole_frames;
      }
    }
  }
}

}  // namespace
}  // namespace webrtc
