// The media-server stand-in's relay with our own peers on both ends: a
// publishing peer's camera reaches a subscribing peer at its size, one
// layer or simulcast (the relay passes the largest layer on), and the
// subscriber follows the publisher's next session without renegotiating.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json_helpers.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/zcore_webrtc/mrl_peer_test_env.h"
#include "sdk/zcore_webrtc/mrl_webrtc_peer.h"

namespace zelk {
namespace {

// The full camera size, which the relay and the subscriber are expected to report. Half of it,
// 160x90, is the lower simulcast layer.
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr char kStream[] = "relay-cam";

// One peer's signals, raised on the engine thread.
class RelayPeerEvents : public sigslot::has_slots<> {
 public:
  // The vectors have no lock. The test reads them through env_, by WaitFor, Run or an Invoke on
  // its thread, rather than directly.
  void OnSdp(const std::string& sdp) { sdps.push_back(sdp); }
  void OnState(ConnectionState s, const std::string&) { states.push_back(s); }
  void OnFirstVideo(const std::string&, int64_t, const webrtc::VideoFrame& frame) {
    first_sizes.push_back({frame.width(), frame.height()});
  }
  // Searches the whole history rather than the last state, so a peer that connected and then moved
  // on still counts.
  bool Connected() const {
    for (ConnectionState s : states) {
      if (s == ConnectionState::kConnected) return true;
    }
    return false;
  }
  std::vector<std::string> sdps;
  std::vector<ConnectionState> states;
  std::vector<std::pair<int, int>> first_sizes;
};

// The number of simulcast layers the publisher sends.
class MrlMediaRelayTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(env_.Start(&error)) << error;
    camera_ = new rtc::RefCountedObject<cricket::TestPatternCapturer>(kWidth, kHeight);
    capture_ = rtc::Thread::Create();
    ASSERT_TRUE(capture_->Start());
  }
  // The camera stops first, so no new frames are made while the peers close. The capture thread
  // goes last because the camera was started on it.
  void TearDown() override {
    camera_->Stop();
    env_.Run([this] {
      for (auto& p : peers_) p->Close();
      peers_.clear();
    });
    capture_->Stop();
  }

  static rtc::scoped_refptr<MrlMediaConfig> Config() {
    rtc::scoped_refptr<MrlMediaConfig> config(new rtc::RefCountedObject<MrlMediaConfig>());
    config->audio_codec = "opus";
    config->video_codec = "VP8";
    config->video_bps = 300;
    config->simulcast = GetParam();
    // Layers go from small to large: with a parameter of 2 the list is 160x90 at 100 and then
    // 320x180 at 300; with 1 it holds just the full size.
    if (GetParam() > 1) config->layers.push_back({kWidth / 2, kHeight / 2, 100});
    config->layers.push_back({kWidth, kHeight, 300});
    return config;
  }

  // A new peer negotiated with the stand-in as publisher or subscriber of
  // kStream; its media session id, "" on failure.
  std::string Negotiate(bool publish, RelayPeerEvents* events) {
    rtc::scoped_refptr<MrlWebRTCPeer> peer;
    env_.Run([&] {
      peer = MrlWebRTCPeer::Create(publish);
      peer->SignalSdpCreated.connect(events, &RelayPeerEvents::OnSdp);
      peer->SignalConnectionChanged.connect(events, &RelayPeerEvents::OnState);
      peer->SignalFirstVideoFrame.connect(events, &RelayPeerEvents::OnFirstVideo);
      if (publish) {
        // The source and the camera track are set up before CreateStream; a subscriber skips both.
        peer->StartLocalSource(true, true, true, {});
        peer->ReplaceVideoTrack(camera_);
      }
      peer->CreateStream(std::string(kStream) + (publish ? "-pub" : "-sub"), true, true,
                         Config(), publish, true, webrtc::CustomEncodedDataDependencies(),
                         nullptr);
      // The order of negotiation is the index: the restart step relies on the first publisher
      // being peers_[0].
      peers_.push_back(peer);
    });
    if (!env_.WaitFor([events] { return !events->sdps.empty(); })) return "";
    Json::Value body;
    // The offer is copied on the engine thread, where OnSdp appends to the vector.
    body["sdp"] = env_.thread()->Invoke<std::string>(RTC_FROM_HERE,
                                                     [events] { return events->sdps[0]; });
    body["stream"] = kStream;
    body["role"] = publish ? "publish" : "subscribe";
    Json::Value reply = env_.service().Control("media/offer", body);
    // An ASSERT cannot be used in a function that returns a string. After a refusal the code goes
    // on, and the wait for the connection below decides whether "" is returned.
    EXPECT_TRUE(reply["ok"].asBool()) << reply["error"].asString();
    const std::string answer = reply["sdp"].asString();
    // The task holds its own reference to the peer and its own copy of the answer, so it does not
    // depend on this call's locals.
    env_.thread()->PostTask(RTC_FROM_HERE, [peer, answer] { peer->ProcessSdpDescription(answer); });
    if (!env_.WaitFor([events] { return events->Connected(); }, 30000)) return "";
    return reply["session"].asString();
  }

  Json::Value Relay() {
    Json::Value q;
    q["stream"] = kStream;
    return env_.service().Control("media/relay", q);
  }

  // Polls the relay (bounded) until `cond` holds of it.
  bool WaitRelay(std::function<bool(const Json::Value&)> cond) {
    // 200 tries with 50 ms between them give about 10 s, plus the time of the control calls. The
    // check after the loop covers the last sleep.
    for (int i = 0; i < 200; ++i) {
      if (cond(Relay())) return true;
      rtc::Thread::SleepMs(50);
    }
    return cond(Relay());
  }

  test::PeerTestEnv env_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> camera_;
  std::unique_ptr<rtc::Thread> capture_;
  std::vector<rtc::scoped_refptr<MrlWebRTCPeer>> peers_;
};

// Runs in stages that build on each other: publisher up, subscriber up, then a second publisher
// session under the same stream name. The ASSERTs end the test early, since later stages mean
// nothing without the earlier ones.
TEST_P(MrlMediaRelayTest, PublisherReachesTheSubscriberAndARestartIsFollowed) {
  RelayPeerEvents pub_events, sub_events;
  camera_->Start(capture_.get(), 15);
  const std::string first = Negotiate(true, &pub_events);
  ASSERT_FALSE(first.empty());
  // The relay decodes our camera at its size.
  ASSERT_TRUE(WaitRelay([](const Json::Value& r) {
    return r["received"]["video"].asInt() > 0 && r["received"]["audio"].asInt() > 0;
  })) << JsonValueToString(Relay());
  Json::Value relay = Relay();
  EXPECT_EQ(first, relay["publisher"].asString());
  // The same size is expected with two layers, so a relay that took the 160x90 layer would fail
  // here.
  EXPECT_EQ(kWidth, relay["video"]["width"].asInt());
  EXPECT_EQ(kHeight, relay["video"]["height"].asInt());

  const std::string sub = Negotiate(false, &sub_events);
  ASSERT_FALSE(sub.empty());
  // Our subscriber's first frame is the publisher's size, not test media's.
  ASSERT_TRUE(env_.WaitFor([&] { return !sub_events.first_sizes.empty(); }, 10000));
  env_.Run([&] {
    EXPECT_EQ(std::make_pair(kWidth, kHeight), sub_events.first_sizes[0]);
  });
  ASSERT_TRUE(WaitRelay([&](const Json::Value& r) {
    // A subscriber not listed yet reads as null, whose counts are 0, so the poll simply goes on.
    const Json::Value& mine = r["subscribers"][sub];
    return mine["relayed"]["video"].asInt() > 10 && mine["relayed"]["audio"].asInt() > 10;
  })) << JsonValueToString(Relay());
  EXPECT_EQ(first, Relay()["subscribers"][sub]["source"]["video"].asString());

  // The publisher restarts on a new session; the subscriber, untouched, follows.
  env_.Run([this] { peers_[0]->ClosePC(); });
  // A fresh log is needed: pub_events already holds an offer and a kConnected, so Negotiate would
  // send the old offer and not wait for the new connection.
  RelayPeerEvents again;
  const std::string second = Negotiate(true, &again);
  ASSERT_FALSE(second.empty());
  // Asks for the new session as publisher, fresh media from it and the subscriber's switch in one
  // reply, so values from different moments are not mixed.
  ASSERT_TRUE(WaitRelay([&](const Json::Value& r) {
    return r["publisher"].asString() == second && r["received"]["video"].asInt() > 10 &&
           r["subscribers"][sub]["source"]["video"].asString() == second;
  })) << JsonValueToString(Relay());
  // The count may include packets of the first session, so growth is measured from here: from 40,
  // it has to reach 51.
  const int relayed = Relay()["subscribers"][sub]["relayed"]["video"].asInt();
  EXPECT_TRUE(WaitRelay([&](const Json::Value& r) {
    return r["subscribers"][sub]["relayed"]["video"].asInt() > relayed + 10;
  }));
  // Still one SDP from the subscriber, so it followed the restart without making another offer.
  env_.Run([&] { EXPECT_EQ(1u, sub_events.sdps.size()); });
}

INSTANTIATE_TEST_SUITE_P(Layers, MrlMediaRelayTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace zelk
