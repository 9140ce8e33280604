// The sender and the receiver of CRs FEC across a lossy simulated link.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/source/crs_fec_receiver.h"
#include "modules/rtp_rtcp/source/crs_fec_sender.h"
#include "modules/rtp_rtcp/source/crs_fec_stream_test_helper.h"
#include "rtc_base/fake_clock.h"
#include "test/network/simulated_network.h"

namespace webrtc {
namespace {

using crs_fec_test::kFecPayloadType;
using crs_fec_test::kFecSsrc;
using crs_fec_test::kMediaSsrc;
using crs_fec_test::MakeFullMediaPacket;
using Bytes = std::vector<uint8_t>;

struct LossCase {
  std::string name;
  RtpPacketMediaType media;
  int loss_percent;
  uint64_t seed;
  int fec_rate;
  int min_media_packets;
  // Least share of the lost media packets that must come back, in percent.
  int min_recovered_percent;
  // Every n-th video packet is too long for a slot of the codec (0: none).
  int oversize_every = 0;
};

// Checks every rebuilt packet against what was sent and lost.
class CheckingReceiver : public RecoveredPacketReceiver {
 public:
  void OnRecoveredPacket(const uint8_t* packet, size_t length) override {
    RtpPacketReceived parsed;
    ASSERT_TRUE(parsed.Parse(packet, length));
    const uint16_t seq = parsed.SequenceNumber();
    EXPECT_EQ(parsed.Ssrc(), kMediaSsrc);
    EXPECT_TRUE(lost.count(seq)) << "rebuilt packet " << seq << " was not lost";
    EXPECT_TRUE(recovered.insert(seq).second) << "packet " << seq << " handed on twice";
    ASSERT_TRUE(sent.count(seq));
    EXPECT_EQ(Bytes(packet, packet + length), sent[seq]) << "packet " << seq;
  }
  std::map<uint16_t, Bytes> sent;
  std::set<uint16_t> lost;
  std::set<uint16_t> recovered;
};

class CRsfecStreamLossTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(CRsfecStreamLossTest, RebuildsLostPacketsWithIdenticalBytes) {
  const LossCase& c = GetParam();
  rtc::ScopedFakeClock clock;
  CRsfecSender sender(kFecPayloadType, kFecSsrc, kMediaSsrc, "", {}, std::nullopt);
  FecProtectionParams params;
  params.fec_rate = c.fec_rate;
  params.min_media_packets = c.min_media_packets;
  sender.SetProtectionParameters(params, params);
  CheckingReceiver checker;
  CRsfecReceiver receiver(kFecSsrc, kMediaSsrc, &checker);

  BuiltInNetworkBehaviorConfig config;
  config.loss_percent = c.loss_percent;
  SimulatedNetwork network(config, c.seed);
  std::map<uint64_t, std::unique_ptr<RtpPacketToSend>> in_flight;
  uint64_t next_id = 0;
  int64_t now_us = 0;
  size_t media_sent = 0;
  size_t fec_sent = 0;
  auto deliver = [&](int64_t at_us) {
    for (const PacketDeliveryInfo& info : network.DequeueDeliverablePackets(at_us)) {
      auto it = in_flight.find(info.packet_id);
      ASSERT_NE(it, in_flight.end());
      const RtpPacketToSend& packet = *it->second;
      if (info.receive_time_us == PacketDeliveryInfo::kNotReceived) {
        if (packet.Ssrc() == kMediaSsrc)
          checker.lost.insert(packet.SequenceNumber());
      } else {
        receiver.OnRtpPacket(crs_fec_test::ToReceived(packet));
      }
      in_flight.erase(it);
    }
  };
  auto send = [&](std::unique_ptr<RtpPacketToSend> packet) {
    now_us += 1000;
    PacketInFlightInfo info;
    info.size = packet->size();
    info.send_time_us = now_us;
    info.packet_id = next_id++;
    in_flight[info.packet_id] = std::move(packet);
    ASSERT_TRUE(network.EnqueuePacket(info));
    deliver(now_us);
  };

  std::mt19937 random(static_cast<uint32_t>(c.seed));
  std::set<uint16_t> oversize_seqs;
  uint16_t seq = static_cast<uint16_t>(65000 + 10 * c.seed);  // wraps during the run
  const bool audio = c.media == RtpPacketMediaType::kAudio;
  const int num_frames = audio ? 1500 : 300;
  for (int frame = 0; frame < num_frames; ++frame) {
    const bool key = !audio && frame % 60 == 0;
    const int packets = audio ? 1 : key ? 24 : 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < packets; ++i) {
      size_t size = audio ? 60 + random() % 140 : 200 + random() % 1000;
      const bool oversize = c.oversize_every > 0 && media_sent % c.oversize_every == 0;
      if (oversize) {
        size = kCRsFecBlockSize - 1;
        oversize_seqs.insert(seq);
      }
      // Audio marks only the first packet of the talkspurt.
      const bool marker = audio ? frame == 0 : i == packets - 1;
      auto packet = MakeFullMediaPacket(seq, size, marker, c.media);
      packet->set_is_key_frame(key);
      checker.sent[seq] = Bytes(packet->data(), packet->data() + packet->size());
      sender.AddPacketAndGenerateFec(*packet);
      send(std::move(packet));
      ++media_sent;
      ++seq;
      for (auto& fec : sender.GetFecPackets()) {
        ++fec_sent;
        send(std::move(fec));
      }
    }
    clock.AdvanceTime(audio ? 20 : 33);
  }
  deliver(now_us + 1000000);

  ASSERT_FALSE(checker.lost.empty());
  const size_t lost = checker.lost.size();
  const size_t recovered = checker.recovered.size();
  const FecPacketCounter counter = receiver.GetPacketCounter();
  EXPECT_EQ(counter.num_recovered_packets, recovered);
  EXPECT_EQ(counter.num_dropped_packets, 0u);
  EXPECT_GT(fec_sent, 0u);
  EXPECT_GE(recovered * 100, lost * static_cast<size_t>(c.min_recovered_percent))
      << "media " << media_sent << " fec " << fec_sent << " lost " << lost << " recovered "
      << recovered;
  // Packets too long for a slot travel unprotected.
  size_t lost_oversize = 0;
  for (uint16_t oversize_seq : oversize_seqs) {
    EXPECT_FALSE(checker.recovered.count(oversize_seq)) << oversize_seq;
    lost_oversize += checker.lost.count(oversize_seq);
  }
  if (c.oversize_every > 0) {
    EXPECT_GT(lost_oversize, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, CRsfecStreamLossTest,
    ::testing::Values(
        LossCase{"Video10Percent", RtpPacketMediaType::kVideo, 10, 1, 80, 16, 90},
        LossCase{"Video20Percent", RtpPacketMediaType::kVideo, 20, 2, 128, 10, 90},
        LossCase{"Audio10Percent", RtpPacketMediaType::kAudio, 10, 3, 80, 16, 90},
        LossCase{"Audio20Percent", RtpPacketMediaType::kAudio, 20, 4, 128, 10, 80},
        LossCase{"VideoWithOversizePackets20Percent", RtpPacketMediaType::kVideo, 20, 5, 128,
                 10, 70, 7}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

}  // namespace
}  // namespace webrtc
