// The room-level client against the local service: entering, publishing,
// subscribing and leaving; how request errors and room-ending events reach
// the engine; which remote streams are received with what.
#include "sdk/zcore_control/mrl_client.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sdk/zcore_control/mrl_room_client.h"
#include "sdk/zcore_control/test/client_test_base.h"

namespace zelk {
namespace {

using test::ClientPeer;
using test::kClientRoom;

constexpr char kStreamParams[] =
    R"({"audio":true,"video":true,"audio_enable":true,"video_enable":true,"simulcast":1,)"
    R"("ext":{"streamType":"camera","streamRole":"camera"}})";

class NullVideoSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame&) override {}
};

class MrlClientTest : public test::ClientTestBase {
 protected:
  static Json::Value Params(const char* text = kStreamParams) {
    Json::Value v;
    EXPECT_TRUE(ParseJson(text, &v));
    return v;
  }
  // A user of the room without a link, then its stream, as the room
  // announces them.
  static void AddRemote(const std::string& user, const std::string& stream,
                        const Json::Value& params = Params()) {
    Ctl("room/add_user", Body({{"room", kClientRoom}, {"user", user}}));
    AddStream(user, stream, params);
  }
  static void AddStream(const std::string& user, const std::string& stream,
                        const Json::Value& params = Params()) {
    Ctl("room/add_stream",
        Body({{"room", kClientRoom}, {"user", user}, {"stream", stream}, {"params", params}}));
  }
  static void Push(const std::string& user, const std::string& method, const Json::Value& params) {
    Ctl("room/push",
        Body({{"room", kClientRoom}, {"user", user}, {"method", method}, {"params", params}}));
  }
  // Lets what is in flight arrive before checking that something did not.
  static void Settle(int ms = 300) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// The connect report names the node without its query, where a node's
// authentication may be.
TEST_F(MrlClientTest, ConnectReportLeavesTheNodeQueryOut) {
  ClientPeer a(env_, "alice");
  MrlProxyList list;
  MrlSignalNode n;
  n.location = "n1";
  n.url = service().Url("ws", "n1", "/?auth=node-auth-51c2", "127.0.0.1");
  list.proxies.push_back(n);
  ASSERT_TRUE(a.Enter(list.ToJsonString()));
  ASSERT_EQ(1u, a.actions.Named("signalChannelConnect").size());
  const std::string reported =
      a.actions.Named("signalChannelConnect")[0]["options"]["proxy"]["url"].asString();
  EXPECT_EQ(std::string::npos, reported.find("node-auth-51c2")) << reported;
  EXPECT_EQ(0u, reported.find(Url("n1"))) << reported;
}

TEST_F(MrlClientTest, EnterPublishSubscribeLeave) {
  ClientPeer a(env_, "alice");
  ASSERT_TRUE(a.Enter(Nodes("n1")));
  EXPECT_EQ("enter_ok room-app1@alice", a.events.Find("enter_ok"));
  ASSERT_EQ(1u, a.actions.Named("signalChannelConnect").size());
  EXPECT_EQ(Url("n1"), a.actions.Named("signalChannelConnect")[0]["options"]["proxy"]["url"].asString());
  ASSERT_EQ(1u, a.actions.Named("joinRoom").size());
  EXPECT_EQ(1, a.actions.Named("joinRoom")[0]["success"].asInt());
  // The join asks to create and not to sync.
  Json::Value join = WaitSent("joinRoom")[0];
  EXPECT_TRUE(join["params"]["info"]["create"].asBool());
  EXPECT_FALSE(join["params"]["info"]["sync"].asBool());

  // Unmuting the microphone creates and publishes the camera stream.
  a.Do([&] { a.client->MuteLocalAudio(false); });
  std::vector<Json::Value> pub = WaitSent("publishStream");
  ASSERT_EQ(1u, pub.size());
  const Json::Value& o = pub[0]["params"]["options"];
  const std::string offer = o["sdpOffer"].asString();
  ASSERT_NE(std::string::npos, offer.find("m=audio")) << offer;
  EXPECT_TRUE(o["audio"].asBool());
  EXPECT_TRUE(o["video"].asBool());
  EXPECT_TRUE(o["audio_enable"].asBool());
  EXPECT_FALSE(o["video_enable"].asBool());
  EXPECT_FALSE(o["doLoopback"].asBool());
  EXPECT_EQ(640, o["attribute"]["video"]["w"].asInt());
  EXPECT_EQ(360, o["attribute"]["video"]["h"].asInt());
  EXPECT_EQ("H264", o["attribute"]["video"]["codec"].asString());
  EXPECT_EQ("OPUS", o["attribute"]["audio"]["codec"].asString());
  EXPECT_FALSE(o.isMember("simulcast")) << "one layer";
  EXPECT_EQ("camera", o["ext"]["streamType"].asString());
  EXPECT_EQ("camera", o["ext"]["streamRole"].asString());
  EXPECT_FALSE(o["ext"]["stereo"].asBool());
  EXPECT_FALSE(o.isMember("mixerUrl"));
  // The "publish" action reads dtx and in-band FEC from the offer's Opus line.
  ASSERT_TRUE(a.WaitUntil([&] { return !a.actions.Named("publish").empty(); }));
  const Json::Value publish = a.actions.Named("publish")[0];
  const size_t fmtp = offer.find("a=fmtp:", offer.find("opus/48000"));
  const std::string opus_line = offer.substr(fmtp, offer.find('\n', fmtp) - fmtp);
  EXPECT_EQ(opus_line.find("useinbandfec=1") != std::string::npos,
            publish["options"]["attribute"]["audio"]["inbandFEC"].asBool());
  EXPECT_EQ(opus_line.find("usedtx=1") != std::string::npos,
            publish["options"]["attribute"]["audio"]["dtx"].asBool());
  EXPECT_EQ("audio device", publish["options"]["microphoneId"].asString());

  // Another user on the other node receives it by default, audio and video.
  ClientPeer b(env_, "bob");
  ASSERT_TRUE(b.Enter(Nodes("n2")));
  EXPECT_TRUE(b.events.WaitFor("remote_enter alice"));
  std::vector<Json::Value> sub = WaitSent("subscribeStream", 1, "n2");
  ASSERT_EQ(1u, sub.size());
  const Json::Value& so = sub[0]["params"]["options"];
  EXPECT_TRUE(so["audio_enable"].asBool());
  EXPECT_TRUE(so["video_enable"].asBool());
  EXPECT_FALSE(so.isMember("profile")) << "one layer in an ordinary room";
  EXPECT_NE(std::string::npos, so["sdpOffer"].asString().find("m=audio"));
  // The media server's test audio arrives and alice's audio is available.
  EXPECT_TRUE(b.events.WaitFor("audio_available alice 1", 1, 20000));
  EXPECT_TRUE(b.events.WaitFor("first_audio alice", 1, 20000));
  ASSERT_TRUE(b.WaitUntil([&] { return !b.actions.Named("subscribe").empty(); }));
  EXPECT_EQ("alice", b.actions.Named("subscribe")[0]["options"]["remote_id"].asString());
  EXPECT_TRUE(a.events.WaitFor("remote_enter bob"));

  // Leaving: the request, one exit, the action; bob hears alice go.
  a.Do([&] { a.client->ExitRoom(); });
  ASSERT_TRUE(a.events.WaitFor("exit room-app1@alice 0"));
  Settle();
  EXPECT_EQ(1, a.events.Count("exit "));
  ASSERT_EQ(1u, a.actions.Named("leaveRoom").size());
  EXPECT_EQ("active", a.actions.Named("leaveRoom")[0]["options"]["reason"].asString());
  EXPECT_TRUE(b.events.WaitFor("remote_exit alice 0"));
  bool stream_gone = false;
  b.Do([&] { stream_gone = !b.client->GetRemoteStream("alice", 0); });
  EXPECT_TRUE(stream_gone);
  // What the client remembered of the room is gone, the encoder settings stay.
  a.Do([&] {
    EXPECT_EQ(2, a.client->audio_quality());
    EXPECT_FALSE(a.client->ice_reconnect_timer());
    EXPECT_EQ(640, a.client->big_enc_param().width);
  });
}

// (request, how the room answers it) -> what the engine is told.
TEST_F(MrlClientTest, RequestErrorsToEngineCodes) {
  struct Case {
    const char* method;
    const char* error;  // the room's error member, "" for none
    const char* expected;
  };
  const Case cases[] = {
      {"queryUser", R"({"code":771,"message":"not in room"})", "error -3305 not in room"},
      {"queryUser", R"({"code":500,"message":"busy"})", "error -9999 busy"},
      {"queryUser", R"({"code":1281,"message":"signal send timeout"})",
       "error -3304 queryUser signal send timeout"},
      {"sendMessage", R"({"code":500,"message":"no"})", "error -9999 no"},
      {"sendMessage", R"({"code":771,"message":"gone"})", "error -3305 gone"},
  };
  ClientPeer a(env_, "alice");
  ASSERT_TRUE(a.Enter(Nodes("n1")));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.error);
    Json::Value rule = Body({{"server", "n1"}, {"method", c.method}, {"times", 1}});
    rule["error"] = Params(c.error);
    Rule(rule);
    a.Do([&] {
      if (std::string(c.method) == "queryUser") {
        a.client->QueryUser({"nobody"});
      } else {
        EXPECT_TRUE(a.client->SendCustomCmdMsg(1, "x"));
      }
    });
    ++n;
    ASSERT_TRUE(a.events.WaitFor("error ", n));
    std::vector<std::string> errors;
    for (const std::string& e : a.events.Events()) {
      if (e.rfind("error ", 0) == 0) errors.push_back(e);
    }
    EXPECT_EQ(c.expected, errors.back());
  }
  // A message waiting for its answer when the link drops is not lost silently.
  Rule(Body({{"server", "n1"}, {"method", "sendMessage"}, {"no_answer", true}, {"times", 1}}));
  a.Do([&] { EXPECT_TRUE(a.client->SendCustomCmdMsg(2, "pending")); });
  WaitSent("sendMessage", 3);
  Ctl("ws/drop", Body({{"server", "n1"}, {"how", "fin"}}));
  ASSERT_TRUE(a.events.WaitFor("error -3304 unknown", 1));
  // Before the room is joined nothing goes out and the engine hears why.
  ClientPeer c(env_, "carol");
  c.Do([&] { c.client->QueryUser({"x"}); });
  EXPECT_EQ("error -3304 queryUser room don't joined", c.events.Find("error"));
}

TEST_F(MrlClientTest, CustomCommandsOnlyOneDigitLong) {
  ClientPeer a(env_, "alice");
  ASSERT_TRUE(a.Enter(Nodes("n1")));
  a.Do([&] {
    EXPECT_FALSE(a.client->SendCustomCmdMsg(0, "zero"));
    EXPECT_FALSE(a.client->SendCustomCmdMsg(11, "eleven"));
    EXPECT_FALSE(a.client->SendCustomCmdMsg(-1, "minus"));
    EXPECT_TRUE(a.client->SendCustomCmdMsg(1, "one"));
    EXPECT_TRUE(a.client->SendCustomCmdMsg(10, "ten"));
  });
  std::vector<Json::Value> sent = WaitSent("sendMessage", 2);
  Settle();
  sent = Sent("sendMessage");
  ASSERT_EQ(2u, sent.size()) << "out of range ids send nothing";
  EXPECT_EQ("0one", sent[0]["params"]["msg"].asString());
  EXPECT_EQ("9ten", sent[1]["params"]["msg"].asString());

  // Incoming: the first character is the id; none or a non-digit is dropped.
  for (const char* msg : {"", "x1", "-1a", "3abc"}) {
    Push("alice", "sendMessage",
         Body({{"roomId", kClientRoom}, {"userId", "carol"}, {"msg", msg}, {"to", ""},
               {"seq", 7}}));
  }
  Push("alice", "sendMessage",
       Body({{"roomId", "other-room"}, {"userId", "carol"}, {"msg", "1x"}, {"seq", 8}}));
  ASSERT_TRUE(a.events.WaitFor("custom"));
  Settle();
  EXPECT_EQ(1, a.events.Count("custom"));
  EXPECT_EQ("custom carol 4 [abc] 3", a.events.Find("custom"));
}

// Events that end the room for the local user: exactly one engine call each,
// with its reason, after the matching "leaveRoom" or "joinRoom" action.
TEST_F(MrlClientTest, RoomEndingEvents) {
  struct Case {
    const char* name;
    std::function<void(ClientPeer*)> cause;
    const char* expected;  // the one engine call
    const char* action;    // "leaveRoom" reason, or "join" for a failed joinRoom
  };
  const std::vector<Case> cases = {
      {"evicted",
       [](ClientPeer*) { Ctl("room/evict", Body({{"room", kClientRoom}, {"user", "alice"}})); },
       "exit room-app1@alice 1", "evicted"},
      {"logged in elsewhere",
       [](ClientPeer* a) {
         ClientPeer again(a->env_, "alice");
         ASSERT_TRUE(again.Enter(Nodes("n2")));
         ASSERT_TRUE(a->events.WaitFor("exit"));
       },
       "exit room-app1@alice 1", "evicted"},
      {"room closed", [](ClientPeer*) { Ctl("room/close", Body({{"room", kClientRoom}})); },
       "exit room-app1@alice 2", "room_close"},
      {"sync refused",
       [](ClientPeer*) {
         Json::Value rule = Body({{"server", "n1"}, {"method", "syncRoom"}, {"times", 1}});
         rule["error"] = Params(R"({"code":500,"message":"no sync"})");
         Rule(rule);
         Push("alice", "sessionClosed", Json::Value(Json::objectValue));
       },
       "recover_failed room-app1@alice -3302 no sync", "recover_failed"},
      {"node change fails",
       [](ClientPeer*) {
         // Neither the new node nor, going back, the old one takes the link.
         Ctl("ws/handshake", Body({{"server", "n1"}, {"mode", "refuse"}}));
         Ctl("ws/handshake", Body({{"server", "n2"}, {"mode", "refuse"}}));
         Ctl("room/move", Body({{"room", kClientRoom}, {"user", "alice"}, {"nodes", Params(R"(["n2"])")}}));
       },
       "recover_failed room-app1@alice -3302", "recover_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service().Control("reset")["ok"].asBool());
    {
      ClientPeer a(env_, "alice");
      ASSERT_TRUE(a.Enter(Nodes("n1")));
      a.actions.Clear();
      c.cause(&a);
      ASSERT_TRUE(a.events.WaitFor(c.expected, 1, 15000)) << test::Join(a.events.Events());
      Settle();
      int ends = a.events.Count("exit") + a.events.Count("recover_failed") +
                 a.events.Count("enter_failed");
      EXPECT_EQ(1, ends) << test::Join(a.events.Events());
      std::vector<Json::Value> leave = a.actions.Named("leaveRoom");
      ASSERT_EQ(1u, leave.size());
      EXPECT_EQ(c.action, leave[0]["options"]["reason"].asString());
      EXPECT_TRUE(a.actions.Named("joinRoom").empty()) << "no failed join for a joined room";
      bool reset = false;
      a.Do([&] { reset = !a.client->ice_reconnect_timer(); });
      EXPECT_TRUE(reset);
    }
    service().Control("room/close", Body({{"room", kClientRoom}}));  // may be gone already
  }
}

TEST_F(MrlClientTest, FailedJoinIsAnEnterFailure) {
  Json::Value rule = Body({{"server", "n1"}, {"method", "joinRoom"}, {"times", 1}});
  rule["error"] = Params(R"({"code":771,"message":"full"})");
  Rule(rule);
  ClientPeer a(env_, "alice");
  a.EnterRoom(Nodes("n1"));
  ASSERT_TRUE(a.events.WaitFor("enter_failed"));
  EXPECT_EQ("enter_failed room-app1@alice -3301 full", a.events.Find("enter_failed"));
  ASSERT_EQ(1u, a.actions.Named("joinRoom").size());
  EXPECT_EQ(0, a.actions.Named("joinRoom")[0]["success"].asInt());
  EXPECT_TRUE(a.actions.Named("leaveRoom").empty());

  // No node takes the link: the same, before any join.
  Ctl("ws/handshake", Body({{"server", "n1"}, {"mode", "refuse"}}));
  ClientPeer b(env_, "bob");
  b.EnterRoom(Nodes("n1"));
  ASSERT_TRUE(b.events.WaitFor("enter_failed"));
  EXPECT_EQ("enter_failed room-app1@bob -3301 all mpc connect failed", b.events.Find("enter_failed"));
  ASSERT_EQ(1u, b.actions.Named("joinRoom").size());
  EXPECT_EQ(0, b.actions.Named("joinRoom")[0]["success"].asInt());
  EXPECT_TRUE(b.actions.Named("leaveRoom").empty());
  EXPECT_EQ(0, b.events.Count("recover_failed"));
}

// A client parked by a room switch keeps its own room: the engine's
// configuration, refilled for the next room, changes nothing of it.
TEST_F(MrlClientTest, ParkedClientKeepsItsRoom) {
  ClientPeer a(env_, "alice");
  ASSERT_TRUE(a.Enter(Nodes("n1")));
  a.config.room_internal_Id = "next-app1";
  a.config.user_id = "alice2";
  a.config.client_id = "next-app1@alice2";
  a.Do([&] { EXPECT_TRUE(a.client->SendCustomCmdMsg(1, "still here")); });
  std::vector<Json::Value> sent = WaitSent("sendMessage");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(kClientRoom, sent[0]["params"]["roomId"].asString());
  EXPECT_EQ("alice", sent[0]["params"]["userId"].asString());
  a.Do([&] { a.client->ExitRoom(); });
  std::vector<Json::Value> leave = WaitSent("leaveRoom");
  ASSERT_EQ(1u, leave.size());
  EXPECT_EQ(kClientRoom, leave[0]["params"]["roomId"].asString());
  EXPECT_TRUE(a.events.WaitFor("exit room-app1@alice 0"));
}

// Remembered settings and the room's auto-receive flags -> whether an
// announced stream is subscribed, and with what.
TEST_F(MrlClientTest, RemoteSettingsToSubscription) {
  NullVideoSink sink;
  struct Case {
    const char* name;
    bool auto_audio, auto_video;
    std::function<void(MrlClient*)> before;  // settings made before bob's stream comes
    bool subscribed;
    bool audio, video;  // the enables sent and held
  };
  const std::vector<Case> cases = {
      {"defaults", true, true, nullptr, true, true, true},
      {"nothing automatic", false, false, nullptr, false, false, false},
      {"a view", false, false,
       [&](MrlClient* c) { c->StartRemoteView("bob", 0, 1, &sink); }, true, false, true},
      {"audio unmuted", false, false, [](MrlClient* c) { c->MuteRemoteAudio("bob", false); },
       true, true, false},
      {"audio muted", true, true, [](MrlClient* c) { c->MuteRemoteAudio("bob", true); }, true,
       false, true},
      {"video muted with a view", true, true,
       [&](MrlClient* c) {
         c->StartRemoteView("bob", 0, 1, &sink);
         c->MuteRemoteVideoStream("bob", 0, true);
       },
       true, true, false},
      {"all video muted over a user's unmute", true, true,
       [](MrlClient* c) {
         c->MuteRemoteVideoStream("bob", 0, false);
         c->MuteAllRemoteVideoStreams(true);
       },
       true, true, false},
      {"all audio muted", true, true, [](MrlClient* c) { c->MuteAllRemoteAudio(true); }, true,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service().Control("reset")["ok"].asBool());
    {
      ClientPeer a(env_, "alice");
      a.config.auto_recv_audio = c.auto_audio;
      a.config.auto_recv_video = c.auto_video;
      ASSERT_TRUE(a.Enter(Nodes("n1")));
      if (c.before) a.Do([&] { c.before(a.client.get()); });
      AddRemote("bob", "bob-cam");
      ASSERT_TRUE(a.WaitUntil([&] { return a.client->GetRemoteStream("bob", 0) != nullptr; }));
      if (c.subscribed) {
        std::vector<Json::Value> sub = WaitSent("subscribeStream");
        ASSERT_EQ(1u, sub.size());
        EXPECT_EQ(c.audio, sub[0]["params"]["options"]["audio_enable"].asBool());
        EXPECT_EQ(c.video, sub[0]["params"]["options"]["video_enable"].asBool());
      } else {
        EXPECT_TRUE(a.events.WaitFor("audio_available bob 1"));
        EXPECT_TRUE(a.events.WaitFor("video_available bob 0 1"));
        Settle();
        EXPECT_TRUE(Sent("subscribeStream").empty());
      }
      a.Do([&] {
        auto s = a.client->GetRemoteStream("bob", 0);
        ASSERT_TRUE(s);
        EXPECT_EQ(c.audio, s->GetAudioEnable());
        EXPECT_EQ(c.video, s->GetVideoEnable());
      });

      // The publisher replaces its camera stream: the settings hold on the
      // new one, and the engine hears no availability going away nor what
      // it heard already again.
      ASSERT_TRUE(a.events.WaitFor("audio_available bob 1", 1, 20000));
      AddStream("bob", "bob-cam2");
      ASSERT_TRUE(a.WaitUntil([&] {
        auto s = a.client->GetRemoteStream("bob", 0);
        return s && s->GetStreamId() == "bob-cam2";
      }));
      a.Do([&] {
        auto s = a.client->GetRemoteStream("bob", 0);
        EXPECT_EQ(c.audio, s->GetAudioEnable());
        EXPECT_EQ(c.video, s->GetVideoEnable());
      });
      if (c.subscribed) {
        // Settled before the client goes (see LaterSettingsReachTheStreams).
        EXPECT_TRUE(a.WaitUntil([&] {
          return a.client->GetRemoteStream("bob", 0)->state() == MrlStreamState::kConnected;
        }, 20000));
      }
      Settle(1000);
      EXPECT_EQ(1, a.events.Count("audio_available bob 1"));
      EXPECT_EQ(0, a.events.Count("audio_available bob 0"));
      EXPECT_EQ(0, a.events.Count("video_available bob 0 0"));
      EXPECT_LE(a.events.Count("video_available bob 0 1"), 1);
    }
    Ctl("room/close", Body({{"room", kClientRoom}}));
  }
}

TEST_F(MrlClientTest, LaterSettingsReachTheStreams) {
  ClientPeer a(env_, "alice");
  a.config.auto_recv_audio = false;
  a.config.auto_recv_video = false;
  ASSERT_TRUE(a.Enter(Nodes("n1")));
  AddRemote("bob", "bob-cam");
  ASSERT_TRUE(a.events.WaitFor("audio_available bob 1"));
  EXPECT_TRUE(Sent("subscribeStream").empty());
  // A view subscribes with video only; unmuting the user's audio adds it.
  NullVideoSink sink;
  a.Do([&] { a.client->StartRemoteView("bob", 0, 1, &sink); });
  std::vector<Json::Value> sub = WaitSent("subscribeStream");
  ASSERT_EQ(1u, sub.size());
  EXPECT_FALSE(sub[0]["params"]["options"]["audio_enable"].asBool());
  EXPECT_TRUE(sub[0]["params"]["options"]["video_enable"].asBool());
  // The negotiation settles first: the platform's peer connection must not
  // be closed while it applies a description.
  ASSERT_TRUE(a.WaitUntil([&] {
    return a.client->GetRemoteStream("bob", 0)->state() == MrlStreamState::kConnected;
  }, 20000));
  a.Do([&] { a.client->MuteRemoteAudio("bob", false); });
  ASSERT_TRUE(a.WaitUntil([&] { return a.client->GetRemoteStream("bob", 0)->GetAudioEnable(); }));
  a.Do([&] { a.client->SetRemoteAudioVolume("bob", 50); });
  a.Do([&] { EXPECT_DOUBLE_EQ(0.5, a.client->GetRemoteStream("bob", 0)->remote_volume()); });
  // Stopping the view of a room that receives nothing by itself, with the
  // audio muted again, unsubscribes.
  a.Do([&] {
    a.client->MuteRemoteAudio("bob", true);
    a.client->StopRemoteView("bob", 0);
  });
  EXPECT_EQ(1u, WaitSent("unsubscribeStream").size());
}

TEST_F(MrlClientTest, BigSilentRoomAsksForTheUserFirst) {
  ClientPeer a(env_, "alice");
  a.config.room_type = MrlJoinConfig::kRoomTypeBig;
  a.config.silence = true;
  ASSERT_TRUE(a.Enter(Nodes("n1")));
  Ctl("room/add_user",
      Body({{"room", kClientRoom}, {"user", "bob"}, {"quiet", true},
            {"streams", Body({{"bob-cam", Params()}})}}));
  NullVideoSink sink;
  a.Do([&] { a.client->StartRemoteView("bob", 0, 1, &sink); });
  std::vector<Json::Value> query = WaitSent("queryUser");
  ASSERT_EQ(1u, query.size());
  ASSERT_TRUE(a.events.WaitFor("query [bob] [bob]"));
  std::vector<Json::Value> sub = WaitSent("subscribeStream");
  ASSERT_EQ(1u, sub.size());
  EXPECT_TRUE(sub[0]["params"]["options"].isMember("profile")) << "big and silent room";
  EXPECT_EQ(1, sub[0]["params"]["options"]["profile"].asInt());
}

TEST_F(MrlClientTest, SmallLayerParameters) {
  struct Case {
    VideoEncParam small;
    bool ok;
    int width, height;
  };
  VideoEncParam big;  // 640x360
  auto P = [](int w, int h) {
    VideoEncParam p;
    p.width = w;
    p.height = h;
    p.bitrate_kbps = 100;
    return p;
  };
  const Case cases[] = {
      {P(320, 180), true, 320, 180},  {P(300, 200), true, 300, 170},
      {P(640, 360), false, 0, 0},     {P(0, 180), false, 0, 0},
      {P(320, 0), false, 0, 0},       {P(-320, 180), false, 0, 0},
      {P(100, 100), true, 100, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.small.width) + "x" + std::to_string(c.small.height));
    VideoEncParam s = c.small;
    EXPECT_EQ(c.ok, MrlClient::AdjustSmallStreamParam(&s, big, false));
    if (c.ok) {
      EXPECT_EQ(c.width, s.width);
      EXPECT_EQ(c.height, s.height);
      EXPECT_EQ(100, s.bitrate_kbps);
    } else {
      EXPECT_EQ(c.small.width, s.width) << "unchanged";
    }
  }
  VideoEncParam hd;
  hd.width = 1920;
  hd.height = 1080;
  VideoEncParam tiny = P(100, 100);
  ASSERT_TRUE(MrlClient::AdjustSmallStreamParam(&tiny, hd, false));
  EXPECT_EQ(192, tiny.width) << "the scale stops at 10";
  EXPECT_EQ(108, tiny.height);
  VideoEncParam same = P(640, 360);
  ASSERT_TRUE(MrlClient::AdjustSmallStreamParam(&same, big, true));
  EXPECT_EQ(320, same.width);
  EXPECT_EQ(180, same.height);
  EXPECT_EQ(100, same.bitrate_kbps) << "a quarter of the big layer's 400";

  // The engine hears -3303 and the small layer stays off.
  ClientPeer a(env_, "alice");
  for (const VideoEncParam& bad : {P(0, 180), P(320, -2), P(640, 360)}) {
    a.Do([&] { a.client->EnableSmallVideoStream(true, false, bad); });
  }
  EXPECT_EQ(3, a.events.Count("error -3303 small stream param is invalid"));
  a.Do([&] { EXPECT_FALSE(a.client->small_stream_enabled()); });
  a.Do([&] { a.client->EnableSmallVideoStream(true, false, P(320, 180)); });
  a.Do([&] { EXPECT_TRUE(a.client->small_stream_enabled()); });
}

// Offline, leaving does not wait on the network: one exit by the leave
// time-out, then the client goes at once.
TEST_F(MrlClientTest, ExitRoomOffline) {
  for (const char* how : {"stalled", "dropped"}) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(service().Control("reset")["ok"].asBool());
    ClientPeer a(env_, "alice");
    ASSERT_TRUE(a.Enter(Nodes("n1")));
    if (std::string(how) == "stalled") {
      Ctl("room/stall", Body({{"node", "n1"}}));
    } else {
      Ctl("ws/handshake", Body({{"server", "n1"}, {"mode", "silent_tcp"}}));
      Ctl("ws/drop", Body({{"server", "n1"}, {"how", "reset"}}));
      ASSERT_TRUE(a.events.WaitFor("connect_lost"));
    }
    const auto start = std::chrono::steady_clock::now();
    a.Do([&] { a.client->ExitRoom(); });
    const auto exit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    EXPECT_LT(exit_ms, 400);
    ASSERT_TRUE(a.events.WaitFor("exit room-app1@alice 0", 1, 3000));
    // By the leave time-out, with 250 ms slack for the loaded sanitizer build.
    const auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    EXPECT_LE(left_ms, MrlRoomClient::kLeaveTimeoutMs + 250);
    const auto destroy_start = std::chrono::steady_clock::now();
    a.Do([&] { a.client->Destroy(); });
    const auto destroy_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - destroy_start)
                                .count();
    EXPECT_LT(destroy_ms, 200);
    Settle(1200);
    EXPECT_EQ(1, a.events.Count("exit "));
    Ctl("room/stall", Body({{"node", "n1"}, {"on", false}}));
    Ctl("ws/handshake", Body({{"server", "n1"}, {"mode", "normal"}}));
  }
}


// What goes with "publishStream" and "subscribeStream" for real offers of
// the kinds of stream.
TEST_F(MrlClientTest, PublishAndSubscribeOptions) {
  struct Case {
    const char* name;
    std::function<void(MrlClient*)> start;
    const char* type;
    const char* role;
    bool audio;
    int width, height, bitrate, layers;
    const char* codec;
  };
  VideoEncParam vp8;
  vp8.codec_type = VideoEncParam::kCodecVp8;
  vp8.width = 960;
  vp8.height = 540;
  vp8.bitrate_kbps = 800;
  vp8.fps = 20;
  VideoEncParam small;
  small.width = 320;
  small.height = 180;
  small.bitrate_kbps = 150;
  const std::vector<Case> cases = {
      {"screen without parameters",
       [](MrlClient* c) { c->StartLocalStream(1, true, nullptr, nullptr); }, "screen", "screen",
       false, 1920, 1080, 2000, 1, "H264"},
      {"camera in VP8",
       [&](MrlClient* c) {
         c->SetVideoEncoderParam(0, false, vp8);
         c->MuteLocalVideo(0, false, false);
       },
       "camera", "camera", true, 960, 540, 800, 1, "VP8"},
      {"camera with a small layer",
       [&](MrlClient* c) {
         c->EnableSmallVideoStream(true, true, small);
         c->MuteLocalVideo(0, false, false);
       },
       "camera", "camera", true, 640, 360, 400 + 150, 2, "H264"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service().Control("reset")["ok"].asBool());
    {
      ClientPeer a(env_, "alice");
      ASSERT_TRUE(a.Enter(Nodes("n1")));
      a.Do([&] { c.start(a.client.get()); });
      std::vector<Json::Value> pub = WaitSent("publishStream");
      ASSERT_EQ(1u, pub.size());
      const Json::Value& o = pub[0]["params"]["options"];
      const std::string offer = o["sdpOffer"].asString();
      EXPECT_NE(std::string::npos, offer.find("m=video")) << offer;
      EXPECT_EQ(c.type, o["ext"]["streamType"].asString());
      EXPECT_EQ(c.role, o["ext"]["streamRole"].asString());
      EXPECT_EQ(c.audio, o["audio"].asBool());
      EXPECT_TRUE(o["video_enable"].asBool());
      EXPECT_EQ(c.width, o["attribute"]["video"]["w"].asInt());
      EXPECT_EQ(c.height, o["attribute"]["video"]["h"].asInt());
      EXPECT_EQ(c.bitrate, o["attribute"]["video"]["bitrate"].asInt());
      EXPECT_EQ(c.codec, o["attribute"]["video"]["codec"].asString());
      if (c.layers > 1) {
        EXPECT_EQ(c.layers, o["simulcast"].asInt());
      } else {
        EXPECT_FALSE(o.isMember("simulcast"));
      }
      // Another user subscribes: a layered stream is asked for by profile.
      ClientPeer b(env_, "bob");
      ASSERT_TRUE(b.Enter(Nodes("n2")));
      std::vector<Json::Value> sub = WaitSent("subscribeStream", 1, "n2");
      ASSERT_EQ(1u, sub.size());
      const Json::Value& so = sub[0]["params"]["options"];
      EXPECT_EQ(c.layers > 1, so.isMember("profile"));
      EXPECT_TRUE(so["video_enable"].asBool());
      // Both negotiations settle before the clients go: the platform's peer
      // connection must not be closed while it applies a description.
      const int type = c.audio ? 0 : 1;
      EXPECT_TRUE(a.WaitUntil([&] {
        auto s = a.client->GetLocalStream(type);
        return s && s->state() == MrlStreamState::kConnected;
      }, 20000));
      EXPECT_TRUE(b.WaitUntil([&] {
        auto s = b.client->GetRemoteStream("alice", type);
        return s && s->state() == MrlStreamState::kConnected;
      }, 20000));
    }
    service().Control("room/close", Body({{"room", kClientRoom}}));
  }
}

int CountEntries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Entering, publishing, leaving and destroying leaves no descriptor and no
// thread behind.
TEST_F(MrlClientTest, EnterLeaveCyclesLeaveNothingBehind) {
  auto cycle = [&](int i) {
    ClientPeer a(env_, "alice" + std::to_string(i % 2));
    ASSERT_TRUE(a.Enter(Nodes(i % 2 ? "n2" : "n1")));
    a.Do([&] { a.client->MuteLocalAudio(false); });
    ASSERT_TRUE(a.WaitUntil([&] {
      auto s = a.client->GetLocalStream(0);
      return s && s->state() == MrlStreamState::kConnected;
    }, 20000));
    a.Do([&] { a.client->ExitRoom(); });
    ASSERT_TRUE(a.events.WaitFor("exit "));
    a.Do([&] { a.client->Destroy(); });
  };
  cycle(0);
  // Threads and sockets of the process-wide resources settle after the
  // first room; what stays after it is the baseline.
  Settle(500);
  const int fds = CountEntries("/proc/self/fd");
  const int threads = CountEntries("/proc/self/task");
  for (int i = 1; i <= 20; ++i) {
    SCOPED_TRACE(i);
    cycle(i);
    if (HasFatalFailure()) return;
  }
  // Closing is asynchronous on the platform threads: give it a bounded while.
  int now_fds = 0, now_threads = 0;
  for (int waited = 0; waited < 5000; waited += 100) {
    now_fds = CountEntries("/proc/self/fd");
    now_threads = CountEntries("/proc/self/task");
    if (now_fds <= fds && now_threads <= threads) break;
    Settle(100);
  }
  EXPECT_LE(now_fds, fds);
  EXPECT_LE(now_threads, threads);
}

// The engine's way with its observer calls: it moves them to its notify
// thread, which calls back into the client on the engine thread; an exit
// destroys the client there. The client holds no lock across any of it.
TEST_F(MrlClientTest, ObserverCallsBackIntoTheClient) {
  std::unique_ptr<rtc::Thread> notify = rtc::Thread::Create();
  notify->SetName("zelkcore_notify_thread", nullptr);
  notify->Start();
  // A failed assertion leaves the lambda only: the notify thread still stops.
  [&] {
    ClientPeer a(env_, "alice");
    a.observer.on_enter = [&](MrlClient* client) {
      client->MuteLocalAudio(false);  // straight back, on the engine thread
      notify->PostTask(RTC_FROM_HERE, [&] {
        a.Do([&] {
          a.client->SendCustomCmdMsg(1, "hello");
          a.client->QueryUser({"alice"});
          a.client->MuteAllRemoteAudio(true);
        });
        a.events.Add("called_back");
      });
    };
    a.observer.on_exit = [&](const std::string&) {
      notify->PostTask(RTC_FROM_HERE, [&] {
        a.Do([&] { a.client->Destroy(); });
        a.events.Add("destroyed");
      });
    };
    ASSERT_TRUE(a.Enter(Nodes("n1")));
    ASSERT_TRUE(a.events.WaitFor("called_back"));
    EXPECT_EQ(1u, WaitSent("publishStream").size());
    EXPECT_EQ(1u, WaitSent("sendMessage").size());
    ClientPeer b(env_, "bob");
    ASSERT_TRUE(b.Enter(Nodes("n2")));
    EXPECT_TRUE(a.events.WaitFor("remote_enter bob"));
    // Both negotiations settle before the room goes.
    EXPECT_TRUE(a.WaitUntil([&] {
      auto s = a.client->GetLocalStream(0);
      return s && s->state() == MrlStreamState::kConnected;
    }, 20000));
    EXPECT_TRUE(b.WaitUntil([&] {
      auto s = b.client->GetRemoteStream("alice", 0);
      return s && s->state() == MrlStreamState::kConnected;
    }, 20000));
    a.Do([&] { a.client->ExitRoom(); });
    ASSERT_TRUE(a.events.WaitFor("destroyed"));
    // bob's side is done with alice's stream before bob goes.
    EXPECT_TRUE(b.events.WaitFor("remote_exit alice 0"));
    // Nothing of alice's may be left on the notify thread when she goes.
    rtc::Event flushed;
    notify->PostTask(RTC_FROM_HERE, [&] { flushed.Set(); });
    flushed.Wait(5000);
  }();
  notify->Stop();
}

}  // namespace
}  // namespace zelk
