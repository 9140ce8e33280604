/*
 * Checks how ParseStatsReport sorts platform stats reports into a MrlStatsSnapshot. Candidate
 * pairs, local candidates and bandwidth reports fill the link fields, while SSRC reports go to the
 * audio or video counters by media type and take their direction from the end of the id. The fixed
 * tests build report lists and pass them through Parse; the parameterized test builds one SSRC
 * report itself, because it needs a snapshot prepared before parsing. Values arrive as text, so
 * the tests also cover text that isn't a number.
 */
#include <gtest/gtest.h>

#include "sdk/zcore_control/bean/mrl_stats_snapshot.h"
#include "sdk/zcore_control/bean/mrl_stats_test_reports.h"

namespace zelk {
namespace {

using Name = webrtc::StatsValueName;
using Report = webrtc::StatsReport;

// Parses into a fresh snapshot, so what a test reads comes from its own reports or from the
// defaults. `reports` must stay alive during the call.
rtc::scoped_refptr<MrlStatsSnapshot> Parse(const test::TestReports& reports) {
  auto s = MrlStatsSnapshot::Create();
  ParseStatsReport(reports.Get(), s.get());
  return s;
}

TEST(StatsParserTest, OnlyTheActivePairIsTaken) {
  test::TestReports r;
  // The inactive pair comes first and has its own remote address: if it were taken too, the size
  // check below would see two entries.
  r.Add(Report::kStatsReportTypeCandidatePair, "Conn-0",
        {{Name::kActiveConnection, "false"}, {Name::kRemoteAddress, "10.0.0.9:1"}});
  r.Add(Report::kStatsReportTypeCandidatePair, "Conn-1",
        {{Name::kActiveConnection, "true"},
         {Name::kRemoteAddress, "127.0.0.1:5000"},
         {Name::kLocalAddress, "127.0.0.1:6000"},
         {Name::kTransportType, "udp"},
         {Name::kLocalCandidateType, "local"},
         {Name::kRemoteCandidateType, "stun"},
         {Name::kRtt, "81"}});
  r.Add(Report::kStatsReportTypeIceLocalCandidate, "Cand-1",
        {{Name::kCandidateIPAddress, "127.0.0.1"},
         {Name::kCandidatePortNumber, "6000"},
         {Name::kCandidateTransportType, "udp"},
         {Name::kCandidateNetworkType, "lan"}});
  auto s = Parse(r);
  // ASSERT ends the test on a wrong size, since indexing an empty vector afterwards would be
  // undefined behavior.
  ASSERT_EQ(1u, s->transport.size());
  EXPECT_EQ("127.0.0.1:5000", s->transport[0].ip);
  EXPECT_EQ("127.0.0.1:6000", s->transport[0].local_ip);
  EXPECT_EQ("udp", s->transport[0].type);
  EXPECT_EQ("local", s->transport[0].local_candidate_type);
  EXPECT_EQ("stun", s->transport[0].remote_candidate_type);
  // The text "81" ends up as a number, while the candidate's port below stays text.
  EXPECT_EQ(81, s->transport[0].rtt);
  ASSERT_EQ(1u, s->local_candidates.size());
  EXPECT_EQ("6000", s->local_candidates[0].port);
  EXPECT_EQ("lan", s->local_candidates[0].network_type);
}

TEST(StatsParserTest, BandwidthGoesToTheLinkAndTheVideoCounters) {
  test::TestReports r;
  r.Add(Report::kStatsReportTypeBwe, "bweforvideo",
        {{Name::kAvailableSendBandwidth, "1200000"},
         {Name::kAvailableReceiveBandwidth, "800000"},
         {Name::kTransmitBitrate, "900000"},
         {Name::kRetransmitBitrate, "x"}});
  auto s = Parse(r);
  EXPECT_EQ(1200000, s->bandwidth_upload);
  EXPECT_EQ(800000, s->bandwidth_download);
  // One reported value is kept twice: as the link's upload bandwidth and under its platform name
  // in the video counters.
  EXPECT_EQ(1200000, s->video.Int(Name::kAvailableSendBandwidth));
  EXPECT_EQ(900000, s->video.Int(Name::kTransmitBitrate));
  // count() is needed here because Int() returns 0 both for a missing name and for a stored 0.
  EXPECT_EQ(0u, s->video.ints.count(Name::kRetransmitBitrate));  // unreadable
}

// How each SSRC report lands: direction, medium, skipping, special values.
struct SsrcCase {
  // Becomes the suffix of the test name, which googletest requires to be unique and free of
  // characters other than letters, digits and underscores.
  const char* name;
  // Carries the direction: `_send` at the end means push, `_recv` the receiving side.
  const char* id;
  std::vector<std::pair<const char*, std::string>> values;
  // False when the parser has to drop the whole report; `push` then merely seeds last_push.
  bool taken;
  bool push;
  bool audio;
};

class StatsParserSsrcTest : public ::testing::TestWithParam<SsrcCase> {};

TEST_P(StatsParserSsrcTest, Lands) {
  const SsrcCase& c = GetParam();
  auto report = std::make_unique<Report>(Report::kStatsReportTypeSsrc, c.id, 0);
  for (const auto& [k, v] : c.values) report->AddString(k, v);
  auto s = MrlStatsSnapshot::Create();
  // Starts from the opposite direction, so the later check on last_push passes only if the parser
  // wrote it. Without this, a receiving case would already match the default false.
  s->packet_loss.last_push = !c.push;
  // The parser gets a raw pointer; `report` keeps ownership and has to outlive the call.
  ParseStatsReport({report.get()}, s.get());
  const MrlMediaCounters& mine = c.audio ? s->audio : s->video;
  const MrlMediaCounters& other = c.audio ? s->video : s->audio;
  if (!c.taken) {
    // ZeroBytesSkipped also carries 3 sent packets, which must vanish along with the zero byte
    // count.
    EXPECT_TRUE(s->audio.ints.empty() && s->video.ints.empty());
    return;
  }
  EXPECT_EQ(c.push, s->push);
  EXPECT_EQ(c.push, s->packet_loss.last_push);
  EXPECT_TRUE(other.ints.empty());
  EXPECT_EQ(1000, mine.Int(c.push ? Name::kBytesSent : Name::kBytesReceived));
  // Cumulative losses live in four fields, one per medium and direction, so the case's two flags
  // select the one to compare.
  const int64_t lost = c.audio ? (c.push ? s->packet_loss.audio_send_lost
                                         : s->packet_loss.audio_recv_lost)
                               : (c.push ? s->packet_loss.video_send_lost
                                         : s->packet_loss.video_recv_lost);
  // Stays null when the case lists no loss, as in MediaTypeEndingInAudio, and the loss check is
  // then skipped.
  const std::string* want_lost = nullptr;
  for (const auto& [k, v] : c.values) {
    // The conversion makes this compare characters rather than pointers.
    if (std::string(k) == Name::kPacketsLost) want_lost = &v;
  }
  // A negative loss is stored as 0: NoMediaTypeIsAudio reports -3 and expects 0, while VideoRecv's
  // 9 is kept.
  if (want_lost) EXPECT_EQ(std::max<int64_t>(0, std::stoll(*want_lost)), lost);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatsParserSsrcTest,
    ::testing::Values(
        SsrcCase{"AudioSend", "ssrc_1_send",
                 {{Name::kMediaType, "audio"}, {Name::kBytesSent, "1000"},
                  {Name::kPacketsLost, "4"}},
                 true, true, true},
        SsrcCase{"VideoRecv", "ssrc_2_recv",
                 {{Name::kMediaType, "video"}, {Name::kBytesReceived, "1000"},
                  {Name::kPacketsLost, "9"}},
                 true, false, false},
        // No media type: audio.
        SsrcCase{"NoMediaTypeIsAudio", "ssrc_3_recv",
                 {{Name::kBytesReceived, "1000"}, {Name::kPacketsLost, "-3"}}, true, false, true},
        SsrcCase{"MediaTypeEndingInAudio", "ssrc_4_send",
                 {{Name::kMediaType, "rtp_audio"}, {Name::kBytesSent, "1000"}}, true, true, true},
        SsrcCase{"ZeroBytesSkipped", "ssrc_5_send",
                 {{Name::kMediaType, "video"}, {Name::kBytesSent, "0"},
                  {Name::kPacketsSent, "3"}},
                 false, true, false},
        SsrcCase{"NotAnSsrcId", "track_6_send",
                 {{Name::kMediaType, "video"}, {Name::kBytesSent, "1000"}}, false, true, false},
        SsrcCase{"NoDirection", "ssrc_7",
                 {{Name::kMediaType, "video"}, {Name::kBytesSent, "1000"}}, false, true, false}),
    [](const ::testing::TestParamInfo<SsrcCase>& info) { return std::string(info.param.name); });

// One audio and two video senders share a snapshot, which shows what adds up across reports and
// what survives a later report that doesn't mention it, such as the frame size.
TEST(StatsParserTest, SpecialValues) {
  test::TestReports r;
  r.Add(Report::kStatsReportTypeSsrc, "ssrc_10_send",
        {{Name::kMediaType, "audio"},
         {Name::kBytesSent, "500"},
         {Name::kAudioInputLevel, "16383.5"},
         {Name::kZelkMediaPacketsSent, "40"},
         {Name::kRtt, "42"},
         {Name::kJitterReceived, "3"},
         {Name::kEchoReturnLoss, "12.5"},
         {Name::kEchoDelay, "30"},
         {Name::kTypingVoiceDetected, "true"},
         {Name::kEchoGainChangeCount, "7"},
         {Name::kZelkAudioSendFecCounter, "[]"}});
  r.Add(Report::kStatsReportTypeSsrc, "ssrc_11_send",
        {{Name::kMediaType, "video"},
         {Name::kBytesSent, "9000"},
         {Name::kZelkMediaPacketsSent, "60"},
         {Name::kFrameRateSent, "24"},
         {Name::kFrameWidthSent, "640"},
         {Name::kFrameHeightSent, "360"},
         {Name::kZelkRelativeDelayMs, "15"},
         {Name::kZelkVideoFecSendBitrate, "3000"},
         {Name::kZelkVideoNackSendBitrate, "2000"},
         {Name::kZelkTccSendAvailableBitrate, "700000"},
         {Name::kZelkVideoNegoExpectBitrate, "600000"},
         {Name::kZelkVideoSendFecCounter, "[{\"ssrc\":11}]"},
         {Name::kZelkSendKeyFramesCount, "3"},
         {Name::kFramesEncoded, "not a number"}});
  r.Add(Report::kStatsReportTypeSsrc, "ssrc_12_send",
        {{Name::kMediaType, "video"}, {Name::kBytesSent, "100"},
         {Name::kZelkMediaPacketsSent, "5"}});
  auto s = Parse(r);
  // The level is stored as a fraction of 32767, here 0.5. The same report leaves one entry in
  // audio_levels, the list ComputeStatsRates later averages and clears.
  EXPECT_DOUBLE_EQ(16383.5 / 32767, s->audio_level);
  ASSERT_EQ(1u, s->audio_levels.size());
  EXPECT_EQ(40, s->audio.Int(Name::kZelkMediaPacketsSent));
  // Summed over the medium's reports.
  EXPECT_EQ(65, s->video.Int(Name::kZelkMediaPacketsSent));
  // Round trip time and jitter are looked up in `reals`; Int() searches a different map.
  EXPECT_DOUBLE_EQ(42, s->audio.Real(Name::kRtt));
  EXPECT_DOUBLE_EQ(3, s->audio.Real(Name::kJitterReceived));
  EXPECT_DOUBLE_EQ(12.5, s->apm.echo_return_loss);
  EXPECT_EQ(30, s->apm.delay_ms);
  EXPECT_TRUE(s->apm.voice_detected);
  EXPECT_EQ(7u, s->apm.gain_change_count);
  EXPECT_EQ(24, s->framerate);
  EXPECT_EQ(640, s->width);
  EXPECT_EQ(360, s->height);
  EXPECT_EQ(15, s->qos.relative_delay_ms);
  EXPECT_EQ(3000, s->qos.video_send_fec_bitrate);
  EXPECT_EQ(2000, s->qos.video_send_nack_bitrate);
  EXPECT_EQ(700000, s->qos.available_bitrate);
  EXPECT_EQ(600000, s->qos.video_nego_expect_bitrate);
  // The video senders' text, not the audio sender's.
  EXPECT_EQ("[{\"ssrc\":11}]", s->qos.send_fec_text);
  EXPECT_EQ(3, s->video.Int(Name::kZelkSendKeyFramesCount));
  EXPECT_EQ(0u, s->video.ints.count(Name::kFramesEncoded));
  EXPECT_TRUE(s->push);
}

}  // namespace
}  // namespace zelk
