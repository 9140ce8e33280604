// The statistics path against what a simulated link really did: media
// peers publish a tone and a camera to the media-server stand-in and
// subscribe to its media, with a seeded link under their ICE (loss, 40 ms
// each way). The status report manager polls them, the statistics report
// sends its "stats" reports over a real application data channel to the
// report server, and the losses and round trips it reports are held
// against the link's own counts of the same RTP packets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "base/json_helpers.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/audio_device/audio_capturer_renderer.h"
#include "modules/audio_device/audio_device_impl.h"
#include "pc/peer_connection.h"
#include "pc/peer_connection_proxy.h"
#include "rtc_base/event.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/zcore_control/mrl_data_channel.h"
#include "sdk/zcore_control/mrl_report_status.h"
#include "sdk/zcore_webrtc/mrl_webrtc_peer.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "support/service_process.h"

namespace zelk {
namespace {

using Name = webrtc::StatsValueName;
using SsrcStats = webrtc::SimulatedTwoWayLink::SsrcStats;

constexpr int kOneWayDelayMs = 40;
constexpr int kIntervalMs = 2000;
constexpr int kIntervals = 10;
constexpr int16_t kToneAmplitude = 8000;

// The SSRC of the first "a=ssrc:" line in the `media` section of `sdp`.
uint32_t FirstSsrc(const std::string& sdp, const std::string& media) {
  size_t section = sdp.find("m=" + media);
  if (section == std::string::npos) return 0;
  size_t end = sdp.find("\nm=", section + 1);
  size_t at = sdp.find("a=ssrc:", section);
  if (at == std::string::npos || (end != std::string::npos && at > end)) return 0;
  return static_cast<uint32_t>(std::stoul(sdp.substr(at + 7)));
}

// The peer's offer, on the engine thread.
class OfferCatcher : public sigslot::has_slots<> {
 public:
  void OnSdp(const std::string& sdp) { sdps.push_back(sdp); }
  void OnState(ConnectionState s, const std::string&) { states.push_back(s); }
  std::vector<std::string> sdps;
  std::vector<ConnectionState> states;
};

// What the room's stream does for the manager, over a real peer: asks the
// peer on the engine thread, hands each snapshot to the statistics report
// there, and tells it the local level as the stream would. Each snapshot
// is kept with the link's counts at the same moment.
class PeerStream : public MrlReportStatusStream {
 public:
  struct Sample {
    rtc::scoped_refptr<MrlStatsSnapshot> snapshot;
    std::map<uint32_t, SsrcStats> link;
  };

  PeerStream(rtc::Thread* engine, rtc::scoped_refptr<MrlWebRTCPeer> peer,
             webrtc::PeerConnection* pc, MrlReportStatsBean* bean, MrlStreamInfo info)
      : engine_(engine), peer_(peer), pc_(pc), bean_(bean), info_(std::move(info)) {}

  void GetStats(webrtc::StatsObserver* observer) override {
    rtc::scoped_refptr<webrtc::StatsObserver> o(observer);
    rtc::scoped_refptr<MrlWebRTCPeer> peer = peer_;
    engine_->PostTask(RTC_FROM_HERE, [peer, o] { peer->GetStats(o.get()); });
  }
  void DispatchReportStatus(rtc::scoped_refptr<MrlStatsSnapshot> snapshot) override {
    Sample sample{snapshot, pc_->link_under_ice_ssrc_stats(info_.is_local)};
    {
      std::lock_guard<std::mutex> lock(mu_);
      samples_.push_back(std::move(sample));
    }
    MrlReportStatsBean* bean = bean_;
    MrlStreamInfo info = info_;
    engine_->PostTask(RTC_FROM_HERE, [bean, info, snapshot] {
      if (info.is_local && snapshot->audio_level > 0) {
        bean->SetUserVolume("0", static_cast<int>(std::lround(snapshot->audio_level * 100)));
      }
      bean->OnStreamStats(info, snapshot);
    });
  }
  std::vector<Sample> samples() {
    std::lock_guard<std::mutex> lock(mu_);
    return samples_;
  }

 private:
  rtc::Thread* const engine_;
  rtc::scoped_refptr<MrlWebRTCPeer> peer_;
  webrtc::PeerConnection* const pc_;
  MrlReportStatsBean* const bean_;
  const MrlStreamInfo info_;
  std::mutex mu_;
  std::vector<Sample> samples_;
};

class VolumeCallback : public ZELKCoreCallback {
 public:
  void OnStatistics(const ZELKCoreStatistics&) override {}
  void OnNetworkQuality(int32_t, const ZELKCoreCollectionQuality*) override {}
  void OnUserVoiceVolume(const ZELKCoreVolumeInfo* entries, int32_t count, int32_t) override {
    std::lock_guard<std::mutex> lock(mu_);
    for (int i = 0; i < count; ++i) {
      if (std::string(entries[i].user_id) == "0") local_.push_back(entries[i].volume);
    }
  }
  std::vector<int> local() {
    std::lock_guard<std::mutex> lock(mu_);
    return local_;
  }

 private:
  std::mutex mu_;
  std::vector<int> local_;
};

// What the link never delivered of one SSRC's packets between two counts,
// in percent of the packets (by sequence number) sent. A retransmission
// that got through repairs a loss: the receivers count it as received.
double LinkLoss(const SsrcStats& a, const SsrcStats& b) {
  auto missing = [](const SsrcStats& s) {
    return static_cast<int64_t>(s.unique_sent) - static_cast<int64_t>(s.unique_delivered);
  };
  const double sent = static_cast<double>(b.unique_sent - a.unique_sent);
  // What was in flight at the first count arrives later: never below 0.
  const double lost = static_cast<double>(std::max<int64_t>(0, missing(b) - missing(a)));
  return sent > 0 ? 100.0 * lost / sent : 0;
}

class StatsGroundTruthTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    engine_ = rtc::Thread::Create();
    engine_->SetName("zelkcore_thread", nullptr);
    ASSERT_TRUE(engine_->Start());
    factory_ = webrtc::CreateDefaultTaskQueueFactory();
    bool ok = false;
    Run([&] {
      ZcoreGlobalRtcResource* resource = ZcoreGlobalRtcResource::Instance(true);
      resource->InitWebrtcThread(nullptr, nullptr, nullptr);
      rtc::scoped_refptr<webrtc::AudioDeviceModule> adm = webrtc::CreateVirtualAudioDeviceModule(
          factory_.get(), webrtc::CreateSineCapturer(48000, 1, 1000, kToneAmplitude),
          webrtc::CreateDiscardRenderer(48000, 1));
      resource->Initialize(adm, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (!resource->pc_factory()) return;
      webrtc::PeerConnectionFactoryInterface::Options options;
      options.network_allow_list = {"127.0.0.1"};
      resource->pc_factory()->SetOptions(options);
      ok = true;
    });
    ASSERT_TRUE(ok);
    ASSERT_TRUE(service_.Start({"media"})) << service_.error();
    manager_ = std::make_unique<MrlReportStatusManager>(factory_.get());
    Run([&] {
      report_channel_ = std::make_unique<MrlDataChannel>();
      report_channel_->Connect("http://127.0.0.1:" + std::to_string(service_.port("media")) +
                               "/zelksdkreport");
    });
    bean()->SetDataChannel(report_channel_.get());
    bean()->SetCallId("call-ground-truth");
    bean()->SetCallback(&volumes_);
    bean()->StartVolumeEvaluation(100);
  }

  void TearDown() override {
    if (manager_) {
      manager_->Clear();
      bean()->StopVolumeEvaluation();
      bean()->SetCallback(nullptr);
      bean()->SetDataChannel(nullptr);
    }
    if (camera_) camera_->Stop();
    Run([&] {
      for (auto& p : peers_) p->Close();
      peers_.clear();
      report_channel_.reset();
    });
    manager_.reset();
    rtc::Event done;
    engine_->PostTask(RTC_FROM_HERE, [&done] {
      ZcoreGlobalRtcResource::DestroyInstance();
      done.Set();
    });
    done.Wait(30000);
    engine_->Stop();
    if (capture_) capture_->Stop();
    service_.Stop();
  }

  MrlReportStatsBean* bean() { return manager_->stats_bean(); }
  void Run(std::function<void()> f) { engine_->Invoke<void>(RTC_FROM_HERE, f); }
  bool WaitFor(std::function<bool()> cond, int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (engine_->Invoke<bool>(RTC_FROM_HERE, cond)) return true;
      rtc::Thread::SleepMs(10);
    }
    return engine_->Invoke<bool>(RTC_FROM_HERE, cond);
  }

  static webrtc::BuiltInNetworkBehaviorConfig Link(int loss_percent) {
    webrtc::BuiltInNetworkBehaviorConfig link;
    link.loss_percent = loss_percent;
    link.queue_delay_ms = kOneWayDelayMs;
    return link;
  }

  // Waits (bounded) until both streams have `n` more samples than now.
  static bool WaitSamples(PeerStream* a, PeerStream* b, size_t n) {
    const size_t want_a = a->samples().size() + n;
    const size_t want_b = b->samples().size() + n;
    for (int i = 0; i < 600; ++i) {
      if (a->samples().size() >= want_a && b->samples().size() >= want_b) return true;
      rtc::Thread::SleepMs(100);
    }
    return false;
  }

  static rtc::scoped_refptr<MrlMediaConfig> Config() {
    rtc::scoped_refptr<MrlMediaConfig> config(new rtc::RefCountedObject<MrlMediaConfig>());
    config->audio_codec = "opus";
    config->video_codec = "VP8";
    // Small video: the stand-in decodes what it receives, and a busy
    // stand-in answers late, which shows in the round trips.
    config->video_bps = 200;
    config->layers.push_back({320, 180, 200});
    return config;
  }

  // A peer negotiated with the media stand-in through a seeded link under
  // its ICE; its offer in `offer`, its platform connection in `pc`.
  bool Connect(bool local, const std::string& id, uint64_t seed, std::string* offer,
               std::string* answer, webrtc::PeerConnection** pc) {
    rtc::scoped_refptr<MrlWebRTCPeer> peer;
    auto events = std::make_shared<OfferCatcher>();
    catchers_.push_back(events);
    Run([&] {
      peer = MrlWebRTCPeer::Create(local);
      peer->SignalSdpCreated.connect(events.get(), &OfferCatcher::OnSdp);
      peer->SignalConnectionChanged.connect(events.get(), &OfferCatcher::OnState);
      if (local) {
        // The tone as captured: no gain control or noise suppression on it.
        peer->StartLocalSource(true, true, true,
                               {{"auto_gain_control", "false"},
                                {"auto_gain_control2", "false"},
                                {"noise_suppression", "false"},
                                {"echo_cancellation", "false"},
                                {"highpass_filter", "false"}});
        peer->ReplaceVideoTrack(camera_);
      }
      peer->CreateStream(id, true, true, Config(), local, true,
                         webrtc::CustomEncodedDataDependencies(), nullptr);
      peers_.push_back(peer);
    });
    if (!WaitFor([&] { return !events->sdps.empty(); })) return false;
    Run([&] {
      *offer = events->sdps[0];
      auto* proxy = static_cast<webrtc::PeerConnectionProxy*>(
          peer->peer_connection()->peer_connection().get());
      *pc = static_cast<webrtc::PeerConnection*>(proxy->internal());
    });
    (*pc)->InsertLinkSimulatorUnderIce(Link(0), seed);
    Json::Value body;
    body["sdp"] = *offer;
    Json::Value reply = service_.Control("media/offer", body);
    if (!reply["ok"].asBool()) return false;
    *answer = reply["sdp"].asString();
    std::string sdp = *answer;
    engine_->PostTask(RTC_FROM_HERE, [peer, sdp] { peer->ProcessSdpDescription(sdp); });
    return WaitFor([&] {
      return std::find(events->states.begin(), events->states.end(),
                       ConnectionState::kConnected) != events->states.end();
    }, 30000);
  }

  std::unique_ptr<rtc::Thread> engine_;
  std::unique_ptr<webrtc::TaskQueueFactory> factory_;
  test::ServiceProcess service_;
  std::unique_ptr<MrlReportStatusManager> manager_;
  std::unique_ptr<MrlDataChannel> report_channel_;
  VolumeCallback volumes_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> camera_;
  std::unique_ptr<rtc::Thread> capture_;
  std::vector<rtc::scoped_refptr<MrlWebRTCPeer>> peers_;
  std::vector<std::shared_ptr<OfferCatcher>> catchers_;
};

TEST_P(StatsGroundTruthTest, LossAndRoundTripAgainstTheLink) {
  camera_ = new rtc::RefCountedObject<cricket::TestPatternCapturer>(320, 180);
  capture_ = rtc::Thread::Create();
  ASSERT_TRUE(capture_->Start());
  std::string pub_offer, pub_answer, sub_offer, sub_answer;
  webrtc::PeerConnection* pub_pc = nullptr;
  webrtc::PeerConnection* sub_pc = nullptr;
  ASSERT_TRUE(Connect(true, "pub-1", 7, &pub_offer, &pub_answer, &pub_pc));
  camera_->Start(capture_.get(), 15);
  ASSERT_TRUE(Connect(false, "sub-1", 11, &sub_offer, &sub_answer, &sub_pc));
  const uint32_t audio_out = FirstSsrc(pub_offer, "audio");
  const uint32_t audio_in = FirstSsrc(sub_answer, "audio");
  const uint32_t video_in = FirstSsrc(sub_answer, "video");
  ASSERT_NE(0u, audio_out);
  ASSERT_NE(0u, audio_in);
  ASSERT_NE(0u, video_in);

  MrlStreamInfo pub_info;
  pub_info.is_local = true;
  pub_info.user_id = "me";
  pub_info.stream_id = "pub-1";
  MrlStreamInfo sub_info;
  sub_info.is_local = false;
  sub_info.user_id = "server";
  sub_info.stream_id = "sub-1";
  sub_info.audio_enable = sub_info.video_enable = true;
  rtc::scoped_refptr<PeerStream> pub(
      new rtc::RefCountedObject<PeerStream>(engine_.get(), peers_[0], pub_pc, bean(), pub_info));
  rtc::scoped_refptr<PeerStream> sub(
      new rtc::RefCountedObject<PeerStream>(engine_.get(), peers_[1], sub_pc, bean(), sub_info));
  manager_->Register(pub, "pub-1", kIntervalMs);
  manager_->Register(sub, "sub-1", kIntervalMs);
  manager_->PauseReport("pub-1", false);
  manager_->PauseReport("sub-1", false);
  // The link is clean until both streams have a snapshot to start from:
  // a receiver report that is late then still says "nothing lost". The loss
  // runs for the intervals compared, then the link is clean again until
  // the last reports have caught up: both sides then count the same lost
  // packets, however late the reports come.
  ASSERT_TRUE(WaitSamples(pub.get(), sub.get(), 2));
  const PeerStream::Sample pub_start = pub->samples().back();
  const size_t sub_first = sub->samples().size() - 1;
  const PeerStream::Sample sub_start = sub->samples()[sub_first];
  pub_pc->InsertLinkSimulatorUnderIce(Link(GetParam()), 7);
  sub_pc->InsertLinkSimulatorUnderIce(Link(GetParam()), 11);
  ASSERT_TRUE(WaitSamples(pub.get(), sub.get(), kIntervals));
  pub_pc->InsertLinkSimulatorUnderIce(Link(0), 7);
  sub_pc->InsertLinkSimulatorUnderIce(Link(0), 11);
  ASSERT_TRUE(WaitSamples(pub.get(), sub.get(), 3));
  manager_->Clear();
  const auto ps = pub->samples();
  const auto ss = sub->samples();
  const PeerStream::Sample& pub_end = ps.back();
  const PeerStream::Sample& sub_end = ss.back();

  // Upload audio: the server's receiver reports reach the sender as lost
  // counts; it asks no retransmission of audio, so every drop is a loss.
  {
    const int64_t reported_lost = pub_end.snapshot->packet_loss.audio_send_lost -
                                  pub_start.snapshot->packet_loss.audio_send_lost;
    const int64_t sent = pub_end.snapshot->audio.Int(Name::kZelkMediaPacketsSent) -
                         pub_start.snapshot->audio.Int(Name::kZelkMediaPacketsSent);
    ASSERT_GT(sent, 500);
    const double reported = 100.0 * static_cast<double>(reported_lost) / static_cast<double>(sent);
    const double truth = LinkLoss(pub_start.link.at(audio_out), pub_end.link.at(audio_out));
    // Only that the link did drop packets: clean stretches dilute the rate.
    EXPECT_GT(truth, GetParam() / 4.0);
    EXPECT_NEAR(truth, reported, 1.0) << "upload audio, link " << GetParam() << "%";
  }
  // Download: our receivers count the gaps themselves. The server repairs
  // audio losses it is told of (retransmissions on the same SSRC, which the
  // receiver counts as received), not video ones.
  for (const char* media : {"audio", "video"}) {
    const bool audio = std::string(media) == "audio";
    auto lost = [&](const PeerStream::Sample& s) {
      return audio ? s.snapshot->packet_loss.audio_recv_lost
                   : s.snapshot->packet_loss.video_recv_lost;
    };
    auto got = [&](const PeerStream::Sample& s) {
      return (audio ? s.snapshot->audio : s.snapshot->video).Int(Name::kPacketsReceived);
    };
    const int64_t l = lost(sub_end) - lost(sub_start);
    const int64_t g = got(sub_end) - got(sub_start);
    ASSERT_GT(g, 200) << media;
    const double reported = 100.0 * static_cast<double>(l) / static_cast<double>(l + g);
    const uint32_t ssrc = audio ? audio_in : video_in;
    const double truth = LinkLoss(sub_start.link.at(ssrc), sub_end.link.at(ssrc));
    EXPECT_NEAR(truth, reported, 1.0) << "download " << media << ", link " << GetParam() << "%";
    if (!audio) EXPECT_GT(truth, GetParam() / 4.0);
  }
  // Per interval, video download loss as the report writes it (whole
  // percent), weighted by each interval's packets, over the same window.
  {
    const double truth = LinkLoss(sub_start.link.at(video_in), sub_end.link.at(video_in));
    double lost_sum = 0, all_sum = 0;
    for (size_t i = sub_first + 1; i < ss.size(); ++i) {
      const double lost = static_cast<double>(ss[i].snapshot->packet_loss.video_recv_lost -
                                              ss[i - 1].snapshot->packet_loss.video_recv_lost);
      const double got = static_cast<double>(ss[i].snapshot->video.Int(Name::kPacketsReceived) -
                                             ss[i - 1].snapshot->video.Int(Name::kPacketsReceived));
      lost_sum += ss[i].snapshot->packet_loss.video_download * (lost + got) / 100.0;
      all_sum += lost + got;
    }
    ASSERT_GT(all_sum, 0);
    EXPECT_NEAR(truth, 100.0 * lost_sum / all_sum, 1.5) << "per interval, truncated to integers";
  }

  // Round trips: the candidate pair's checks, and the sender's RTCP.
  // A loaded machine only adds to a round trip (the stand-in answers late):
  // the smallest of the samples is the one held against the link.
  const int rtt = 2 * kOneWayDelayMs;
  auto smallest = [](const std::vector<PeerStream::Sample>& samples, bool pair) {
    double best = 1e9;
    for (const PeerStream::Sample& s : samples) {
      if (pair && !s.snapshot->transport.empty()) {
        best = std::min<double>(best, static_cast<double>(s.snapshot->transport[0].rtt));
      }
      const double rtcp = s.snapshot->audio.Real(Name::kRtt);
      if (!pair && rtcp > 0) best = std::min(best, rtcp);
    }
    return best;
  };
  EXPECT_NEAR(rtt, smallest(ps, true), 10);
  EXPECT_NEAR(rtt, smallest(ps, false), 10);
  EXPECT_NEAR(rtt, smallest(ss, true), 10);

  // The tone's level reached the application.
  const std::vector<int> local = volumes_.local();
  ASSERT_FALSE(local.empty());
  const int want = static_cast<int>(100.0 * kToneAmplitude / 32767);
  EXPECT_NEAR(want, local.back(), 3);

  // The "stats" reports arrived with the call id.
  Json::Value filter;
  Json::Value items = service_.Control("media/messages", filter)["items"];
  int pushes = 0, pulls = 0;
  for (const Json::Value& item : items) {
    const Json::Value& j = item["json"];
    if (j["type"].asString() != "stats") continue;
    EXPECT_EQ("call-ground-truth", j["callId"].asString());
    pushes += j["flow"].asString() == "push";
    pulls += j["flow"].asString() == "pull";
  }
  EXPECT_GE(pushes, kIntervals);
  EXPECT_GE(pulls, kIntervals);
}

INSTANTIATE_TEST_SUITE_P(Loss, StatsGroundTruthTest, ::testing::Values(5, 20));

}  // namespace
}  // namespace zelk
