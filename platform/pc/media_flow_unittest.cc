// Audio and video between two of our engines: two peer connections on
// loopback with the real voice and video engines and Calls, media checked
// at the receiving side's statistics and remote video track.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <map>
#include <string>

#include "api/call/call_factory_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "media/base/test_pattern_capturer.h"
#include "media/engine/media_engine.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "pc/test/legacy_stats.h"
#include "pc/test/media_peer_pair.h"
#include "system_wrappers/include/field_trial.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using test::MediaPeerPair;
using test::WaitUntil;

using test::SsrcValue;

class CountingSink : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  void OnFrame(const VideoFrame& frame) override {
    width = frame.width();
    rotation = frame.rotation();
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<int> width{0};
  std::atomic<int> rotation{-1};
};

class MediaFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(ZELK_HAVE_CALL) || !defined(ZELK_HAVE_VOICE_ENGINE) || !defined(ZELK_HAVE_VIDEO_ENGINE)
    GTEST_SKIP() << "This build has no Call or no engines";
#endif
    task_queues_ = CreateDefaultTaskQueueFactory();
    calls_ = CreateCallFactory();
    capture_thread_ = rtc::Thread::Create();
    capture_thread_->Start();
    capturer_ = new rtc::RefCountedObject<cricket::TestPatternCapturer>(320, 180);
  }
  void TearDown() override {
    if (capturer_) capturer_->Stop();
    pair_.reset();
    if (capture_thread_) capture_thread_->Stop();
  }

  void MakePair(bool audio, bool video, bool rotation_switch = false) {
    cricket::MediaEngineDependencies deps;
    deps.task_queue_factory = task_queues_.get();
    std::unique_ptr<cricket::MediaEngineInterface> engine = cricket::CreateMediaEngine(std::move(deps));
    MediaPeerPair::Options o;
    o.audio = audio;
    o.video = video;
    o.call_factory = calls_.get();
    o.task_queue_factory = task_queues_.get();
    o.caller_video_source = capturer_;
    // Before the peer connections are made: they read the engine's list then.
    if (rotation_switch) {
      o.after_engine_init = [](cricket::MediaEngineInterface* e) {
        e->video()->SetRotationSwitch(true);
        const std::vector<RtpExtension> list = e->video()->GetRtpHeaderExtensions();
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list[0], RtpExtension(kUriVideoOrientation, 1));
        EXPECT_EQ(list[1], RtpExtension(kUriFrameMarking, 2));
      };
    }
    pair_ = std::make_unique<MediaPeerPair>(o, std::move(engine));
  }

  std::unique_ptr<TaskQueueFactory> task_queues_;
  std::unique_ptr<CallFactoryInterface> calls_;
  std::unique_ptr<rtc::Thread> capture_thread_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  std::unique_ptr<MediaPeerPair> pair_;
};

TEST_F(MediaFlowTest, AudioFlowsBothWays) {
  MakePair(true, false);
  ASSERT_TRUE(pair_->Connect());
  for (PeerConnectionInterface* receiver : {pair_->callee_proxy(), pair_->caller_proxy()}) {
    EXPECT_TRUE(WaitUntil([&] {
      return SsrcValue(receiver, "audio", "recv", StatsValueName::kPacketsReceived) > 20;
    }, 8000));
  }
  EXPECT_GT(SsrcValue(pair_->caller_proxy(), "audio", "send", StatsValueName::kBytesSent), 0);
  EXPECT_EQ(0u, pair_->callee()->srtp_stats().unprotect.dropped());
}

TEST_F(MediaFlowTest, VideoReachesTheRemoteTrack) {
  MakePair(false, true);
  capturer_->Start(capture_thread_.get(), 15);
  ASSERT_TRUE(pair_->Connect());
  rtc::scoped_refptr<MediaStreamTrackInterface> track =
      pair_->callee_observer().RemoteTrack("video");
  ASSERT_TRUE(track);
  CountingSink sink;
  auto* video = static_cast<VideoTrackInterface*>(track.get());
  video->GetSource()->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  EXPECT_TRUE(WaitUntil([&] { return sink.frames >= 5; }, 10000));
  EXPECT_EQ(320, sink.width);
  EXPECT_GT(SsrcValue(pair_->callee_proxy(), "video", "recv", StatsValueName::kPacketsReceived), 0);
  video->GetSource()->RemoveSink(&sink);
}

// Both kinds in one bundle, then the values the room control's statistics
// report reads, each with a plausible value.
TEST_F(MediaFlowTest, BundledAudioAndVideoHavePlausibleStats) {
  MakePair(true, true);
  capturer_->Start(capture_thread_.get(), 15);
  ASSERT_TRUE(pair_->Connect());
  ASSERT_TRUE(WaitUntil([&] {
    return SsrcValue(pair_->callee_proxy(), "video", "recv", StatsValueName::kFramesDecoded) >= 5 &&
           SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kPacketsReceived) > 20 &&
           // Playout pulls on its own thread, which a loaded machine starts late.
           SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kTotalSamplesReceived) > 0;
  }, 10000));
  struct Expect {
    bool caller;  // whose report
    const char* media;
    const char* direction;
    const char* name;
    int64_t min;
    int64_t max;
  };
  const Expect cases[] = {
      {true, "audio", "send", StatsValueName::kPacketsSent, 20, 100000},
      {true, "audio", "send", StatsValueName::kBytesSent, 500, 100000000},
      {true, "audio", "send", StatsValueName::kPacketsLost, 0, 0},
      {false, "audio", "recv", StatsValueName::kPacketsReceived, 20, 100000},
      {false, "audio", "recv", StatsValueName::kBytesReceived, 500, 100000000},
      {false, "audio", "recv", StatsValueName::kTotalSamplesReceived, 1, 1000000000},
      {true, "video", "send", StatsValueName::kPacketsSent, 5, 1000000},
      {true, "video", "send", StatsValueName::kFrameWidthSent, 320, 320},
      {true, "video", "send", StatsValueName::kFramesEncoded, 5, 100000},
      {false, "video", "recv", StatsValueName::kFrameWidthReceived, 320, 320},
      {false, "video", "recv", StatsValueName::kFrameHeightReceived, 180, 180},
      {false, "video", "recv", StatsValueName::kFramesDecoded, 5, 100000},
      {false, "video", "recv", StatsValueName::kPacketsLost, 0, 0},
  };
  for (const Expect& c : cases) {
    PeerConnectionInterface* pc = c.caller ? pair_->caller_proxy() : pair_->callee_proxy();
    int64_t v = SsrcValue(pc, c.media, c.direction, c.name);
    EXPECT_GE(v, c.min) << c.media << " " << c.direction << " " << c.name;
    EXPECT_LE(v, c.max) << c.media << " " << c.direction << " " << c.name;
  }
  EXPECT_EQ(0u, pair_->callee()->srtp_stats().unprotect.dropped());
  EXPECT_EQ(0u, pair_->caller()->srtp_stats().unprotect.dropped());
}

// With the rotation switch on the video engine offers only the orientation
// and the system's own extensions, numbered from 1; bundled with audio (whose
// audio level is 1 too) no id may name two extensions, and video with its
// rotation still reaches the far side.
TEST_F(MediaFlowTest, RotationSwitchRenumbersTheBundleAndVideoFlows) {
  MakePair(true, true, /*rotation_switch=*/true);
  capturer_->set_rotation(kVideoRotation_90);
  capturer_->Start(capture_thread_.get(), 15);
  ASSERT_TRUE(pair_->Connect());
  const SessionDescriptionInterface* offer = pair_->caller_proxy()->local_description();
  ASSERT_NE(offer, nullptr);
  std::map<int, std::string> uri_of;
  bool video_orientation_first = false;
  for (const cricket::MediaContentDescription& m : offer->description()->contents()) {
    if (m.type == cricket::MEDIA_TYPE_VIDEO && m.extensions.size() >= 2) {
      video_orientation_first = m.extensions[0].uri == kUriVideoOrientation &&
                                m.extensions[1].uri == kUriFrameMarking;
    }
    for (const RtpExtension& e : m.extensions) {
      auto it = uri_of.emplace(e.id, e.uri).first;
      EXPECT_EQ(it->second, e.uri) << "id " << e.id << " names two extensions";
    }
  }
  EXPECT_TRUE(video_orientation_first);
  rtc::scoped_refptr<MediaStreamTrackInterface> track =
      pair_->callee_observer().RemoteTrack("video");
  ASSERT_TRUE(track);
  CountingSink sink;
  auto* video = static_cast<VideoTrackInterface*>(track.get());
  video->GetSource()->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  EXPECT_TRUE(WaitUntil([&] { return sink.frames >= 5; }, 10000));
  EXPECT_EQ(sink.rotation, kVideoRotation_90);
  EXPECT_GT(SsrcValue(pair_->callee_proxy(), "video", "recv", StatsValueName::kPacketsReceived), 0);
  EXPECT_GT(SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kPacketsReceived), 0);
  video->GetSource()->RemoveSink(&sink);
}

// Loss between SRTP and the transport shows in the receiver's counts.
TEST_F(MediaFlowTest, LinkSimulatorLossShowsAtTheReceiver) {
  MakePair(true, false);
  BuiltInNetworkBehaviorConfig config;
  config.loss_percent = 20;
  config.queue_delay_ms = 20;
  pair_->caller()->InsertLinkSimulator(config, 5);
  ASSERT_TRUE(pair_->Connect());
  ASSERT_TRUE(WaitUntil([&] {
    return SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kPacketsReceived) > 100;
  }, 10000));
  SrtpTransport::LinkStats out = pair_->caller()->link_stats(true);
  EXPECT_GT(out.lost, 0u);
  EXPECT_GT(out.delivered, out.lost);
}

// The factory's capabilities come from the engines' codec lists: video
// offers FlexFEC by default and CRs FEC only under its version trial.
TEST(FactoryCapabilitiesTest, FecMechanismsFollowTheTrials) {
#if !defined(ZELK_HAVE_VOICE_ENGINE) || !defined(ZELK_HAVE_VIDEO_ENGINE)
  GTEST_SKIP() << "This build has no engines";
#endif
  struct Case {
    const char* trials;
    bool crsfec;
  } cases[] = {{"", false}, {"Zelk-FECVersion/version:2.0/", true},
               {"Zelk-FECVersion/version:1.0/", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trials);
    field_trial::InitFieldTrialsFromString(c.trials);
    std::unique_ptr<TaskQueueFactory> task_queues = CreateDefaultTaskQueueFactory();
    PeerConnectionFactoryDependencies deps;
    cricket::MediaEngineDependencies media;
    media.task_queue_factory = task_queues.get();
    deps.media_engine = cricket::CreateMediaEngine(std::move(media));
    rtc::scoped_refptr<PeerConnectionFactoryInterface> factory =
        CreateModularPeerConnectionFactory(std::move(deps));
    ASSERT_TRUE(factory);
    const RtpCapabilities video = factory->GetRtpSenderCapabilities(cricket::MEDIA_TYPE_VIDEO);
    auto has = [&](FecMechanism m) {
      return std::find(video.fec.begin(), video.fec.end(), m) != video.fec.end();
    };
    EXPECT_TRUE(has(FecMechanism::kFlexfec));
    EXPECT_EQ(c.crsfec, has(FecMechanism::kCrsfec));
    bool vp8 = false;
    for (const RtpCodecCapability& codec : video.codecs) vp8 |= codec.name == "VP8";
    EXPECT_TRUE(vp8);
    const RtpCapabilities audio = factory->GetRtpReceiverCapabilities(cricket::MEDIA_TYPE_AUDIO);
    ASSERT_FALSE(audio.codecs.empty());
    EXPECT_EQ("opus", audio.codecs[0].name);
    EXPECT_TRUE(factory->GetRtpSenderCapabilities(cricket::MEDIA_TYPE_DATA).codecs.empty());
  }
  field_trial::InitFieldTrialsFromString("");
}

}  // namespace
}  // namespace webrtc
