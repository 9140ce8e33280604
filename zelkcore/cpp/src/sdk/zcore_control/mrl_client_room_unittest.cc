// Two users in one room, each a room-level client on an engine thread of its
// own, through the local service's room nodes and its media relay: what one
// publishes the other sees and hears; leaving, coming back and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/zcore_control/mrl_client.h"
#include "sdk/zcore_control/test/client_test_base.h"
#include "sdk/zcore_control/test/room_party.h"

namespace zelk {
namespace {

using test::RoomParty;

// Media takes real time: the relay's first frames, a key frame after a gap.
constexpr int kMediaWaitMs = 20000;

class MrlClientRoomTest : public test::ClientTestBase {
 protected:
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

}  // namespace
}  // namespace zelk
