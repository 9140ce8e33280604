#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/peer_connection.h"
#include "pc/peer_connection_proxy.h"
#include "pc/peer_connection_test_util.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"

namespace webrtc {
namespace {

// Stands in for the media side until a Call takes the role: records what
// reached it, on which thread, and says whether a video stream took SEI.
class RecordingTarget : public PeerConnectionAddedTarget {
 public:
  explicit RecordingTarget(rtc::Thread* worker) : worker_(worker) {}
  bool SendSEIMsg(const char* msg, int repeat_count) override {
    Note("sei:" + std::string(msg) + ":" + std::to_string(repeat_count));
    return video_streams > 0;
  }
  void SetVideoEncoderMirror(int v) override { Note("mirror:" + std::to_string(v)); }
  void SetVideoEncoderRotation(int v) override { Note("rotation:" + std::to_string(v)); }
  void SetSeiObserver(SeiObserver*) override { Note("sei-observer"); }
  void SetFirstMediaFrameObserver(FirstMediaFrameObserver*) override { Note("first-frame"); }
  void RequestKeyframe() override { Note("keyframe"); }
  void SetStatisticsObserver(StreamStatisticsObserver*) override { Note("stats"); }
  void UpdateRemoteExpectBitrate(int v) override { Note("expect:" + std::to_string(v)); }
  void UpdatePublisherQos(int rtt, int loss) override {
    Note("qos:" + std::to_string(rtt) + "/" + std::to_string(loss));
  }
  void EnableVideoEncoder(bool e, int v) override {
    Note("enable:" + std::to_string(e) + "/" + std::to_string(v));
  }
  void SetStreamRole(bool r) override { Note("role:" + std::to_string(r)); }
  void SetUserEnableSvc(bool e) override { Note("svc:" + std::to_string(e)); }
  void SetCustomEncodedDataDependencies(const CustomEncodedDataDependencies&) override {
    Note("deps");
  }
  void AddAudioPlayerSource(AudioMixer::Source*) override { Note("add-player"); }
  void RemoveAudioPlayerSource(AudioMixer::Source*) override { Note("remove-player"); }

  int video_streams = 1;
  std::vector<std::string> calls;
  bool all_on_worker = true;

 private:
  void Note(const std::string& call) {
    if (!worker_->IsCurrent()) all_on_worker = false;
    calls.push_back(call);
  }
  rtc::Thread* const worker_;
};

class Muted : public AudioMixer::Source {
 public:
  AudioFrameInfo GetAudioFrameWithInfo(int, AudioFrame*) override { return AudioFrameInfo::kMuted; }
  int Ssrc() const override { return 0; }
  int PreferredSampleRate() const override { return 48000; }
};

class PeerConnectionAddedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(network_->Start() && worker_->Start() && signaling_->Start());
    cricket::NetworkAllowList allow;
    allow.entries = {"127.0.0.1"};
    signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
      impl_ = new rtc::RefCountedObject<PeerConnection>(
          signaling_.get(), network_.get(), worker_.get(),
          PeerConnectionInterface::RTCConfiguration(), allow, &observer_);
    });
    pc_ = new rtc::RefCountedObject<PeerConnectionProxy>(signaling_.get(), impl_);
  }
  void TearDown() override {
    pc_->Close();
    pc_ = nullptr;
    signaling_->Invoke<void>(RTC_FROM_HERE, [&] { impl_ = nullptr; });
    signaling_->Stop();
    worker_->Stop();
    network_->Stop();
  }
  PeerConnectionAddedSettings Settings() {
    return worker_->Invoke<PeerConnectionAddedSettings>(RTC_FROM_HERE,
                                                        [&] { return impl_->added_settings(); });
  }

  std::unique_ptr<rtc::Thread> network_, worker_, signaling_;
  test::RecordingObserver observer_;
  rtc::scoped_refptr<PeerConnection> impl_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
};

TEST_F(PeerConnectionAddedTest, SendSeiTable) {
  RecordingTarget target(worker_.get());
  struct Case {
    const char* msg;
    int count;
    bool with_target;
    int video_streams;
    bool expected;
  };
  const Case cases[] = {
      {"hello", 3, true, 1, true},
      {"hello", 1, true, 1, true},
      {"hello", 30, true, 1, true},
      {"hello", 0, true, 1, false},
      {"hello", 31, true, 1, false},
      {"hello", -2, true, 1, false},
      {nullptr, 1, true, 1, false},
      {"", 1, true, 1, false},
      // No stream took it: not a success.
      {"hello", 3, true, 0, false},
      {"hello", 3, false, 1, false},
  };
  for (const Case& c : cases) {
    target.video_streams = c.video_streams;
    impl_->SetAddedTarget(c.with_target ? &target : nullptr);
    EXPECT_EQ(pc_->SendSEIMsg(c.msg, c.count), c.expected)
        << (c.msg ? c.msg : "null") << " x" << c.count;
  }
  impl_->SetAddedTarget(nullptr);
  EXPECT_TRUE(target.all_on_worker);
}

TEST_F(PeerConnectionAddedTest, ValuesAreKeptForLaterStreams) {
  Muted player;
  pc_->SetVideoEncoderRotation(90);
  pc_->SetVideoEncoderMirror(1);
  pc_->SetUserEnableSvc(true);
  pc_->SetStreamRole(true);
  pc_->UpdateRemoteExpectBitrate(800);
  pc_->UpdatePublisherQos(120, 5);
  pc_->EnableVideoEncoder(false, 1);
  pc_->RequestKeyframe();
  pc_->AddAudioPlayerSource(&player);
  pc_->AddAudioPlayerSource(&player);
  PeerConnectionAddedSettings s = Settings();
  EXPECT_EQ(s.video_encoder_rotation, 90);
  EXPECT_EQ(s.video_encoder_mirror, 1);
  EXPECT_TRUE(s.user_enable_svc);
  EXPECT_TRUE(s.stream_role);
  EXPECT_EQ(s.remote_expect_bitrate, 800);
  EXPECT_EQ(s.publisher_rtt, 120);
  EXPECT_EQ(s.publisher_loss, 5);
  EXPECT_EQ(s.video_encoder_enabled, false);
  EXPECT_EQ(s.video_encoder_value, 1);
  EXPECT_EQ(s.keyframe_requests, 1);
  EXPECT_EQ(s.audio_player_sources.size(), 1u);
  pc_->RemoveAudioPlayerSource(&player);
  EXPECT_TRUE(Settings().audio_player_sources.empty());
}

TEST_F(PeerConnectionAddedTest, EveryOperationReachesTheTargetOnTheWorker) {
  RecordingTarget target(worker_.get());
  impl_->SetAddedTarget(&target);
  Muted player;
  pc_->AddAudioPlayerSource(&player);
  pc_->RemoveAudioPlayerSource(&player);
  pc_->SendSEIMsg("x", 2);
  pc_->SetVideoEncoderMirror(1);
  pc_->SetVideoEncoderRotation(180);
  pc_->SetSeiObserver(nullptr);
  pc_->SetFirstMediaFrameObserver(nullptr);
  pc_->RequestKeyframe();
  pc_->SetStatisticsObserver(nullptr);
  pc_->UpdateRemoteExpectBitrate(500);
  pc_->UpdatePublisherQos(10, 2);
  pc_->EnableVideoEncoder(true, 0);
  pc_->SetStreamRole(false);
  pc_->SetUserEnableSvc(false);
  pc_->SetCustomEncodedDataDependencies(CustomEncodedDataDependencies());
  // The same from the worker and the signaling thread themselves.
  worker_->Invoke<void>(RTC_FROM_HERE, [&] { impl_->SetVideoEncoderRotation(270); });
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] { impl_->SetVideoEncoderRotation(0); });
  impl_->SetAddedTarget(nullptr);
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"add-player", "remove-player", "sei:x:2", "mirror:1",
                                      "rotation:180", "sei-observer", "first-frame", "keyframe",
                                      "stats", "expect:500", "qos:10/2", "enable:1/0", "role:0",
                                      "svc:0", "deps", "rotation:270", "rotation:0"}));
  EXPECT_TRUE(target.all_on_worker);
}

}  // namespace
}  // namespace webrtc
