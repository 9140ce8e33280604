// Two users in one room, each a room-level client on an engine thread of its
// own, through the local service's room nodes and its media relay: what one
// publishes the other sees and hears; leaving, coming back and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_control/mrl_client.h"
#include "sdk/zcore_control/mrl_client_manager.h"
#include "sdk/zcore_control/test/client_test_base.h"
#include "sdk/zcore_control/test/room_party.h"

namespace zelk {
namespace {

using test::RoomParty;

// Media takes real time: the relay's first frames, a key frame after a gap.
constexpr int kMediaWaitMs = 20000;

class MrlClientRoomTest : public test::ClientTestBase {
 protected:
  // A notification of the room to one member.
  static void Push(const std::string& user, const std::string& method, const Json::Value& params) {
    Ctl("room/push", Body({{"room", test::kClientRoom}, {"user", user}, {"method", method},
                           {"params", params}}));
  }
  // Alice publishes her camera and microphone on n1; Bob watches her on n2.
  void Meet(RoomParty* alice, RoomParty* bob, test::CountingVideoSink** view) {
    ASSERT_TRUE(alice->Enter(Nodes("n1")));
    alice->PublishCamera();
    ASSERT_EQ(1u, WaitSent("publishStream").size());
    ASSERT_TRUE(bob->Enter(Nodes("n2")));
    *view = bob->View("alice");
    ASSERT_TRUE(bob->events.WaitFor("remote_enter alice"));
  }
};

TEST_F(MrlClientRoomTest, CameraAndMicrophoneReachTheOtherUserThroughTheRelay) {
  RoomParty alice("alice"), bob("bob");
  test::CountingVideoSink* view = nullptr;
  ASSERT_NO_FATAL_FAILURE(Meet(&alice, &bob, &view));
  EXPECT_TRUE(alice.events.WaitFor("sent_first_video 0", 1, kMediaWaitMs));
  EXPECT_TRUE(alice.events.WaitFor("sent_first_audio", 1, kMediaWaitMs));

  EXPECT_TRUE(bob.events.WaitFor("video_available alice 0 1", 1, kMediaWaitMs));
  EXPECT_TRUE(bob.events.WaitFor("audio_available alice 1", 1, kMediaWaitMs));
  // The relay re-encodes but keeps the publisher's size.
  ASSERT_TRUE(bob.events.WaitFor("first_video alice", 1, kMediaWaitMs)) << test::Join(bob.events.Events());
  EXPECT_EQ("first_video alice 640x360", bob.events.Find("first_video alice"));
  EXPECT_TRUE(bob.events.WaitFor("first_audio alice", 1, kMediaWaitMs));
  EXPECT_TRUE(bob.FramesFlow(view)) << view->frames() << " frames";
  EXPECT_EQ("640x360", view->size());
  // Alice's own media does not come back to her.
  EXPECT_EQ(0, alice.events.Count("first_video"));

  // The action records go out in order, none with the token.
  for (RoomParty* party : {&alice, &bob}) {
    SCOPED_TRACE(party->user_id);
    std::vector<std::string> names;
    for (const Json::Value& record : party->actions.Records()) {
      names.push_back(record["action"].asString());
      EXPECT_EQ(std::string::npos, JsonValueToString(record).find(party->config.token))
          << JsonValueToString(record);
    }
    auto at = [&](const std::string& name) {
      return std::find(names.begin(), names.end(), name) - names.begin();
    };
    const std::string media = party == &alice ? "publish" : "subscribe";
    ASSERT_LT(at(media), static_cast<long>(names.size())) << test::Join(names);
    EXPECT_LT(at("signalChannelConnect"), at("joinRoom")) << test::Join(names);
    EXPECT_LT(at("joinRoom"), at(media)) << test::Join(names);
  }
}

TEST_F(MrlClientRoomTest, LeavingAndComingBackRestartsTheMedia) {
  RoomParty alice("alice"), bob("bob");
  test::CountingVideoSink* view = nullptr;
  ASSERT_NO_FATAL_FAILURE(Meet(&alice, &bob, &view));
  ASSERT_TRUE(bob.FramesFlow(view));

  alice.Exit();
  ASSERT_TRUE(alice.events.WaitFor("exit room-app1@alice 0"));
  EXPECT_TRUE(bob.events.WaitFor("remote_exit alice 0"));
  EXPECT_TRUE(bob.events.WaitFor("video_available alice 0 0"));
  bool stream_gone = false;
  bob.Do([&] { stream_gone = !bob.client->GetRemoteStream("alice", 0); });
  EXPECT_TRUE(stream_gone);

  // The engine destroys the client of an exit and makes a new one to enter.
  alice.DestroyClient();
  alice.NewClient();
  ASSERT_TRUE(alice.Enter(Nodes("n1"), 2));
  alice.PublishCamera();
  EXPECT_TRUE(bob.events.WaitFor("remote_enter alice", 2));
  EXPECT_TRUE(bob.events.WaitFor("video_available alice 0 1", 2, kMediaWaitMs));
  // The remembered view takes the new stream.
  EXPECT_TRUE(bob.events.WaitFor("first_video alice", 2, kMediaWaitMs));
  EXPECT_TRUE(bob.FramesFlow(view));
}

TEST_F(MrlClientRoomTest, CustomMessagesBothWays) {
  RoomParty alice("alice"), bob("bob");
  ASSERT_TRUE(alice.Enter(Nodes("n1")));
  ASSERT_TRUE(bob.Enter(Nodes("n2")));
  ASSERT_TRUE(alice.events.WaitFor("remote_enter bob"));
  alice.Do([&] { EXPECT_TRUE(alice.client->SendCustomCmdMsg(3, "to bob")); });
  bob.Do([&] { EXPECT_TRUE(bob.client->SendCustomCmdMsg(10, "to alice")); });
  EXPECT_TRUE(bob.events.WaitFor("custom alice 3 [to bob] 6"));
  EXPECT_TRUE(alice.events.WaitFor("custom bob 10 [to alice] 8"));
  // No one hears their own.
  EXPECT_EQ(1, alice.events.Count("custom"));
  EXPECT_EQ(1, bob.events.Count("custom"));
}

// How the room's end for one user looks to the other.
TEST_F(MrlClientRoomTest, TheOtherUserGoingAway) {
  struct Case {
    const char* name;
    std::function<void(RoomParty* alice)> cause;
    const char* alice_hears;
    const char* bob_hears;
  };
  const std::vector<Case> cases = {
      {"leaves", [](RoomParty* alice) { alice->Exit(); }, "exit room-app1@alice 0",
       "remote_exit alice 0"},
      {"is evicted",
       [](RoomParty*) { Ctl("room/evict", Body({{"room", test::kClientRoom}, {"user", "alice"}})); },
       "exit room-app1@alice 1", "remote_exit alice 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service().Control("reset")["ok"].asBool());
    {
      RoomParty alice("alice"), bob("bob");
      test::CountingVideoSink* view = nullptr;
      ASSERT_NO_FATAL_FAILURE(Meet(&alice, &bob, &view));
      ASSERT_TRUE(bob.events.WaitFor("video_available alice 0 1", 1, kMediaWaitMs));
      c.cause(&alice);
      EXPECT_TRUE(bob.events.WaitFor(c.bob_hears)) << test::Join(bob.events.Events());
      EXPECT_TRUE(bob.events.WaitFor("video_available alice 0 0"));
      EXPECT_TRUE(bob.events.WaitFor("audio_available alice 0"));
      EXPECT_EQ(0, bob.events.Count("exit ")) << "bob stays";
      // As the engine does, alice's client goes only once her exit is told.
      EXPECT_TRUE(alice.events.WaitFor(c.alice_hears)) << test::Join(alice.events.Events());
    }
    service().Control("room/close", Body({{"room", test::kClientRoom}}));
  }
}

// The server's ways of losing one stream: the stream is negotiated again
// and the media comes back, the room stays.
TEST_F(MrlClientRoomTest, AStreamTheServerLosesIsNegotiatedAgain) {
  struct Case {
    const char* name;
    // What the server does, given alice's camera stream id.
    std::function<void(const std::string& stream_id)> cause;
    const char* renegotiated;  // the request sent again
  };
  const std::vector<Case> cases = {
      {"the publisher's stream disconnected at the server",
       [](const std::string& stream_id) {
         Push("alice", "streamDisconnected",
              Body({{"userId", "alice"}, {"streamId", stream_id}}));
       },
       "publishStream"},
      {"the subscriber is asked to rebuild its media",
       [](const std::string&) {
         Push("bob", "rebuildMediaRelation",
              Body({{"roomId", test::kClientRoom}, {"userId", "bob"}}));
       },
       "subscribeStream"},
      {"the media server closes the subscriber's session (failed 5 s later)",
       [](const std::string& stream_id) {
         const Json::Value room = Ctl("room/state", Body({{"room", test::kClientRoom}}))["room"];
         const std::string session =
             room["users"]["bob"]["media"]["subscribe"][stream_id].asString();
         ASSERT_FALSE(session.empty()) << JsonValueToString(room);
         Ctl("media/close", Body({{"session", session}}));
       },
       "subscribeStream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service().Control("reset")["ok"].asBool());
    {
      RoomParty alice("alice"), bob("bob");
      test::CountingVideoSink* view = nullptr;
      ASSERT_NO_FATAL_FAILURE(Meet(&alice, &bob, &view));
      ASSERT_TRUE(bob.FramesFlow(view, 10, kMediaWaitMs));
      std::string stream_id;
      alice.Do([&] { stream_id = alice.client->GetLocalStream(0)->GetStreamId(); });
      // Alice's requests go to n1, Bob's to n2.
      const std::string node = std::string(c.renegotiated) == "publishStream" ? "n1" : "n2";
      const size_t before = Sent(c.renegotiated).size();
      c.cause(stream_id);
      WaitSent(c.renegotiated, static_cast<int>(before) + 1, node);
      EXPECT_EQ(before + 1, Sent(c.renegotiated).size()) << test::Join(bob.events.Events());
      EXPECT_TRUE(bob.FramesFlow(view, 10, kMediaWaitMs)) << test::Join(bob.events.Events());
      EXPECT_EQ(0, alice.events.Count("exit ") + bob.events.Count("exit "));
      alice.Exit();
      ASSERT_TRUE(alice.events.WaitFor("exit room-app1@alice 0"));
    }
    service().Control("room/close", Body({{"room", test::kClientRoom}}));
  }
}

// The signalling link goes or moves while the media stays: the room is
// synchronised again; a stream the server forgot meanwhile is published
// again, the others are left alone.
TEST_F(MrlClientRoomTest, SignallingDropAndReSync) {
  struct Case {
    const char* name;
    std::function<void(const std::string& stream_id)> cause;
    size_t republished;
  };
  const std::vector<Case> cases = {
      {"the link drops",
       [](const std::string&) { Ctl("room/drop", Body({{"room", test::kClientRoom}, {"user", "alice"}})); },
       0},
      {"the node changes",
       [](const std::string&) {
         Json::Value nodes(Json::arrayValue);
         nodes.append("n2");
         Ctl("room/move", Body({{"room", test::kClientRoom}, {"user", "alice"}, {"nodes", nodes}}));
       },
       0},
      {"the link drops after the server lost the stream",
       [](const std::string& stream_id) {
         Ctl("room/remove_stream", Body({{"room", test::kClientRoom}, {"user", "alice"},
                                         {"stream", stream_id}, {"quiet", true}}));
         Ctl("room/drop", Body({{"room", test::kClientRoom}, {"user", "alice"}}));
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service().Control("reset")["ok"].asBool());
    {
      RoomParty alice("alice"), bob("bob");
      test::CountingVideoSink* view = nullptr;
      ASSERT_NO_FATAL_FAILURE(Meet(&alice, &bob, &view));
      ASSERT_TRUE(bob.FramesFlow(view, 10, kMediaWaitMs));
      std::string stream_id;
      alice.Do([&] { stream_id = alice.client->GetLocalStream(0)->GetStreamId(); });
      const size_t published = Sent("publishStream").size();
      c.cause(stream_id);
      ASSERT_TRUE(alice.events.WaitFor("sync", 1, 15000)) << test::Join(alice.events.Events());
      if (c.republished > 0) WaitSent("publishStream", static_cast<int>(published + c.republished));
      EXPECT_EQ(published + c.republished, Sent("publishStream").size());
      EXPECT_TRUE(bob.FramesFlow(view, 10, kMediaWaitMs)) << test::Join(bob.events.Events());
      EXPECT_EQ(0, alice.events.Count("exit ") + alice.events.Count("recover_failed"));
      alice.Exit();
      ASSERT_TRUE(alice.events.WaitFor("exit room-app1@alice 0"));
    }
    service().Control("room/close", Body({{"room", test::kClientRoom}}));
  }
}

// An audience member publishes nothing; an anchor again publishes on asking.
TEST_F(MrlClientRoomTest, RoleSwitchTakesThePublicationAwayAndBack) {
  RoomParty alice("alice"), bob("bob");
  test::CountingVideoSink* view = nullptr;
  ASSERT_NO_FATAL_FAILURE(Meet(&alice, &bob, &view));
  ASSERT_TRUE(bob.events.WaitFor("video_available alice 0 1", 1, kMediaWaitMs));
  alice.Do([&] { alice.client->SwitchRole(MrlJoinConfig::kRoleAudience); });
  EXPECT_TRUE(bob.events.WaitFor("video_available alice 0 0"));
  EXPECT_TRUE(WaitSent("unpublishStream").size() == 1u);
  alice.Do([&] {
    alice.client->MuteLocalVideo(0, false, false);
    alice.client->MuteLocalAudio(false);
  });
  const size_t published = Sent("publishStream").size();
  alice.Do([&] { alice.client->SwitchRole(MrlJoinConfig::kRoleAnchor); });
  alice.Do([&] {
    alice.client->MuteLocalVideo(0, false, false);
    alice.client->MuteLocalAudio(false);
  });
  EXPECT_TRUE(bob.events.WaitFor("video_available alice 0 1", 2, kMediaWaitMs));
  EXPECT_EQ(published + 1, Sent("publishStream").size()) << "nothing went out as audience";
  EXPECT_TRUE(bob.FramesFlow(view, 10, kMediaWaitMs));
}

// Entering another room through the client manager, as the engine does: the
// old client is left and parked, the new one enters, the old one goes once
// its exit is told. The other user of the old room sees Alice leave.
TEST_F(MrlClientRoomTest, ARoomSwitchParksTheOldClientUntilItsExit) {
  RoomParty bob("bob");
  ASSERT_TRUE(bob.Enter(Nodes("n2")));

  std::unique_ptr<rtc::Thread> engine = rtc::Thread::Create();
  engine->SetName("zelkcore_thread", nullptr);
  engine->Start();
  auto run = [&](std::function<void()> f) { RoomParty::RunPosted(engine.get(), f); };
  test::EventRecorder events;
  test::ActionRecorder actions;
  test::ClientObserverRecorder observer(&events);
  auto action_utils =
      rtc::scoped_refptr<MrlActionUtils>(new rtc::RefCountedObject<MrlActionUtils>());
  action_utils->SetDataChannel(&actions);
  MrlClientManager manager;
  // The engine destroys a client whose room ended, on its own thread.
  observer.on_exit = [&](const std::string& id) {
    engine->PostTask(RTC_FROM_HERE, [&, id] {
      manager.DestroyClient(id);
      events.Add("destroyed " + id);
    });
  };
  // One configuration, refilled for each room, as the engine keeps it.
  MrlJoinConfig config;
  auto fill = [&](const std::string& room) {
    config.app_id = "app1";
    config.room_id = room;
    config.room_internal_Id = room + "-app1";
    config.user_id = "alice";
    config.client_id = config.room_internal_Id + "@alice";
    config.token = "tok";
    config.quic_enabled = false;
    config.connect_timeout_ms = 5000;
    config.proxies_info = Nodes("n1");
  };
  auto enter = [&] {
    run([&] {
      manager.CreateClient(true, config.client_id, nullptr, action_utils, nullptr, nullptr,
                           &observer, engine.get())
          ->EnterRoom(&config);
    });
  };
  fill("room");
  ASSERT_EQ(test::kClientRoom, config.room_internal_Id);
  enter();
  ASSERT_TRUE(events.WaitFor("enter_ok room-app1@alice"));
  ASSERT_TRUE(bob.events.WaitFor("remote_enter alice"));

  run([&] {
    rtc::scoped_refptr<MrlClient> old = manager.GetMainClient();
    ASSERT_TRUE(old);
    old->ExitRoom();
    manager.MoveClientToBak(old->client_id());
  });
  fill("next");
  enter();
  ASSERT_TRUE(events.WaitFor("enter_ok next-app1@alice"));
  ASSERT_TRUE(events.WaitFor("destroyed room-app1@alice"));
  EXPECT_EQ(1, events.Count("exit "));
  EXPECT_EQ("exit room-app1@alice 0", events.Find("exit "));
  run([&] {
    EXPECT_EQ(0u, manager.parked_count());
    EXPECT_EQ(1u, manager.active_count());
    ASSERT_TRUE(manager.GetMainClient());
    EXPECT_EQ("next-app1@alice", manager.GetMainClient()->client_id());
  });
  EXPECT_TRUE(bob.events.WaitFor("remote_exit alice 0"));
  const Json::Value next = Ctl("room/state", Body({{"room", "next-app1"}}))["room"];
  EXPECT_TRUE(next["users"].isMember("alice")) << JsonValueToString(next);

  run([&] { manager.DestroyAllClients(); });
  action_utils->SetDataChannel(nullptr);
  engine->Stop();
}

}  // namespace
}  // namespace zelk
