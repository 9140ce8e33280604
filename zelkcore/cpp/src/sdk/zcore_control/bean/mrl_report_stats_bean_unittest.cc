/*
 * Checks MrlReportStatsBean through the texts it sends to a recording channel and the callbacks it
 * makes, with exact JSON for one push and one pull snapshot and tables for the quality and stutter
 * limits. The full snapshots come from raw counters of two moments 2 s apart, run through
 * ParseStatsReport and ComputeStatsRates, so the expected values depend on those too. Periodic
 * callbacks arrive on task-queue threads, so the recorders lock and the tests wait before reading.
 * One fixture runs in real time and sees just the immediate first run of a 60 s interval; the
 * other steps a fake clock to measure periods.
 */
#include "sdk/zcore_control/bean/mrl_report_stats_bean.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "base/json_helpers.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_control/bean/mrl_stats_rates.h"
#include "sdk/zcore_control/bean/mrl_stats_test_reports.h"

namespace zelk {
namespace {

using Name = webrtc::StatsValueName;
using Report = webrtc::StatsReport;

// Keeps the sent texts in order. texts() hands out a copy, so a test can index the list without
// holding the lock.
class RecordingChannel : public MrlReportChannel {
 public:
  bool SendData(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mu_);
    texts_.push_back(text);
    return true;
  }
  // Goes through SendData after serialising, so a test reads one list of texts whichever of the
  // two calls the bean makes.
  bool SendJsonData(const Json::Value& value) override { return SendData(JsonValueToString(value)); }
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(mu_);
    return texts_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> texts_;
};

// Gives distinct values so that a number in the push report can be traced to its getter: "mem" 256
// is GetMemUsage, and a mix-up with GetAppMemUsage would show as 0. With no provider set, the
// reports carry no "mem" and both CPU values are 0.
class FakeProvider : public ZELKCoreDeviceMetricsProvider {
 public:
  int GetAppCpu() override { return 12; }
  int32_t GetAppMemUsage() override { return 0; }
  int GetSysCpu() override { return 34; }
  int GetMemUsage() override { return 256; }
  int GetWifiStrength() override { return -40; }
  std::string GetNetworkType() override { return "wifi"; }
  // The returned text is itself JSON. The push report is expected to hold it as an object under
  // "eglrender", with fps 24 and the stream id as members, not as a quoted string.
  std::string GetVideoRenderStates(const std::string& stream_id, int32_t) override {
    return "{\"stream\":\"" + stream_id + "\",\"fps\":24}";
  }
};

// What the callbacks delivered, copied while they ran.
class RecordingCallback : public ZELKCoreCallback {
 public:
  // One delivery. Tests read the entries from these vectors, filled while the callback ran, and
  // not through the record's own local_stats and remote_stats. The ids are kept apart as strings
  // for the same reason.
  struct Statistics {
    ZELKCoreStatistics record;
    std::vector<ZELKCoreLocalStatistics> locals;
    std::vector<ZELKCoreRemoteStatistics> remotes;
    std::vector<std::string> remote_ids;
  };

  void OnStatistics(const ZELKCoreStatistics& s) override {
    Statistics copy;
    copy.record = s;
    copy.locals.assign(s.local_stats, s.local_stats + s.local_stats_count);
    for (int i = 0; i < s.remote_stats_count; ++i) {
      copy.remotes.push_back(s.remote_stats[i]);
      copy.remote_ids.push_back(s.remote_stats[i].user_id);
    }
    // The hook runs before mu_ is taken, because it may block for seconds and would otherwise hold
    // up the test thread inside WaitStatistics beyond its time limit. Recording after the hook
    // also means that a delivery counted by a waiter has a hook that already returned.
    if (on_statistics) on_statistics();
    std::lock_guard<std::mutex> lock(mu_);
    statistics_.push_back(std::move(copy));
    cv_.notify_all();
  }
  void OnUserVoiceVolume(const ZELKCoreVolumeInfo* entries, int32_t count, int32_t total) override {
    std::vector<std::pair<std::string, int>> copy;
    for (int i = 0; i < count; ++i) copy.emplace_back(entries[i].user_id, entries[i].volume);
    if (on_volume) on_volume();
    std::lock_guard<std::mutex> lock(mu_);
    volumes_.push_back(std::move(copy));
    total_volume_ = total;
    cv_.notify_all();
  }
  // Records without notifying, as there is no wait for qualities. A test reads them after
  // WaitStatistics, which works because the bean is expected to deliver the quality callback ahead
  // of the statistics callback of the same run.
  void OnNetworkQuality(int32_t count, const ZELKCoreCollectionQuality* entries) override {
    std::vector<std::pair<std::string, int>> copy;
    for (int i = 0; i < count; ++i) copy.emplace_back(entries[i].user_id, entries[i].quality);
    if (on_quality) on_quality();
    std::lock_guard<std::mutex> lock(mu_);
    qualities_.push_back(std::move(copy));
  }

  // Bounded in real time: a wait that never ends is a failure, not a hang.
  bool WaitStatistics(size_t n, int ms = 5000) {
    // n is the total since the test began, not a number of further callbacks, so a delivery that
    // came before the wait satisfies it at once. The result is false on timeout, which callers
    // turn into a failure with ASSERT_TRUE.
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms),
                        [&] { return statistics_.size() >= n; });
  }
  bool WaitVolumes(size_t n, int ms = 5000) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return volumes_.size() >= n; });
  }
  std::vector<Statistics> statistics() {
    std::lock_guard<std::mutex> lock(mu_);
    return statistics_;
  }
  std::vector<std::vector<std::pair<std::string, int>>> qualities() {
    std::lock_guard<std::mutex> lock(mu_);
    return qualities_;
  }
  std::vector<std::vector<std::pair<std::string, int>>> volumes() {
    std::lock_guard<std::mutex> lock(mu_);
    return volumes_;
  }
  int total_volume() {
    std::lock_guard<std::mutex> lock(mu_);
    return total_volume_;
  }

  // Called on the bean's queue threads and read without a lock, so they must be set before the
  // recorder is given to the bean and left alone while it is in use.
  std::function<void()> on_statistics, on_volume, on_quality;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Statistics> statistics_;
  std::vector<std::vector<std::pair<std::string, int>>> qualities_;
  std::vector<std::vector<std::pair<std::string, int>>> volumes_;
  int total_volume_ = 0;
};

// A local stream with both media enabled; stream type and role keep their defaults, which the
// entry tests expect to come out as stream_type 1.
MrlStreamInfo PushInfo() {
  MrlStreamInfo info;
  info.is_local = true;
  info.user_id = "me";
  info.stream_id = "push-1";
  info.audio_enable = info.video_enable = true;
  return info;
}

MrlStreamInfo PullInfo(const std::string& user, const std::string& stream) {
  MrlStreamInfo info;
  info.is_local = false;
  info.user_id = user;
  info.stream_id = stream;
  info.audio_enable = info.video_enable = true;
  info.audio_quality = 1;
  // In kHz, the unit of a filled stream. The per-event stutter test divides by it: 4800 concealed
  // samples at 48 mono are 100 ms.
  info.audio_sample_rate = 48;
  return info;
}

// A push snapshot with every part filled, after one interval.
rtc::scoped_refptr<MrlStatsSnapshot> PushSnapshot() {
  // The baseline for the rates. Its counters are not zero, so a rate wrongly taken from totals
  // would differ: audio bytes go from 10000 to 22500, and only the 12500 in between count.
  auto prev = MrlStatsSnapshot::Create();
  test::TestReports p;
  p.Add(Report::kStatsReportTypeSsrc, "ssrc_1_send",
        {{Name::kMediaType, "audio"}, {Name::kBytesSent, "10000"}, {Name::kPacketsSent, "100"},
         {Name::kZelkMediaPacketsSent, "100"}, {Name::kPacketsLost, "1"}});
  p.Add(Report::kStatsReportTypeSsrc, "ssrc_2_send",
        {{Name::kMediaType, "video"}, {Name::kBytesSent, "100000"}, {Name::kPacketsSent, "200"},
         {Name::kZelkMediaPacketsSent, "190"}, {Name::kPacketsLost, "2"},
         {Name::kZelkVideoSendFecCounter,
          R"([{"ssrc":2,"streamType":0,"enable":true,"numPackets":100,"numFecPackets":10}])"}});
  ParseStatsReport(p.Get(), prev.get());
  // The two receive times, 10000 here and 12000 below, set the 2 s interval that the rates are
  // divided by. They are set after parsing and before ComputeStatsRates, which needs them.
  prev->received_ms = 10000;
  // A first snapshot has no predecessor, hence the null.
  ComputeStatsRates(nullptr, prev.get());

  auto cur = MrlStatsSnapshot::Create();
  test::TestReports r;
  r.Add(Report::kStatsReportTypeCandidatePair, "Conn-1",
        {{Name::kActiveConnection, "true"}, {Name::kRemoteAddress, "127.0.0.1:5000"},
         {Name::kLocalAddress, "127.0.0.1:6000"}, {Name::kTransportType, "udp"},
         {Name::kLocalCandidateType, "local"}, {Name::kRemoteCandidateType, "local"},
         {Name::kRtt, "80"}});
  // Supplies the "networkType" of the expected transport entry, "lan"; its address and port are
  // those of the connection's local end above.
  r.Add(Report::kStatsReportTypeIceLocalCandidate, "Cand-1",
        {{Name::kCandidateIPAddress, "127.0.0.1"}, {Name::kCandidatePortNumber, "6000"},
         {Name::kCandidateTransportType, "udp"}, {Name::kCandidateNetworkType, "lan"}});
  r.Add(Report::kStatsReportTypeBwe, "bweforvideo",
        {{Name::kAvailableSendBandwidth, "1500000"}, {Name::kAvailableReceiveBandwidth, "0"},
         {Name::kTransmitBitrate, "500000"}, {Name::kRetransmitBitrate, "20000"},
         {Name::kTargetEncBitrate, "450000"}});
  // Audio over the interval: 12500 bytes * 8 / 2 s = 50 kbit/s; 5 packets lost of 100 sent = 5 %
  // loss; 100 packets / 2 s = a rate of 50. The input level 16384 becomes 16384 / 32767 =
  // 0.500015.
  r.Add(Report::kStatsReportTypeSsrc, "ssrc_1_send",
        {{Name::kMediaType, "audio"}, {Name::kBytesSent, "22500"}, {Name::kPacketsSent, "200"},
         {Name::kZelkMediaPacketsSent, "200"}, {Name::kPacketsLost, "6"},
         {Name::kAudioInputLevel, "16384"}, {Name::kRtt, "81"}, {Name::kJitterReceived, "2"},
         {Name::kTotalAudioEnergy, "0.5"}, {Name::kTotalSamplesDuration, "20.25"},
         {Name::kEchoDelay, "12"}, {Name::kEchoReturnLoss, "10.5"},
         {Name::kEchoReturnLossEnhancement, "3.25"}, {Name::kResidualEchoLikelihood, "0.125"},
         {Name::kResidualEchoLikelihoodRecentMax, "0.25"}, {Name::kTypingNoiseState, "false"},
         {Name::kTypingVoiceDetected, "true"}, {Name::kEchoGainChangeCount, "1"},
         {Name::kEchoDelayChangeCount, "2"}, {Name::kEchoRenderOverrunCount, "3"},
         {Name::kEchoRenderUnderrunCount, "4"}, {Name::kEchoCaptureSaturationCount, "5"},
         {Name::kEchoCoarseFilterCount, "6"}});
  // Video over the interval: 250000 bytes * 8 / 2 s = 1000 kbit/s; 20 packets lost of 200 sent =
  // 10 % loss. The FEC counter gains 90 media and 10 FEC packets, a redundancy of 10 / (90 + 10) =
  // 0.1.
  r.Add(Report::kStatsReportTypeSsrc, "ssrc_2_send",
        {{Name::kMediaType, "video"}, {Name::kBytesSent, "350000"}, {Name::kPacketsSent, "400"},
         {Name::kZelkMediaPacketsSent, "390"}, {Name::kPacketsLost, "22"}, {Name::kRtt, "79"},
         {Name::kFrameRateSent, "24"}, {Name::kFrameWidthSent, "640"},
         {Name::kFrameHeightSent, "360"}, {Name::kEncodeUsagePercent, "30"},
         {Name::kFrameRateInput, "25"}, {Name::kNacksReceived, "7"}, {Name::kPlisReceived, "1"},
         {Name::kFirsReceived, "0"}, {Name::kFramesEncoded, "480"},
         {Name::kZelkSendKeyFramesCount, "2"}, {Name::kHugeFramesSent, "1"},
         {Name::kZelkRelativeDelayMs, "9"}, {Name::kZelkVideoFecSendBitrate, "30000"},
         {Name::kZelkVideoNackSendBitrate, "10000"}, {Name::kZelkTccSendAvailableBitrate, "1400000"},
         {Name::kZelkVideoNegoExpectBitrate, "800000"},
         {Name::kZelkVideoSendFecCounter,
          R"([{"ssrc":2,"streamType":0,"enable":true,"numPackets":190,"numFecPackets":20}])"}});
  ParseStatsReport(r.Get(), cur.get());
  cur->received_ms = 12000;
  ComputeStatsRates(prev.get(), cur.get());
  return cur;
}

// A pull snapshot after one interval, with FEC and jitter-buffer values.
rtc::scoped_refptr<MrlStatsSnapshot> PullSnapshot() {
  // Starts with no packets lost or recovered, so the losses and recoveries in the second report
  // all fall within the interval.
  auto prev = MrlStatsSnapshot::Create();
  test::TestReports p;
  p.Add(Report::kStatsReportTypeSsrc, "ssrc_7_recv",
        {{Name::kMediaType, "audio"}, {Name::kBytesReceived, "10000"},
         {Name::kPacketsReceived, "100"}, {Name::kPacketsLost, "0"},
         {Name::kZelkAudioRecvFecCounter,
          R"({"ssrc":7,"enable":true,"numPackets":100,"numFecPackets":10,"numRecoveredPackets":0})"}});
  p.Add(Report::kStatsReportTypeSsrc, "ssrc_8_recv",
        {{Name::kMediaType, "video"}, {Name::kBytesReceived, "100000"},
         {Name::kPacketsReceived, "200"}, {Name::kPacketsLost, "0"}});
  ParseStatsReport(p.Get(), prev.get());
  prev->received_ms = 10000;
  ComputeStatsRates(nullptr, prev.get());

  auto cur = MrlStatsSnapshot::Create();
  test::TestReports r;
  r.Add(Report::kStatsReportTypeBwe, "bweforvideo",
        {{Name::kAvailableSendBandwidth, "0"}, {Name::kAvailableReceiveBandwidth, "2100000"}});
  // Audio over the interval: 10000 bytes * 8 / 2 s = 40 kbit/s. 95 packets came and 5 were lost,
  // so the loss is 5 / 100 = 5 %, or 3 % once the 2 recovered ones are taken off. Those 2 against
  // 10 new FEC packets give a recovered rate of 0.2, and the jitter-buffer delay averages 4000 /
  // 100 = 40.
  r.Add(Report::kStatsReportTypeSsrc, "ssrc_7_recv",
        {{Name::kMediaType, "audio"}, {Name::kBytesReceived, "20000"},
         {Name::kPacketsReceived, "195"}, {Name::kPacketsLost, "5"},
         {Name::kAudioOutputLevel, "3276.7"}, {Name::kJitterReceived, "4"},
         {Name::kTotalAudioEnergy, "1.5"}, {Name::kTotalSamplesDuration, "4"},
         {Name::kCurrentDelayMs, "60"}, {Name::kJitterBufferMs, "40"},
         {Name::kConcealedSamples, "960"}, {Name::kConcealmentEvents, "2"},
         {Name::kInsertedSamplesForDeceleration, "10"},
         {Name::kRemovedSamplesForAcceleration, "20"}, {Name::kTotalSamplesReceived, "96000"},
         {Name::kJitterBufferDelay, "4000"}, {Name::kZelkJitterBufferEmittedCount, "100"},
         {Name::kZelkPacketsRecovered, "2"}, {Name::kDecodingPLC, "3"},
         {Name::kDecodingPLCCNG, "1"}, {Name::kAccelerateRate, "0.5"},
         {Name::kZelkAudioRecvFecCounter,
          R"({"ssrc":7,"enable":true,"numPackets":195,"numFecPackets":20,"numRecoveredPackets":2})"}});
  // Video over the interval: 180 packets came and 20 were lost, so the loss is 20 / 200 = 10 %, or
  // 8 % less the 4 recovered. The jitter-buffer delay and its emitted count are both 0, and the
  // expected average is 0.0, so the division has to cope with an empty count.
  r.Add(Report::kStatsReportTypeSsrc, "ssrc_8_recv",
        {{Name::kMediaType, "video"}, {Name::kBytesReceived, "350000"},
         {Name::kPacketsReceived, "380"}, {Name::kPacketsLost, "20"},
         {Name::kFrameRateReceived, "23"}, {Name::kFrameWidthReceived, "640"},
         {Name::kFrameHeightReceived, "360"}, {Name::kInterframeDelayMax, "120"},
         {Name::kPlisSent, "1"}, {Name::kFirsSent, "0"}, {Name::kFrameRateDecoded, "23"},
         {Name::kFrameRateOutput, "22"}, {Name::kNacksSent, "9"}, {Name::kJitterBufferMs, "35"},
         {Name::kRenderDelayMs, "10"}, {Name::kTargetDelayMs, "50"},
         {Name::kCurrentDelayMs, "55"}, {Name::kFramesDecoded, "460"},
         {Name::kZelkRecvKeyFramesCount, "2"}, {Name::kZelkFrameRatePreDecoded, "24"},
         {Name::kJitterBufferDelay, "0"}, {Name::kZelkJitterBufferEmittedCount, "0"},
         {Name::kZelkPacketsRecovered, "4"}});
  ParseStatsReport(r.Get(), cur.get());
  cur->received_ms = 12000;
  ComputeStatsRates(prev.get(), cur.get());
  return cur;
}

// Runs in real time. Tests that start a periodic task use an interval of 60 s, so that a second
// run cannot come while they check the first.
class ReportStatsBeanTest : public ::testing::Test {
 protected:
  ReportStatsBeanTest()
      : factory_(webrtc::CreateDefaultTaskQueueFactory()),
        bean_(std::make_unique<MrlReportStatsBean>(factory_.get(), [this] {
          // Counts the questions, so a test can tell a fresh playout position from a cached one
          // and see that push reports ask for none. The value 4321 returns as "headerPosition".
          ++playout_asks_;
          return 4321;
        })) {}

  std::unique_ptr<webrtc::TaskQueueFactory> factory_;
  std::atomic<int> playout_asks_{0};
  // Outlives the bean, whose periodic tasks may still call it.
  RecordingCallback callback_;
  // Declared last, so it is destroyed first: the factory, the counter and the recorder are still
  // there while its task queues wind down.
  std::unique_ptr<MrlReportStatsBean> bean_;
};

// The report as sent, with the server time taken out (checked apart).
std::string WithoutTs(const std::string& text) {
  // The text is parsed and written again, so the golden strings compare members in the JSON
  // library's sorted key order. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, &v));
  EXPECT_TRUE(v["ts"].isIntegral());
  v.removeMember("ts");
  return JsonValueToString(v);
}

// Compares the whole push report, so an added, dropped or renamed member fails as well as a wrong
// value. The snapshot helper gives the counters behind the numbers: the upload of 1050, for
// example, is 50 for audio plus 1000 for video.
TEST_F(ReportStatsBeanTest, GoldenPushReport) {
  RecordingChannel channel;
  FakeProvider provider;
  bean_->SetDataChannel(&channel);
  bean_->SetDeviceMetricsProvider(&provider);
  bean_->SetCallId("call-7");
  bean_->OnStreamStats(PushInfo(), PushSnapshot());
  // OnStreamStats sends on the calling thread, so the text can be read at once without waiting.
  ASSERT_EQ(1u, channel.texts().size());
  EXPECT_EQ(
      R"({"audio_stutter":0,"callId":"call-7","downLink":0,"flow":"push","mem":256,)"
      R"("stats":{"apm":{"bufferUnderrunChangeCount":4,"bufferflushOverrunChangeCount":3,)"
      R"("captureSignalSaturationCount":5,"delayMs":12,"delayNlmsChangeCount":2,)"
      R"("echoReturnLoss":10.5,"echoReturnLossEnhancement":3.25,"gainChangeCount":1,)"
      R"("residualEchoLikelihood":0.125,"residualEchoLikelihoodRecentMax":0.25,)"
      R"("typingNoiseDetected":false,"useCoarseFilterCount":6,"voiceDetected":true},)"
      R"("audioLevel":0.500015259254738,"bandwidth":{"download":0,"upload":1500000},)"
      R"("bitrate":{"audio":{"download":0,"upload":50},"download":0,)"
      R"("upload":1050,"video":{"download":0,"upload":1000}},)"
      R"("cpu":{"appCpu":12,"systemCpu":34},)"
      R"("extend":{"eglrender":{"fps":24,"stream":"push-1"},)"
      R"("qos":{"audioModel":true,"availableBitrate":1400000,"relativeDelayMs":9,)"
      R"("videoNegoExpectBitrate":800000,"videoSendFecBitrate":30000,)"
      R"("videoSendFecPacketCounter":[{"enable":true,"numFecPackets":20,)"
      R"("numFecPacketsInterval":10,"numFecRedundancyRate":0.10000000000000001,)"
      R"("numPackets":190,"numPacketsInterval":90,"ssrc":2,"streamType":0}],)"
      R"("videoSendNackBitrate":10000}},"framerate":24,)"
      R"("packetLoss":{"audio":{"download":0,"downloadRecovery":0,"total":5,"upload":5},)"
      R"("video":{"download":0,"downloadRecovery":0,"total":10,"upload":10}},)"
      R"("resolution":{"height":360,"width":640},)"
      R"("statistics":{"audio":{"bytesSent":22500,"googJitterReceived":2.0,"googRtt":81.0,)"
      R"("packetsLost":6,"packetsSent":200,"sentPacketRate":50.0,"totalAudioEnergy":0.5,)"
      R"("totalSamplesDuration":20.25},"bweforvideo":{"googAvailableSendBandwidth":1500000,)"
      R"("googRetransmitBitrate":20000,"googTargetEncBitrate":450000,)"
      R"("googTransmitBitrate":500000},"extend":{"video":{"hugeFramesSent":1}},)"
      R"("video":{"bytesSent":350000,"framesEncoded":480,"googEncodeUsagePercent":30,)"
      R"("googFirsReceived":0,"googFrameRateInput":25,"googFrameRateSent":24,)"
      R"("googNacksReceived":7,"googPlisReceived":1,"googRtt":79.0,"packetsLost":22,)"
      R"("packetsSent":400,"sendKeyFrames":2,"sentPacketRate":100.0}},)"
      R"("transport":[{"ip":"127.0.0.1:5000","localCandidateType":"local",)"
      R"("localIp":"127.0.0.1:6000","networkType":"lan","remoteCandidateType":"local",)"
      R"("rtt":80,"type":"udp"}]},"stream":"push-1","streamSource":0,"type":"stats",)"
      R"("video_stutter":0,"wifi_strength":-40})",
      WithoutTs(channel.texts()[0]));
  // A push report asks no playout position.
  EXPECT_EQ(0, playout_asks_.load());
}

// The pull counterpart, with no provider set: CPU values are 0, and "mem", "wifi_strength" and
// "eglrender" are absent. No audio stutter is expected, since 960 concealed samples in 2 events
// are 10 ms each, and 960 of 96000 received is a fraction of just 0.01.
TEST_F(ReportStatsBeanTest, GoldenPullReport) {
  RecordingChannel channel;
  bean_->SetDataChannel(&channel);
  bean_->SetCallId("call-7");
  bean_->OnStreamStats(PullInfo("alice", "pull-1"), PullSnapshot());
  ASSERT_EQ(1u, channel.texts().size());
  EXPECT_EQ(
      R"({"audio_stutter":0,"callId":"call-7","downLink":0,"flow":"pull","remote":"alice",)"
      R"("stats":{"audioLevel":0.099999999999999992,"bandwidth":{"download":2100000,"upload":0},)"
      R"("bitrate":{"audio":{"download":40,"upload":0},"download":1040,"upload":0,)"
      R"("video":{"download":1000,"upload":0}},"cpu":{"appCpu":0,"systemCpu":0},)"
      R"("extend":{"audioTrack":{"headerPosition":4321},)"
      R"("qos":{"audioModel":false,"audioReceiveFecPacketCounter":{"enable":true,)"
      R"("numFecPackets":20,"numFecPacketsInterval":10,"numFecRecoveredInterval":2,)"
      R"("numFecRecoveredRate":0.20000000000000001,"numPackets":195,"numRecoveredPackets":2},)"
      R"("relativeDelayMs":0,"videoReceiveFecPacketCounter":{},"videoSendFecBitrate":0}},)"
      R"("framerate":23,"packetLoss":{"audio":{"download":5,"downloadRecovery":3,"total":5,)"
      R"("upload":0},"video":{"download":10,"downloadRecovery":8,"total":10,"upload":0}},)"
      R"("resolution":{"height":360,"width":640},)"
      R"("statistics":{"audio":{"avgJitterBufferDelay":40.0,"concealedSamples":960,)"
      R"("concealmentEvents":2,"googCurrentDelayMs":60,"googJitterBufferMs":40,)"
      R"("googJitterReceived":4.0,"insertedSamplesForDeceleration":10,"packetsLost":5,)"
      R"("packetsReceived":195,"recvPacketRate":47.0,"removedSamplesForAcceleration":20,)"
      R"("totalAudioEnergy":1.5,"totalSamplesDuration":4.0,"totalSamplesReceived":96000},)"
      R"("bweforvideo":{"googAvailableReceiveBandwidth":2100000},)"
      R"("extend":{"audio":{"googAccelerateRate":0.5,"googDecodingPLC":3,)"
      R"("googDecodingPLCCNG":1}},"video":{"avgJitterBufferDelay":0.0,"bytesReceived":350000,)"
      R"("framesDecoded":460,"framesPreDecoded":24,"googCurrentDelayMs":55,)"
      R"("googFirsSent":0,"googFrameRateDecoded":23,"googFrameRateOutput":22,)"
      R"("googFrameRateReceived":23,"googInterframeDelayMax":120,"googJitterBufferMs":35,)"
      R"("googNacksSent":9,"googPlisSent":1,"googRenderDelayMs":10,"googTargetDelayMs":50,)"
      R"("packetsLost":20,"packetsReceived":380,"recvKeyFrames":2,"recvPacketRate":90.0}}},)"
      R"("stream":"pull-1","streamSource":0,"type":"stats","video_stutter":0})",
      WithoutTs(channel.texts()[0]));
}

// Entries for the statistics callback must pile up even when there is nowhere to send a report.
TEST_F(ReportStatsBeanTest, NoChannelNoReportButStatistics) {
  bean_->SetCallback(&callback_);
  bean_->OnStreamStats(PushInfo(), PushSnapshot());
  bean_->OnStreamStats(PullInfo("alice", "pull-1"), PullSnapshot());
  // The first run comes at once rather than after the interval, so it delivers both entries stored
  // above.
  bean_->StartStatistics(60000);
  ASSERT_TRUE(callback_.WaitStatistics(1));
  const auto s = callback_.statistics()[0];
  ASSERT_EQ(1u, s.locals.size());
  ASSERT_EQ(1u, s.remotes.size());
  const ZELKCoreLocalStatistics& l = s.locals[0];
  EXPECT_EQ(640, l.width);
  EXPECT_EQ(360, l.height);
  EXPECT_EQ(24, l.frame_rate);
  EXPECT_EQ(1000, l.video_bitrate);
  EXPECT_EQ(0, l.reserved);
  EXPECT_EQ(50, l.audio_bitrate);
  // The callback's bandwidths are in thousands: 1500000 in the snapshot becomes 1500, and 2100000
  // on the pull side becomes 2100.
  EXPECT_EQ(1500, l.available_send_bandwidth);
  EXPECT_EQ(1, l.stream_type);
  const ZELKCoreRemoteStatistics& r = s.remotes[0];
  EXPECT_EQ("alice", s.remote_ids[0]);
  EXPECT_EQ(640, r.width);
  EXPECT_EQ(23, r.frame_rate);
  EXPECT_EQ(1000, r.video_bitrate);
  EXPECT_EQ(40, r.audio_bitrate);
  EXPECT_EQ(2100, r.available_receive_bandwidth);
  EXPECT_EQ(35, r.jitter_buffer_ms);
  EXPECT_EQ(1, r.stream_type);
  // Link values: the local snapshot's bytes sent, RTT and upload loss, the
  // remote one's bytes received and download loss.
  EXPECT_EQ(372500u, s.record.bytes_sent);
  EXPECT_EQ(80u, s.record.rtt);
  // The audio and video losses are added, not averaged: 5 + 10. The download side gives 15 in the
  // same way, and the byte totals are sums too, such as 22500 + 350000 = 372500.
  EXPECT_EQ(15u, s.record.upload_loss);
  EXPECT_EQ(370000u, s.record.bytes_received);
  EXPECT_EQ(15u, s.record.download_loss);
  const auto q = callback_.qualities();
  ASSERT_EQ(1u, q.size());
  ASSERT_EQ(2u, q[0].size());
  // The local side comes first under the id "0", not under its user id "me"; the remote users
  // follow.
  EXPECT_EQ("0", q[0][0].first);
  EXPECT_EQ("alice", q[0][1].first);
}

// An entry's stream_type is derived from two fields: a plain stream gives 1, stream_type 1 gives
// 2, and stream_role 1 gives 0. Local entries keep the order in which their snapshots came.
TEST_F(ReportStatsBeanTest, EntryStreamTypes) {
  bean_->SetCallback(&callback_);
  MrlStreamInfo screen = PushInfo();
  screen.stream_type = 1;
  MrlStreamInfo small = PushInfo();
  small.stream_role = 1;
  bean_->OnStreamStats(PushInfo(), MrlStatsSnapshot::Create());
  bean_->OnStreamStats(screen, MrlStatsSnapshot::Create());
  bean_->OnStreamStats(small, MrlStatsSnapshot::Create());
  bean_->StartStatistics(60000);
  ASSERT_TRUE(callback_.WaitStatistics(1));
  const auto s = callback_.statistics()[0];
  ASSERT_EQ(3u, s.locals.size());
  EXPECT_EQ(1, s.locals[0].stream_type);
  EXPECT_EQ(2, s.locals[1].stream_type);
  EXPECT_EQ(0, s.locals[2].stream_type);
}

struct QualityCase {
  int64_t rtt, loss;
  int quality;
};

class QualityTest : public ::testing::TestWithParam<QualityCase> {};

// The grades are tried from worst to best, and the first one whose RTT or loss limit is exceeded
// counts. RTT 150 with loss 5 is over both 100 and 50 and gets 3, not 2.
TEST_P(QualityTest, FirstMatchWins) {
  EXPECT_EQ(GetParam().quality, MrlReportStatsBean::Quality(GetParam().rtt, GetParam().loss))
      << "rtt " << GetParam().rtt << " loss " << GetParam().loss;
}

// Rows sit on both sides of each limit, as the comparisons are strict: RTT above 1000 is 6, above
// 400 is 5, above 200 is 4, above 100 is 3 and above 50 is 2. Loss has the limits 50, 30, 10 and 5
// for grades 5 to 2; only RTT leads to 6 here.
INSTANTIATE_TEST_SUITE_P(
    Table, QualityTest,
    ::testing::Values(QualityCase{150, 5, 3}, QualityCase{60, 0, 2}, QualityCase{40, 0, 1},
                      QualityCase{1001, 0, 6}, QualityCase{1000, 0, 5}, QualityCase{401, 0, 5},
                      QualityCase{0, 51, 5}, QualityCase{400, 0, 4}, QualityCase{0, 50, 4},
                      QualityCase{201, 0, 4}, QualityCase{0, 31, 4}, QualityCase{200, 0, 3},
                      QualityCase{101, 0, 3}, QualityCase{0, 30, 3}, QualityCase{0, 11, 3},
                      QualityCase{100, 0, 2}, QualityCase{51, 0, 2}, QualityCase{0, 10, 2},
                      QualityCase{0, 6, 2}, QualityCase{50, 5, 1}, QualityCase{0, 0, 1}));

// Counters of one remote audio snapshot for the stutter test.
rtc::scoped_refptr<MrlStatsSnapshot> Audio(int64_t concealed, int64_t events, int64_t total) {
  auto s = MrlStatsSnapshot::Create();
  s->audio.ints[Name::kConcealedSamples] = concealed;
  s->audio.ints[Name::kConcealmentEvents] = events;
  s->audio.ints[Name::kTotalSamplesReceived] = total;
  // Well above the default minimum of 2, so these snapshots do not also count as a video stall.
  s->framerate = 30;
  return s;
}

// Reaches the private stutter test through the report. Each call also replaces the counters that
// the stream's next snapshot is compared with, so the order of calls matters, and a test usually
// makes a first call just to set the baseline.
int AudioStutter(MrlReportStatsBean* bean, const MrlStreamInfo& info,
                 rtc::scoped_refptr<MrlStatsSnapshot> s) {
  return bean->BuildReportStats(info, *s)["audio_stutter"].asInt();
}

// The counters are totals since the stream began, so each must be compared with the same stream's
// last ones. Were they shared, b's second snapshot would be compared with a's: 100200 of 1000000
// concealed is a fraction near 0.1, and the stutter would be missed.
TEST_F(ReportStatsBeanTest, AudioStutterPerStreamWithInterleavedSnapshots) {
  const MrlStreamInfo a = PullInfo("alice", "a");
  const MrlStreamInfo b = PullInfo("bob", "b");
  EXPECT_EQ(0, AudioStutter(bean_.get(), a, Audio(0, 0, 0)));
  EXPECT_EQ(0, AudioStutter(bean_.get(), b, Audio(100000, 100, 1000000)));
  // a: 100 of 1000 concealed in one event of 100 samples: 2 ms, fraction 0.1.
  EXPECT_EQ(0, AudioStutter(bean_.get(), a, Audio(100, 1, 1000)));
  // b: 300 of 1000 more: fraction 0.3, judged against b's own last values.
  EXPECT_EQ(1, AudioStutter(bean_.get(), b, Audio(100300, 101, 1001000)));
  // a: one event of 4800 samples in 48000: 100 ms of 48 kHz mono.
  EXPECT_EQ(1, AudioStutter(bean_.get(), a, Audio(4900, 2, 49000)));
  // b: nothing new.
  EXPECT_EQ(0, AudioStutter(bean_.get(), b, Audio(100300, 101, 1001000)));
}

struct SampleRateCase {
  const char* name;
  int32_t sample_rate;
  int32_t stereo;
  int64_t concealed_per_event;
  int stutter;
};

class AudioStutterRateTest : public ::testing::TestWithParam<SampleRateCase> {};

// Sets a baseline of zeros and then adds one concealment event. The length of an event is its
// samples divided by the rate in kHz and by the number of channels, and 81 ms counts as a stutter
// while anything just below does not.
TEST_P(AudioStutterRateTest, MillisecondsPerEvent) {
  auto factory = webrtc::CreateDefaultTaskQueueFactory();
  // The factory is declared before the bean, so it outlives the bean's queues.
  MrlReportStatsBean bean(factory.get(), [] { return 0; });
  MrlStreamInfo info = PullInfo("alice", "a");
  info.audio_sample_rate = GetParam().sample_rate;
  info.stereo = GetParam().stereo;
  AudioStutter(&bean, info, Audio(0, 0, 0));
  // One event in a tenth of what was received: only the per-event test can
  // find it.
  const int64_t c = GetParam().concealed_per_event;
  EXPECT_EQ(GetParam().stutter, AudioStutter(&bean, info, Audio(c, 1, c * 10)));
}

// Stereo halves the time: 4800 / (48 * 2) = 50 ms is no stutter, 9600 gives 100 ms and is one.
// JustUnder is 3887 samples, a fraction less than 81 ms; JustOver is 1296 / 16 = 81 ms exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioStutterRateTest,
    ::testing::Values(
        // 4800 samples of 48 kHz mono: 100 ms.
        SampleRateCase{"Khz", 48, 0, 4800, 1},
        // A stream not filled yet holds Hz: the same 100 ms.
        SampleRateCase{"Hz", 48000, 0, 4800, 1},
        SampleRateCase{"KhzStereo", 48, 1, 4800, 0},  // 50 ms
        SampleRateCase{"HzStereo", 48000, 1, 9600, 1},
        SampleRateCase{"JustUnder", 48, 0, 81 * 48 - 1, 0},
        SampleRateCase{"JustOver", 16, 0, 81 * 16, 1},
        // Unknown rate: no per-event test, no division by zero.
        SampleRateCase{"ZeroRate", 0, 0, 4800, 0},
        SampleRateCase{"NegativeRate", -1, 0, 4800, 0}),
    [](const ::testing::TestParamInfo<SampleRateCase>& info) {
      // The text becomes part of the test's name, so each must be unique and hold only letters and
      // digits.
      return std::string(info.param.name);
    });

// 900 of 1000 samples concealed is a fraction of 0.9, far above the 0.3 that counts as a stutter
// elsewhere, so only the disabled audio can explain the 0.
TEST_F(ReportStatsBeanTest, AudioStutterOnlyWithAudioEnabled) {
  MrlStreamInfo info = PullInfo("alice", "a");
  info.audio_enable = false;
  AudioStutter(bean_.get(), info, Audio(0, 0, 0));
  EXPECT_EQ(0, AudioStutter(bean_.get(), info, Audio(900, 1, 1000)));
}

// Either test is enough for a stall, and both limits are inclusive: a frame rate at or below the
// minimum, or an interframe delay at or above the maximum. With the defaults of 2 and 600, a rate
// of 3 passes and 2 stalls.
TEST_F(ReportStatsBeanTest, VideoStutter) {
  MrlStreamInfo info = PullInfo("alice", "a");
  auto s = MrlStatsSnapshot::Create();
  s->framerate = 3;
  EXPECT_EQ(0, bean_->BuildReportStats(info, *s)["video_stutter"].asInt());
  s->framerate = 2;
  EXPECT_EQ(1, bean_->BuildReportStats(info, *s)["video_stutter"].asInt());
  s->framerate = 30;
  s->video.ints[Name::kInterframeDelayMax] = 600;
  EXPECT_EQ(1, bean_->BuildReportStats(info, *s)["video_stutter"].asInt());
  bean_->SetStallThresholds(10, 1000);
  // With limits of 10 and 1000, both 30 frames and a delay of 600 are acceptable again. Lowering
  // the rate to 10 below then meets the new minimum.
  EXPECT_EQ(0, bean_->BuildReportStats(info, *s)["video_stutter"].asInt());
  s->framerate = 10;
  EXPECT_EQ(1, bean_->BuildReportStats(info, *s)["video_stutter"].asInt());
  // Settings of 0 or less are the defaults.
  bean_->SetStallThresholds(0, -1);
  // The rate is still 10, above the default 2, so the stall found here comes from the delay of 600
  // meeting its default limit.
  EXPECT_EQ(1, bean_->BuildReportStats(info, *s)["video_stutter"].asInt());
  info.video_enable = false;
  EXPECT_EQ(0, bean_->BuildReportStats(info, *s)["video_stutter"].asInt());
}

TEST_F(ReportStatsBeanTest, PushHasNoRemoteAndNoStutter) {
  MrlStreamInfo info = PushInfo();
  auto s = MrlStatsSnapshot::Create();
  s->framerate = 0;  // would be a stall on a pull stream
  Json::Value v = bean_->BuildReportStats(info, *s);
  EXPECT_FALSE(v.isMember("remote"));
  EXPECT_EQ(0, v["audio_stutter"].asInt());
  EXPECT_EQ(0, v["video_stutter"].asInt());
  EXPECT_FALSE(v.isMember("mem"));  // no provider
  EXPECT_FALSE(v["stats"].isMember("transport"));
  EXPECT_FALSE(v["stats"]["extend"].isMember("audioTrack"));
}

// Three calls, one text: the first has no channel to go to and the second does not parse, and both
// are dropped without an error. The members come out sorted, so "callId" stands first although it
// was added last.
TEST_F(ReportStatsBeanTest, SendWithCallId) {
  RecordingChannel channel;
  bean_->SendWithCallId(R"({"type":"mtr"})");  // no channel yet
  bean_->SetDataChannel(&channel);
  bean_->SetCallId("c1");
  bean_->SendWithCallId("not json");
  bean_->SendWithCallId(R"({"type":"mtr","n":1})");
  ASSERT_EQ(1u, channel.texts().size());
  EXPECT_EQ(R"({"callId":"c1","n":1,"type":"mtr"})", channel.texts()[0]);
}

// 130 is stored as 100, a volume of 0 adds no entry for bob, and a second value for a user
// replaces the first. The entries are kept in a map, so they are delivered in order of user id.
TEST_F(ReportStatsBeanTest, VolumesCappedAndZeroNotStored) {
  bean_->SetCallback(&callback_);
  bean_->SetUserVolume("alice", 130);
  bean_->SetUserVolume("bob", 0);
  bean_->SetUserVolume("carol", 20);
  bean_->SetUserVolume("carol", 30);
  bean_->StartVolumeEvaluation(60000);
  ASSERT_TRUE(callback_.WaitVolumes(1));
  const auto v = callback_.volumes()[0];
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ((std::pair<std::string, int>("alice", 100)), v[0]);
  EXPECT_EQ((std::pair<std::string, int>("carol", 30)), v[1]);
  EXPECT_EQ(50, callback_.total_volume());
}

// The fake clock comes first: the bean's task-queue threads read it until
// they are gone.
class FakeClockBeanTest : public ::testing::Test {
 protected:
  // The clock is a member declared ahead of the factory and the bean, so it is already installed
  // when the bean creates its queues.
  FakeClockBeanTest()
      : factory_(webrtc::CreateDefaultTaskQueueFactory()),
        bean_(std::make_unique<MrlReportStatsBean>(factory_.get(), [this] {
          ++playout_asks_;
          return 4321;
        })) {}

  // Steps fake time 10 ms at a time (letting the queues run between steps)
  // until the n-th statistics callback; the fake time it took, or -1. A run
  // may post its successor a step late: its due time moves by that step.
  int64_t StepUntilStatistics(size_t n, int max_ms = 2500) {
    // Measured in fake time from this call, not from the previous callback. The 1 ms of real sleep
    // per step gives the queue threads a chance to notice the new time; a slow thread costs
    // further 10 ms steps, which is why callers allow 100 ms of slack.
    const int64_t start = rtc::TimeMillis();
    for (int t = 0; t <= max_ms; t += 10) {
      if (callback_.statistics().size() >= n) return rtc::TimeMillis() - start;
      clock_.AdvanceTime(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return callback_.statistics().size() >= n ? rtc::TimeMillis() - start : -1;
  }

  rtc::ScopedFakeClock clock_;
  std::unique_ptr<webrtc::TaskQueueFactory> factory_;
  std::atomic<int> playout_asks_{0};
  RecordingCallback callback_;
  std::unique_ptr<MrlReportStatsBean> bean_;
};

// Follows one chain of runs through a double start, a restart and a stop. Fake time stands still
// except in StepUntilStatistics, so the immediate runs are awaited in real time with
// WaitStatistics.
TEST_F(FakeClockBeanTest, PeriodicTasksKeepTheirInterval) {
  bean_->SetCallback(&callback_);
  bean_->StartStatistics(2000);
  bean_->StartStatistics(2000);  // running: no second chain
  ASSERT_TRUE(callback_.WaitStatistics(1));
  bean_->OnStreamStats(PushInfo(), MrlStatsSnapshot::Create());
  int64_t t = StepUntilStatistics(2);
  // No fake time has passed since the first run, so the second cannot come earlier than the full
  // interval.
  EXPECT_GE(t, 2000);
  EXPECT_LE(t, 2100);
  EXPECT_EQ(1u, callback_.statistics()[1].locals.size());
  t = StepUntilStatistics(3);
  // May be a little under 2000, because stepping can run past the second callback before it is
  // noticed, and this measurement starts only then.
  EXPECT_GE(t, 1900);
  EXPECT_LE(t, 2100);
  // Entries are handed over once. The snapshot went out with the second callback, and none came
  // since, yet the callback is still made.
  EXPECT_TRUE(callback_.statistics()[2].locals.empty());
  EXPECT_EQ(3u, callback_.statistics().size());
  bean_->StopStatistics();
  bean_->StartStatistics(2000);  // a restart runs at once, the old chain ends
  ASSERT_TRUE(callback_.WaitStatistics(4));
  t = StepUntilStatistics(5);
  EXPECT_GE(t, 1900);
  EXPECT_LE(t, 2100);
  bean_->StopStatistics();
  // A timeout is the wanted result: 4000 ms of fake time would fit two more runs. It also catches
  // a chain left over from before the restart, which would have brought the sixth callback.
  EXPECT_EQ(-1, StepUntilStatistics(6, 4000));
  EXPECT_EQ(5u, callback_.statistics().size());
  bean_->SetCallback(nullptr);
}

// The position is cached in the bean for kPlayoutPositionMaxAgeMs. At an age of 1499 ms the old
// value is still used, and at exactly 1500 ms it is asked again.
TEST_F(FakeClockBeanTest, PlayoutPositionAskedAtMostEvery1500Ms) {
  MrlStreamInfo info = PullInfo("alice", "a");
  auto s = MrlStatsSnapshot::Create();
  bean_->BuildReportStats(info, *s);
  clock_.AdvanceTime(1499);
  bean_->BuildReportStats(info, *s);
  EXPECT_EQ(1, playout_asks_.load());
  clock_.AdvanceTime(1);
  EXPECT_EQ(4321, bean_->BuildReportStats(info, *s)["stats"]["extend"]["audioTrack"]
                      ["headerPosition"].asInt());
  EXPECT_EQ(2, playout_asks_.load());
}

// Each callback makes a blocking call to another thread that calls the bean
// (an application reaching the engine thread, which is delivering a
// snapshot): it returns because no lock of the bean is held around it.
TEST_F(ReportStatsBeanTest, CallbacksMayCallBackIn) {
  std::unique_ptr<rtc::Thread> engine = rtc::Thread::Create();
  engine->Start();
  std::atomic<int> returned{0}, timed_out{0};
  // Posts a task that enters the bean and blocks until it has run. If the bean held a lock needed
  // by OnStreamStats or SetUserVolume around the callback, the two threads would wait for each
  // other and the 5 s limit would be counted in timed_out.
  auto call_in = [&] {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    engine->PostTask(RTC_FROM_HERE, [&] {
      bean_->OnStreamStats(PullInfo("alice", "a"), MrlStatsSnapshot::Create());
      bean_->SetUserVolume("alice", 10);
      // The notification is made under the lock, so the waiting thread cannot return and destroy
      // cv while it is still being notified.
      std::lock_guard<std::mutex> lock(mu);
      done = true;
      cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(mu);
    if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) {
      ++returned;
    } else {
      ++timed_out;
      // Let the engine task finish before its locals go.
      cv.wait(lock, [&] { return done; });
    }
  };
  // All three hooks are in place before SetCallback, as the queue threads read them without a
  // lock.
  callback_.on_statistics = call_in;
  callback_.on_quality = call_in;
  callback_.on_volume = call_in;
  bean_->SetCallback(&callback_);
  bean_->SetUserVolume("bob", 5);
  bean_->StartStatistics(60000);
  bean_->StartVolumeEvaluation(60000);
  // The quality and statistics callbacks run one after the other in the same task and may each use
  // up their 5 s, so the wait has to be longer than 10 s for timed_out to be reported.
  ASSERT_TRUE(callback_.WaitStatistics(1, 15000));
  ASSERT_TRUE(callback_.WaitVolumes(1, 15000));
  bean_->StopStatistics();
  bean_->StopVolumeEvaluation();
  // Waits for a callback still under way: the locals it uses go next.
  bean_->SetCallback(nullptr);
  EXPECT_EQ(0, timed_out.load());
  // One call each from the quality, statistics and volume callbacks; the 60 s intervals keep a
  // second round from adding to it.
  EXPECT_EQ(3, returned.load());
  engine->Stop();
}

}  // namespace
}  // namespace zelk
