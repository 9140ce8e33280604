/*
 * Runs the media peer end to end against a media server that the test environment controls, and
 * checks both what the peer signals and what the server saw. Each test creates the peer on the
 * engine thread, and a recorder turns its signals into counters and lists. Negotiation takes the
 * offer from the recorded signal, fetches the server's answer through a control call and posts it
 * back to the peer. After that the tests wait on recorded events, push server requests or query
 * server statistics. Calls into the peer run on the engine thread, so an effect raised inside the
 * call is checked in the same task, while network effects are waited for.
 */
#include "sdk/zcore_webrtc/mrl_webrtc_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_helpers.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/zcore_webrtc/mrl_peer_test_env.h"
#include "sdk/zcore_webrtc/mrl_video_track_source.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace {

using DataState = webrtc::DataChannelInterface::DataState;

// The peer's signals, all raised on the engine thread.
class MediaPeerEvents : public sigslot::has_slots<> {
 public:
  // Call this on the engine thread before the peer's first operation: the peer raises some signals
  // inside the call itself, and an event raised before the connection is not recorded.
  void Attach(MrlWebRTCPeer* peer) {
    peer->SignalMediaStreamReady.connect(this, &MediaPeerEvents::OnReady);
    peer->SignalStreamRemoved.connect(this, &MediaPeerEvents::OnRemoved);
    peer->SignalSdpCreated.connect(this, &MediaPeerEvents::OnSdp);
    peer->SignalConnectionChanged.connect(this, &MediaPeerEvents::OnState);
    peer->SignalPeerError.connect(this, &MediaPeerEvents::OnError);
    peer->SignalVideoSwitch.connect(this, &MediaPeerEvents::OnVideoSwitch);
    peer->SignalSimulcastSwitch.connect(this, &MediaPeerEvents::OnSimulcastSwitch);
    peer->SignalSendFirstLocalVideoFrame.connect(this, &MediaPeerEvents::OnSentFirstVideo);
    peer->SignalChangeStreamRole.connect(this, &MediaPeerEvents::OnRole);
    peer->SignalDataChannelState.connect(this, &MediaPeerEvents::OnChannel);
    peer->SignalVideoTrackReplaced.connect(this, &MediaPeerEvents::OnReplaced);
    peer->SignalFirstAudioFrame.connect(this, &MediaPeerEvents::OnFirstAudio);
    peer->SignalFirstVideoFrame.connect(this, &MediaPeerEvents::OnFirstVideo);
  }
  void OnFirstAudio(const std::string& id, int64_t) { first_audio.push_back(id); }
  void OnFirstVideo(const std::string& id, int64_t, const webrtc::VideoFrame&) {
    first_video.push_back(id);
  }
  void OnReplaced() { ++replaced; }
  void OnReady(rtc::scoped_refptr<webrtc::MediaStreamInterface>) { ++ready; }
  void OnRemoved() { ++removed; }
  void OnSdp(const std::string& sdp) { sdps.push_back(sdp); }
  void OnState(ConnectionState s, const std::string&) { states.push_back(s); }
  void OnError(const MrlError& e) { errors.push_back(e); }
  void OnVideoSwitch(bool enable, int type) { switches.push_back({enable, type}); }
  void OnSimulcastSwitch(int layer, int type) { simulcast_switches.push_back({layer, type}); }
  void OnSentFirstVideo(bool) { ++sent_first_video; }
  void OnRole(const std::string& role) { roles.push_back(role); }
  void OnChannel(DataState s) { channel_states.push_back(s); }
  // Searches the whole history, so a state counts even if others followed it. The list is not
  // cleared between negotiations, so a kConnected from the first one still answers true during the
  // second.
  bool Has(ConnectionState s) const {
    for (ConnectionState x : states) {
      if (x == s) return true;
    }
    return false;
  }
  // Looks at the latest state alone, unlike Has: after open and then closed this is false. An
  // empty list, before any channel event, is false too.
  bool ChannelOpen() const {
    return !channel_states.empty() && channel_states.back() == webrtc::DataChannelInterface::kOpen;
  }

  // The slots write these fields on the engine thread, which is why the tests check their contents
  // inside env_.Run.
  int ready = 0;
  int removed = 0;
  int replaced = 0;
  int sent_first_video = 0;
  std::vector<std::string> first_audio;
  std::vector<std::string> first_video;
  std::vector<std::string> sdps;
  std::vector<ConnectionState> states;
  std::vector<MrlError> errors;
  // Pairs of enabled flag and type. The type tells where a switch came from: 1 for the server's
  // videoAdaption and for bandwidth, 2 for changeVideoStatus.
  std::vector<std::pair<bool, int>> switches;
  // Pairs of layer and type, for example {1, 2} for layer 1 switched by changeVideoStatus.
  std::vector<std::pair<int, int>> simulcast_switches;
  std::vector<std::string> roles;
  std::vector<DataState> channel_states;
};

class MrlWebRTCPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(env_.Start(&error)) << error;
  }
  // Both the close and the release of the fixture's reference run on the engine thread, where the
  // peer's operations belong. Members are destroyed in reverse order, so the recorder and the peer
  // pointer go before env_.
  void TearDown() override {
    env_.Run([this] {
      if (peer_) peer_->Close();
      peer_ = nullptr;
    });
  }

  // The creating thread becomes the one the peer raises its signals on, so Create must run inside
  // env_.Run. Attaching in the same task leaves no gap in which a signal could be missed.
  void MakePeer(bool local) {
    env_.Run([this, local] {
      peer_ = MrlWebRTCPeer::Create(local);
      events_.Attach(peer_.get());
    });
  }

  // Builds a new object per negotiation, so no two wrappers share a configuration. Its single
  // layer carries the same bitrate as the whole video, 500.
  static rtc::scoped_refptr<MrlMediaConfig> Config() {
    rtc::scoped_refptr<MrlMediaConfig> config(new rtc::RefCountedObject<MrlMediaConfig>());
    config->audio_codec = "opus";
    config->video_codec = "VP8";
    config->video_bps = 500;
    config->layers.push_back({640, 360, 500});
    return config;
  }

  // Negotiates with the media-server stand-in; returns the session id.
  std::string Negotiate(const std::string& connection_id, bool local) {
    env_.Run([&] {
      // Drops the offer of an earlier negotiation; otherwise the wait below would end at once and
      // the server would be given the old SDP.
      events_.sdps.clear();
      peer_->CreateStream(connection_id, true, true, Config(), local, true,
                          webrtc::CustomEncodedDataDependencies(), nullptr);
    });
    // The offer arrives through a signal some time after CreateStream returns. The checks in this
    // helper are EXPECTs because gtest's ASSERTs cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(env_.WaitFor([this] { return !events_.sdps.empty(); }));
    std::string offer =
        env_.thread()->Invoke<std::string>(RTC_FROM_HERE, [this] { return events_.sdps[0]; });
    Json::Value body;
    body["sdp"] = offer;
    Json::Value reply = env_.service().Control("media/offer", body);
    EXPECT_TRUE(reply["ok"].asBool()) << reply["error"].asString();
    std::string answer = reply["sdp"].asString();
    // Posted, as the stream's signalling delivers it: an invoke could run
    // inside the wait of a local description still being applied and
    // overtake it.
    rtc::scoped_refptr<MrlWebRTCPeer> peer = peer_;
    // The task holds its own reference, so the peer outlives it even if the fixture lets go first.
    // The helper returns without waiting for the answer to be applied; callers wait for a
    // connection or an error.
    env_.thread()->PostTask(RTC_FROM_HERE, [peer, answer] { peer->ProcessSdpDescription(answer); });
    return reply["session"].asString();
  }

  // Needs both, since the transport and the data channel report separately. It suits a test's
  // first negotiation: later ones already find kConnected in the history and must wait on the
  // channel instead.
  bool WaitConnected() {
    return env_.WaitFor(
        [this] { return events_.Has(ConnectionState::kConnected) && events_.ChannelOpen(); });
  }

  // Has the server send one request to the peer over the session's channel. A failed ASSERT here
  // leaves this helper only; the calling test goes on.
  void Push(const std::string& session, const std::string& method, const char* params) {
    Json::Value body;
    body["session"] = session;
    body["method"] = method;
    ASSERT_TRUE(ParseJson(params, &body["params"]));
    Json::Value reply = env_.service().Control("media/send", body);
    ASSERT_TRUE(reply["ok"].asBool()) << reply["error"].asString();
  }

  test::PeerTestEnv env_;
  rtc::scoped_refptr<MrlWebRTCPeer> peer_;
  MediaPeerEvents events_;
};

TEST_F(MrlWebRTCPeerTest, PublishesAndSpeaksJsonRpcOnTheServerChannel) {
  MakePeer(true);
  env_.Run([this] {
    // The ready signal is raised inside this call, so the count can be checked on the next line
    // without a wait.
    peer_->StartLocalSource(true, true, true, {});
    EXPECT_EQ(1, events_.ready);
    EXPECT_TRUE(peer_->HasAudioTrack());
    EXPECT_TRUE(peer_->HasVideoTrack());
    // A second start keeps the first media.
    auto first = peer_->media_stream();
    peer_->StartLocalSource(true, true, true, {});
    EXPECT_EQ(first, peer_->media_stream());
  });
  std::string session = Negotiate("stream-a1", true);
  ASSERT_TRUE(WaitConnected());
  const std::string offer =
      env_.thread()->Invoke<std::string>(RTC_FROM_HERE, [this] { return events_.sdps[0]; });
  EXPECT_NE(std::string::npos, offer.find("a=zelkversion:"));
  EXPECT_NE(std::string::npos, offer.find("m=audio"));
  EXPECT_NE(std::string::npos, offer.find("m=video"));
  // The application section stands for the data channel that CreateStream was asked to enable.
  EXPECT_NE(std::string::npos, offer.find("m=application"));
  // The server took both tracks of the published stream.
  Json::Value tracks;
  tracks["what"] = "event";
  tracks["event"] = "track";
  tracks["session"] = session;
  tracks["count"] = 2;
  EXPECT_TRUE(env_.service().Control("media/wait", tracks)["reached"].asBool());
  // Our audio reaches the server as RTP (video has no frames without a
  // capturer: the stand-in source delivers none).
  {
    Json::Value q;
    q["session"] = session;
    int packets = 0;
    // Polls up to 200 times with 50 ms pauses, about 10 seconds. A missing statistic reads as a
    // null JSON value, whose asInt is 0, so the loop simply goes on until the server counts a
    // packet.
    for (int i = 0; i < 200 && packets == 0; ++i) {
      Json::Value st = env_.service().Control("media/stats", q);
      packets = st["received"]["audio"]["packets"].asInt();
      if (packets == 0) rtc::Thread::SleepMs(50);
    }
    EXPECT_GT(packets, 0);
  }

  // Our requests: envelope, counter from 0, the server's empty results
  // accepted without effect.
  env_.Run([this] {
    Json::Value rate;
    // The total is the sum of the two parts below: 48 + 500 = 548.
    rate["rate"] = 548;
    rate["audioAS"] = 48;
    rate["videoAS"] = 500;
    peer_->DataChannelSend("setrate", rate);
    Json::Value role;
    role["streamRole"] = "screen";
    peer_->DataChannelSend("changeStreamRole", role);
  });
  Json::Value filter;
  filter["session"] = session;
  filter["count"] = 2;
  Json::Value got = env_.WaitMessage(filter);
  ASSERT_TRUE(got["reached"].asBool()) << JsonValueToString(got);
  // The label is the connection id followed by "_DTS", so it also shows which negotiation the
  // channel belongs to.
  EXPECT_EQ("stream-a1_DTS", got["items"][0]["label"].asString());
  EXPECT_EQ("setrate", got["items"][0]["method"].asString());
  EXPECT_EQ(0, got["items"][0]["id"].asInt());
  EXPECT_EQ(548, got["items"][0]["json"]["params"]["rate"].asInt());
  EXPECT_EQ(1, got["items"][1]["id"].asInt());

  // The server's requests, values as numbers or as strings.
  Push(session, "videoAdaption", "{\"video_enable\":false}");
  Push(session, "videoAdaption", "{\"video_enable\":\"true\"}");
  Push(session, "changeStreamRole", "{\"streamRole\":\"camera\"}");
  Push(session, "consumerBitrate", "{\"bitrate\":\"800\"}");
  Push(session, "publisherQos", "{\"rtt\":120,\"loss\":2}");
  Push(session, "unknownMethod", "{}");
  // The role was pushed after both videoAdaption requests, so its arrival is taken as the sign
  // that the two switches are in as well.
  ASSERT_TRUE(env_.WaitFor([this] { return !events_.roles.empty(); }));
  env_.Run([this] {
    ASSERT_EQ(2u, events_.switches.size());
    EXPECT_EQ(std::make_pair(false, 1), events_.switches[0]);
    EXPECT_EQ(std::make_pair(true, 1), events_.switches[1]);
    EXPECT_EQ("camera", events_.roles[0]);
    EXPECT_TRUE(events_.errors.empty());
  });

  // A new negotiation: a new channel whose counter starts at 0 again.
  env_.Run([this] { peer_->ClosePC(); });
  // Without this the first channel's states would remain in the list, and a trailing kOpen would
  // end the wait below before the second channel exists.
  events_.channel_states.clear();
  std::string second = Negotiate("stream-a2", true);
  ASSERT_TRUE(env_.WaitFor([this] { return events_.ChannelOpen(); }));
  env_.Run([this] { peer_->DataChannelSend("setrate", Json::Value(Json::objectValue)); });
  Json::Value filter2;
  filter2["session"] = second;
  got = env_.WaitMessage(filter2);
  ASSERT_TRUE(got["reached"].asBool());
  EXPECT_EQ("stream-a2_DTS", got["items"][0]["label"].asString());
  EXPECT_EQ(0, got["items"][0]["id"].asInt());
}

// The first SSRC of the offer's video section.
uint32_t FirstVideoSsrc(const std::string& sdp) {
  // Returns 0 when there is no video section or when it has no SSRC line, so callers must treat 0
  // as not found.
  const size_t video = sdp.find("m=video");
  if (video == std::string::npos) return 0;
  const size_t line = sdp.find("\r\na=ssrc:", video);
  // The search starts at the "m" of the video line, after its own line break, so it finds the
  // following section and not the video one. It is npos when video comes last.
  const size_t next = sdp.find("\r\nm=", video);
  // An SSRC line beyond the next section belongs to that section and must not be returned as the
  // video's.
  if (line == std::string::npos || (next != std::string::npos && line > next)) return 0;
  // Skips the 9 characters of the search text, two for the line break and seven for "a=ssrc:".
  // stoul stops at the first non-digit, so "1234 cname:x" gives 1234.
  return static_cast<uint32_t>(std::stoul(sdp.substr(line + 9)));
}

// The callback is empty because only the lookup's result matters: whether an observer is
// registered under the name.
bool Registered(const std::string& name) {
  return webrtc::ObjectRegistry::FindAndCallTyped<webrtc::SwitchObserver>(
      name, [](webrtc::SwitchObserver*) {});
}

// A publishing stream with a camera: its send stream's first frame makes
// the peer register its switches under the sender's SSRC, and the send
// stream's switch decisions (here on the server's "changeVideoStatus")
// come back to the peer.
TEST_F(MrlWebRTCPeerTest, FirstSentFrameConnectsTheSendStreamsSwitches) {
  rtc::scoped_refptr<cricket::TestPatternCapturer> camera(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(640, 360));
  // Frames are produced on a thread of their own, apart from the engine thread. It must outlive
  // the capture, so the camera is stopped before the test ends.
  std::unique_ptr<rtc::Thread> capture = rtc::Thread::Create();
  ASSERT_TRUE(capture->Start());
  MakePeer(true);
  env_.Run([&] {
    peer_->StartLocalSource(true, true, true, {});
    // Comes after StartLocalSource because a replacement without local media raises no signal.
    peer_->ReplaceVideoTrack(camera);
    EXPECT_EQ(1, events_.replaced);
  });
  const std::string session = Negotiate("stream-f1", true);
  ASSERT_TRUE(WaitConnected());
  const uint32_t ssrc = env_.thread()->Invoke<uint32_t>(
      RTC_FROM_HERE, [this] { return FirstVideoSsrc(events_.sdps[0]); });
  ASSERT_NE(0u, ssrc);
  // The names end in the decimal SSRC: an SSRC of 1234 gives "videoSwitch1234" and
  // "simulcastSwitch1234".
  const std::string video_switch = "videoSwitch" + std::to_string(ssrc);
  const std::string simulcast_switch = "simulcastSwitch" + std::to_string(ssrc);
  // Nothing sent yet: nothing registered.
  EXPECT_FALSE(Registered(video_switch));

  // Starting the camera only now makes the check above reliable, as no frame could have been sent
  // before it.
  camera->Start(capture.get(), 30);
  ASSERT_TRUE(env_.WaitFor([this] { return !events_.first_video.empty(); }, 10000));
  env_.Run([this] {
    EXPECT_EQ(1, events_.sent_first_video);
    ASSERT_EQ(1u, events_.first_video.size());
    EXPECT_EQ("stream-f1", events_.first_video[0]);
  });
  // The registration follows the first frame on the peer's thread.
  ASSERT_TRUE(env_.WaitFor([&] { return Registered(video_switch); }, 5000));
  EXPECT_TRUE(Registered(simulcast_switch));
  // The server gets our video.
  {
    Json::Value q;
    q["session"] = session;
    int packets = 0;
    for (int i = 0; i < 200 && packets == 0; ++i) {
      packets = env_.service().Control("media/stats", q)["received"]["video"]["packets"].asInt();
      if (packets == 0) rtc::Thread::SleepMs(50);
    }
    EXPECT_GT(packets, 0);
  }

  // The server turns the stream's video off and on, and a layer on: the
  // send stream decides, and its switches reach the peer with reason 2.
  Push(session, "changeVideoStatus", "{\"enable\":false,\"layer\":-1}");
  Push(session, "changeVideoStatus", "{\"enable\":true,\"layer\":1}");
  Push(session, "changeVideoStatus", "{\"enable\":true,\"layer\":-1}");
  // (Only the negotiation's switches count: bandwidth ones have reason 1.)
  auto negotiated = [this] {
    // With {true, 1}, {false, 2}, {true, 2} recorded, this returns the last two. Bandwidth
    // switches depend on timing and would make an exact comparison unstable.
    std::vector<std::pair<bool, int>> video;
    for (const auto& s : events_.switches) {
      if (s.second == 2) video.push_back(s);
    }
    return video;
  };
  ASSERT_TRUE(env_.WaitFor([&] { return negotiated().size() >= 2; }, 10000));
  ASSERT_TRUE(env_.WaitFor([this] { return !events_.simulcast_switches.empty(); }, 10000));
  env_.Run([&] {
    // Comparing whole lists fixes both order and number: the three requests must yield exactly one
    // off and one on for the stream, and a single switch for layer 1.
    EXPECT_EQ((std::vector<std::pair<bool, int>>{{false, 2}, {true, 2}}), negotiated());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 2}}), events_.simulcast_switches);
    EXPECT_TRUE(events_.errors.empty());
  });

  camera->Stop();
  // Closing unregisters both names.
  env_.Run([this] { peer_->ClosePC(); });
  // env_.Run returned after ClosePC finished, so the names must be gone already and no wait is
  // needed.
  EXPECT_FALSE(Registered(video_switch));
  EXPECT_FALSE(Registered(simulcast_switch));
}

TEST_F(MrlWebRTCPeerTest, SubscribesThroughIceAndDtls) {
  MakePeer(false);
  std::string session = Negotiate("remote-b1", false);
  ASSERT_TRUE(WaitConnected());
  // The server sends on the sections we asked to receive.
  Json::Value query;
  // Asks the server for its own view of the session, so the answer and the connection state are
  // checked from the far side too.
  query["session"] = session;
  Json::Value described = env_.service().Control("media/session", query);
  const std::string answer = described["answer"].asString();
  EXPECT_NE(std::string::npos, answer.find("m=audio")) << answer;
  EXPECT_NE(std::string::npos, answer.find("a=sendonly")) << answer;
  EXPECT_EQ("connected", described["state"].asString());
  // The server's stream reaches the stream as media-stream-ready, with its tracks.
  EXPECT_TRUE(env_.WaitFor([this] { return events_.ready > 0; }, 10000));
  env_.Run([this] {
    EXPECT_TRUE(peer_->HasAudioTrack());
    EXPECT_TRUE(peer_->HasVideoTrack());
  });
  // The server's test media decodes: first frames, moved to our thread.
  ASSERT_TRUE(env_.WaitFor([this] { return !events_.first_audio.empty(); }, 10000));
  ASSERT_TRUE(env_.WaitFor([this] { return !events_.first_video.empty(); }, 10000));
  env_.Run([this] {
    EXPECT_EQ("remote-b1", events_.first_audio[0]);
    EXPECT_EQ("remote-b1", events_.first_video[0]);
  });
  env_.Run([this] {
    EXPECT_TRUE(events_.errors.empty());
    peer_->ClosePC();
    // Without local media the stream is told the peer is gone.
    EXPECT_EQ(1, events_.removed);
    EXPECT_EQ("", peer_->connection_id());
  });
}

TEST_F(MrlWebRTCPeerTest, FailedResolutionRaises769AndAppliesNothing) {
  Json::Value options;
  // The ".invalid" domain is reserved and never resolves, so the lookup fails on any network. The
  // option must be set before Negotiate, which is when the server produces its answer.
  options["candidate_host"] = "no-such-host.invalid";
  options["times"] = 1;
  ASSERT_TRUE(env_.service().Control("media/options", options)["ok"].asBool());
  MakePeer(false);
  Negotiate("remote-c1", false);
  ASSERT_TRUE(env_.WaitFor([this] { return !events_.errors.empty(); }));
  env_.Run([this] {
    EXPECT_EQ(MrlWebRTCPeer::kErrorPeer, events_.errors[0].code);
    EXPECT_NE(std::string::npos, events_.errors[0].message.find("no-such-host.invalid"));
    EXPECT_FALSE(events_.Has(ConnectionState::kConnected));
    // The SDP whose lookup failed must not stay behind among the pending ones.
    EXPECT_EQ(0u, peer_->sdps_pending());
  });
}

TEST_F(MrlWebRTCPeerTest, HostNameAnswerConnectsAfterResolution) {
  Json::Value options;
  // The counterpart of the failing case: the answer again names a host, but one that resolves
  // locally, so the connection depends on the SDP being applied after the lookup.
  options["candidate_host"] = "localhost";
  options["times"] = 1;
  ASSERT_TRUE(env_.service().Control("media/options", options)["ok"].asBool());
  MakePeer(false);
  Negotiate("remote-d1", false);
  ASSERT_TRUE(WaitConnected());
}

TEST_F(MrlWebRTCPeerTest, MisuseTable) {
  MakePeer(true);
  env_.Run([this] {
    // CreateStream was never called, so there is no wrapper to take the SDP. The error is raised
    // inside the call, before it returns.
    peer_->ProcessSdpDescription("v=0\r\n");
    ASSERT_EQ(1u, events_.errors.size());
    EXPECT_EQ(MrlWebRTCPeer::kErrorNoStream, events_.errors[0].code);
    // No wrapper, no channel: these log and do nothing.
    peer_->DataChannelSend("setrate", Json::Value());
    peer_->UpdateRemoteExpectBitrate(100);
    EXPECT_EQ(0, peer_->SendSEIMsg("x", 1));
    peer_->StopLocalSource();
    // Still the one error from the SDP: the calls after it must not raise any.
    EXPECT_EQ(1u, events_.errors.size());
  });
}

TEST_F(MrlWebRTCPeerTest, ReplaceVideoTrackKeepsTheTrackId) {
  MakePeer(true);
  env_.Run([this] {
    peer_->ReplaceVideoTrack(MrlVideoTrackSource::Create());
    EXPECT_EQ(0, events_.replaced);  // no media yet
    // Video only, so the media stream holds just the track whose replacement is tested.
    peer_->StartLocalSource(false, true, false, {});
    ASSERT_TRUE(peer_->GetVideoTrack());
    const std::string id = peer_->GetVideoTrack()->id();
    auto first_source = peer_->GetVideoSource();
    rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source = MrlVideoTrackSource::Create();
    peer_->ReplaceVideoTrack(source);
    EXPECT_EQ(1, events_.replaced);
    EXPECT_EQ(source, peer_->GetVideoSource());
    EXPECT_NE(first_source, peer_->GetVideoSource());
    EXPECT_EQ(id, peer_->GetVideoTrack()->id());
    // Exactly one track shows that the old one was removed and not merely joined by the new one.
    ASSERT_EQ(1u, peer_->media_stream()->GetVideoTracks().size());
    EXPECT_EQ(peer_->GetVideoTrack(), peer_->media_stream()->GetVideoTracks()[0]);
    // Stopping the source with no negotiation tells the stream.
    peer_->StopLocalSource();
    EXPECT_EQ(1, events_.removed);
  });
}

}  // namespace
}  // namespace zelk
