/*
 * Checks the arithmetic of ComputeStatsRates with small hand-computed numbers. A table of cases
 * covers bitrates, packet rates and losses: each case describes two sets of cumulative counters,
 * Make turns them into snapshots, and the results are compared with the expected values. The FEC
 * tests work on JSON texts instead and run the function twice, first on the older snapshot alone
 * so that its entries are parsed, then on the newer one against it. A last test covers the audio
 * level average, which needs no earlier snapshot.
 */
#include "sdk/zcore_control/bean/mrl_stats_rates.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/zcore_control/bean/mrl_stats_snapshot.h"

namespace zelk {
namespace {

using Name = webrtc::StatsValueName;

// Cumulative counters of one snapshot, by what the formulas read.
struct Counters {
  // Arrival time in milliseconds. The formulas use the gap between two snapshots, so the absolute
  // value has no effect.
  int64_t at_ms = 0;
  int64_t audio_bytes_sent = 0, video_bytes_sent = 0;
  int64_t audio_bytes_recv = 0, video_bytes_recv = 0;
  int64_t audio_packets_sent = 0, video_packets_sent = 0;
  int64_t audio_media_sent = 0, video_media_sent = 0;  // MA, MV
  int64_t audio_recv = 0, video_recv = 0;              // RA, RV
  int64_t audio_send_lost = 0, audio_recv_lost = 0;    // AS, AR
  int64_t video_send_lost = 0, video_recv_lost = 0;    // VS, VR
  int64_t audio_recovered = 0, video_recovered = 0;    // PA, PV
};

// Puts each value where ComputeStatsRates looks for it: traffic in `ints` under the platform's
// names, losses in packet_loss. `push` and the FEC texts keep their defaults, so the FEC step
// finds nothing to parse in these cases.
rtc::scoped_refptr<MrlStatsSnapshot> Make(const Counters& c) {
  auto s = MrlStatsSnapshot::Create();
  s->received_ms = c.at_ms;
  s->audio.ints[Name::kBytesSent] = c.audio_bytes_sent;
  s->video.ints[Name::kBytesSent] = c.video_bytes_sent;
  s->audio.ints[Name::kBytesReceived] = c.audio_bytes_recv;
  s->video.ints[Name::kBytesReceived] = c.video_bytes_recv;
  s->audio.ints[Name::kPacketsSent] = c.audio_packets_sent;
  s->video.ints[Name::kPacketsSent] = c.video_packets_sent;
  s->audio.ints[Name::kZelkMediaPacketsSent] = c.audio_media_sent;
  s->video.ints[Name::kZelkMediaPacketsSent] = c.video_media_sent;
  s->audio.ints[Name::kPacketsReceived] = c.audio_recv;
  s->video.ints[Name::kPacketsReceived] = c.video_recv;
  s->audio.ints[Name::kZelkPacketsRecovered] = c.audio_recovered;
  s->video.ints[Name::kZelkPacketsRecovered] = c.video_recovered;
  // Set directly, without the parser and its clamping, so a case should pass counts of 0 or more,
  // as the parser would store them.
  s->packet_loss.audio_send_lost = c.audio_send_lost;
  s->packet_loss.audio_recv_lost = c.audio_recv_lost;
  s->packet_loss.video_send_lost = c.video_send_lost;
  s->packet_loss.video_recv_lost = c.video_recv_lost;
  return s;
}

// Everything defaults to 0, so a case names just the results that differ from it, and the omitted
// ones are still checked to be 0. Designated initializers must follow the order of declaration
// here.
struct Expected {
  double upload = 0, download = 0, audio_upload = 0, video_download = 0;
  double audio_sent_rate = 0, video_recv_rate = 0;
  double loss_total = 0, loss_audio_upload = 0, loss_audio_download = 0;
  double loss_video_upload = 0, loss_video_download = 0;
  double audio_recovery = 0, video_recovery = 0;
};

struct RateCase {
  const char* name;
  // When false, the function gets a null pointer and the case's `prev` counters play no part.
  bool has_prev;
  Counters prev, cur;
  Expected want;
};

// Holds no state of its own; it exists to bind RateCase to the parameterized test.
class StatsRatesTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(StatsRatesTest, Formulas) {
  const RateCase& c = GetParam();
  // Both snapshots are held by counted references for the whole test, so the raw pointers passed
  // below stay valid.
  auto prev = Make(c.prev);
  auto cur = Make(c.cur);
  ComputeStatsRates(c.has_prev ? prev.get() : nullptr, cur.get());
  const Expected& w = c.want;
  EXPECT_DOUBLE_EQ(w.upload, cur->bitrate.upload);
  EXPECT_DOUBLE_EQ(w.download, cur->bitrate.download);
  EXPECT_DOUBLE_EQ(w.audio_upload, cur->bitrate.audio_upload);
  EXPECT_DOUBLE_EQ(w.video_download, cur->bitrate.video_download);
  // Without a previous snapshot the rate names are never inserted, and Real() returns 0 for them,
  // which is what FirstSnapshotHasNoRates expects.
  EXPECT_DOUBLE_EQ(w.audio_sent_rate, cur->audio.Real(kSentPacketRate));
  EXPECT_DOUBLE_EQ(w.video_recv_rate, cur->video.Real(kRecvPacketRate));
  // The total has its own denominator, so it can differ from the loss of the one medium involved:
  // in VideoUploadLoss, 7 lost against 100 sent reads 7, but the total is 700 / 107, cut to 6.
  EXPECT_DOUBLE_EQ(w.loss_total, cur->packet_loss.total);
  EXPECT_DOUBLE_EQ(w.loss_audio_upload, cur->packet_loss.audio_upload);
  EXPECT_DOUBLE_EQ(w.loss_audio_download, cur->packet_loss.audio_download);
  EXPECT_DOUBLE_EQ(w.loss_video_upload, cur->packet_loss.video_upload);
  EXPECT_DOUBLE_EQ(w.loss_video_download, cur->packet_loss.video_download);
  // Equals the plain download loss when nothing was recovered, as in AudioDownloadLoss, where both
  // are 5.
  EXPECT_DOUBLE_EQ(w.audio_recovery, cur->packet_loss.audio_download_recovery);
  EXPECT_DOUBLE_EQ(w.video_recovery, cur->packet_loss.video_download_recovery);
}

// Counters with nothing but an arrival time, the starting point for a case's With calls.
Counters At(int64_t ms) {
  Counters c;
  c.at_ms = ms;
  return c;
}

// Takes the counters by value and returns the changed copy, so calls can be nested to set several
// fields in one expression. The member pointer lets one helper serve every field, since they all
// have the same type.
Counters With(Counters c, int64_t Counters::*field, int64_t v) {
  c.*field = v;
  return c;
}

// Most cases change one or two counters so that a failure points at one formula.
// VideoDownloadLossAndRecovery combines several: 95 received in 2000 ms is 47.5 per second, cut to
// 47; 5 lost of 100 is 5 percent; and 5 - 3 leaves 2 percent after repair. LateAnswer divides
// 625000 * 8 by the real 2500 ms, which gives 2000 kbit/s; an assumed 2000 ms would give 2500.
INSTANTIATE_TEST_SUITE_P(
    Table, StatsRatesTest,
    ::testing::Values(
        // 500000 bytes more in 2000 ms: 2000 kbit/s.
        RateCase{"UploadBitrate", true, At(0),
                 With(At(2000), &Counters::video_bytes_sent, 500000),
                 Expected{.upload = 2000}},
        RateCase{"FirstSnapshotHasNoRates", false, At(0),
                 With(With(At(2000), &Counters::video_bytes_sent, 500000),
                      &Counters::audio_send_lost, 5),
                 Expected{}},
        // 30 lost against 20 sent: capped at 100, not 150.
        RateCase{"AudioUploadLossCapped", true, At(0),
                 With(With(At(2000), &Counters::audio_send_lost, 30), &Counters::audio_media_sent,
                      20),
                 Expected{.loss_total = 100, .loss_audio_upload = 100}},
        // Nothing received, 50 lost: every packet lost reads 100.
        RateCase{"AudioDownloadTotalLoss", true, At(0),
                 With(At(2000), &Counters::audio_recv_lost, 50),
                 // The total's denominator has no audio loss term: no total.
                 Expected{.loss_audio_download = 100, .audio_recovery = 100}},
        RateCase{"VideoDownloadTotalLoss", true, At(0),
                 With(At(2000), &Counters::video_recv_lost, 50),
                 Expected{.loss_total = 100, .loss_video_download = 100,
                          .video_recovery = 100}},
        // 5 lost of 100 (95 received), 3 of them repaired.
        RateCase{"VideoDownloadLossAndRecovery", true, At(0),
                 With(With(With(At(2000), &Counters::video_recv_lost, 5), &Counters::video_recv, 95),
                      &Counters::video_recovered, 3),
                 Expected{.video_recv_rate = 47, .loss_total = 5, .loss_video_download = 5,
                          .video_recovery = 2}},
        RateCase{"AudioDownloadLoss", true, With(At(1000), &Counters::audio_recv, 1000),
                 With(With(At(3000), &Counters::audio_recv, 1095), &Counters::audio_recv_lost, 5),
                 Expected{.loss_total = 5, .loss_audio_download = 5, .audio_recovery = 5}},
        RateCase{"VideoUploadLoss", true, At(0),
                 With(With(At(2000), &Counters::video_send_lost, 7), &Counters::video_media_sent,
                      100),
                 Expected{.loss_total = 6, .loss_video_upload = 7}},
        // Counters that went back (a restarted sender) count as 0.
        RateCase{"NegativeDifferencesAreZero", true,
                 With(With(At(0), &Counters::video_bytes_sent, 900000), &Counters::audio_send_lost,
                      40),
                 With(At(2000), &Counters::video_bytes_sent, 1000), Expected{}},
        // Ten seconds between the snapshots (a pause): the bytes spread over
        // them, no spike.
        RateCase{"PauseSpreadsOverRealTime", true, At(0),
                 With(With(At(10000), &Counters::video_bytes_sent, 2500000),
                      &Counters::audio_packets_sent, 500),
                 Expected{.upload = 2000, .audio_sent_rate = 50}},
        // An answer 500 ms late covers 2500 ms of traffic.
        RateCase{"LateAnswer", true, At(2000),
                 With(At(4500), &Counters::video_bytes_recv, 625000),
                 Expected{.download = 2000, .video_download = 2000}},
        RateCase{"SameTimeGivesNoRate", true, At(2000),
                 With(At(2000), &Counters::audio_bytes_sent, 1000), Expected{}},
        RateCase{"AudioBitrateAndPacketRate", true, At(0),
                 With(With(At(2000), &Counters::audio_bytes_sent, 12500),
                      &Counters::audio_packets_sent, 101),
                 Expected{.upload = 50, .audio_upload = 50, .audio_sent_rate = 50}}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// Pairs substreams by SSRC and covers three situations: no new packets, a normal increase, and a
// substream that wasn't there before.
TEST(StatsRatesFecTest, SendCountersPerSsrc) {
  auto prev = MrlStatsSnapshot::Create();
  prev->push = true;
  prev->qos.send_fec_text =
      R"([{"ssrc":1,"streamType":0,"enable":true,"numPackets":100,"numFecPackets":10},)"
      R"({"ssrc":2,"streamType":1,"enable":false,"numPackets":50,"numFecPackets":0}])";
  // This pass fills prev->qos.send_fec from the text. Without it the second call would find no
  // earlier entries and every interval would be 0.
  ComputeStatsRates(nullptr, prev.get());
  ASSERT_EQ(2u, prev->qos.send_fec.size());
  EXPECT_EQ(0, prev->qos.send_fec[0].num_packets_interval);

  auto cur = MrlStatsSnapshot::Create();
  cur->push = true;
  cur->received_ms = 2000;
  // SSRC 2 now comes before SSRC 1, so matching by position would produce wrong intervals. Its
  // numFecPackets key is left out and has to read as 0.
  cur->qos.send_fec_text =
      R"([{"ssrc":2,"streamType":1,"enable":false,"numPackets":50},)"
      R"({"ssrc":1,"streamType":0,"enable":true,"numPackets":190,"numFecPackets":20},)"
      R"({"ssrc":3,"numPackets":7,"numFecPackets":7}])";
  ComputeStatsRates(prev.get(), cur.get());
  ASSERT_EQ(3u, cur->qos.send_fec.size());
  const MrlFecSendEntry& two = cur->qos.send_fec[0];
  EXPECT_EQ(2, two.ssrc);
  // 50 - 50 media and 0 - 0 FEC packets: the sum is 0, and the rate must not be computed by
  // dividing by it.
  EXPECT_EQ(0, two.num_packets_interval);
  EXPECT_DOUBLE_EQ(0, two.redundancy_rate);  // nothing sent: no rate
  const MrlFecSendEntry& one = cur->qos.send_fec[1];
  EXPECT_TRUE(one.enable);
  // 190 - 100 = 90, and 20 - 10 = 10 on the next line; together they are the 100 that the rate is
  // based on.
  EXPECT_EQ(90, one.num_packets_interval);
  EXPECT_EQ(10, one.num_fec_packets_interval);
  EXPECT_DOUBLE_EQ(0.1, one.redundancy_rate);  // 10 of 100
  // A substream without a previous entry has no interval.
  EXPECT_EQ(0, cur->qos.send_fec[2].num_packets_interval);
  // The 7 and 7 in the text would make a rate of 0.5 if a missing entry were treated as zero
  // counters.
  EXPECT_DOUBLE_EQ(0, cur->qos.send_fec[2].redundancy_rate);
}

// `push` stays false in both snapshots, which selects the receiving texts. Video has an entry on
// both sides, audio just in the newer snapshot.
TEST(StatsRatesFecTest, ReceiveCountersPerMedium) {
  auto prev = MrlStatsSnapshot::Create();
  prev->qos.video_recv_fec_text =
      R"({"ssrc":5,"enable":true,"numPackets":1000,"numFecPackets":100,"numRecoveredPackets":10})";
  // Text that can't be parsed must not disturb the video side; it leaves the audio vector empty.
  prev->qos.audio_recv_fec_text = "not json";
  ComputeStatsRates(nullptr, prev.get());
  auto cur = MrlStatsSnapshot::Create();
  cur->received_ms = 2000;
  cur->qos.video_recv_fec_text =
      R"({"ssrc":5,"enable":true,"numPackets":1500,"numFecPackets":130,"numRecoveredPackets":17})";
  cur->qos.audio_recv_fec_text = R"({"ssrc":6,"numPackets":10})";
  ComputeStatsRates(prev.get(), cur.get());
  ASSERT_EQ(1u, cur->qos.video_recv_fec.size());
  const MrlFecRecvEntry& v = cur->qos.video_recv_fec[0];
  // 130 - 100 = 30 FEC packets, and 17 - 10 = 7 recovered ones.
  EXPECT_EQ(30, v.num_fec_packets_interval);
  EXPECT_EQ(7, v.num_fec_recovered_interval);
  EXPECT_DOUBLE_EQ(0.23, v.recovered_rate);  // 7 * 100 / 30 = 23
  // The entry itself is present although there is nothing to compare it with; its missing keys
  // read as false and 0.
  ASSERT_EQ(1u, cur->qos.audio_recv_fec.size());
  EXPECT_FALSE(cur->qos.audio_recv_fec[0].enable);
  EXPECT_EQ(0, cur->qos.audio_recv_fec[0].num_fec_packets_interval);
  EXPECT_DOUBLE_EQ(0, cur->qos.audio_recv_fec[0].recovered_rate);
}

// The starting level of 0.75 differs from the mean, so the test fails if the average isn't
// written: (0.25 + 0.75) / 2 = 0.5.
TEST(StatsRatesTest, AudioLevelsAveraged) {
  auto s = MrlStatsSnapshot::Create();
  s->audio_levels = {0.25, 0.75};
  s->audio_level = 0.75;
  // The null predecessor shows that averaging happens before the early return.
  ComputeStatsRates(nullptr, s.get());
  EXPECT_DOUBLE_EQ(0.5, s->audio_level);
  // The list is used up by the average, so another call would leave audio_level unchanged.
  EXPECT_TRUE(s->audio_levels.empty());
}

}  // namespace
}  // namespace zelk
