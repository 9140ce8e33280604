// The room client: reconnection and re-sync, node changes, eviction, room
// closing and every notification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/zcore_control/test/room_client_test_base.h"

namespace zelk {
namespace {

using test::kRoom;
using test::Peer;

class MrlRoomClientSyncTest : public test::RoomClientTestBase {};

TEST_F(MrlRoomClientSyncTest, DroppedLinkReconnectAndResyncFindsChanges) {
  std::vector<std::string> stream_log;  // outlives the peers, whose rooms close the streams
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  Peer b("bob");
  ASSERT_TRUE(b.Enter(Nodes()));
  Ctl("room/add_stream", Body({{"room", kRoom}, {"user", "bob"}, {"stream", "bob-cam"},
                               {"params", Parse(R"({"video":true})")}}));
  Ctl("room/add_user", Body({{"room", kRoom}, {"user", "dave"}}));
  ASSERT_TRUE(a.events.WaitFor("published"));
  ASSERT_TRUE(a.events.WaitFor("user_joined", 2));
  // Alice subscribed to bob's camera: the room model holds its stream.
  a.Do([&] { a.client->GetUser("bob")->AddStream(FakeMrlStream::Create("bob-cam", 0, &stream_log)); });

  // Meanwhile, behind alice's back: bob stops his camera, dave leaves, carol comes.
  Ctl("room/remove_stream", Body({{"room", kRoom}, {"user", "bob"}, {"stream", "bob-cam"}, {"quiet", true}}));
  Ctl("room/remove_user", Body({{"room", kRoom}, {"user", "dave"}, {"quiet", true}}));
  Ctl("room/add_user", Body({{"room", kRoom}, {"user", "carol"}, {"quiet", true},
                             {"streams", Parse(R"({"carol-cam":{"video":true}})")}}));
  a.events.Clear();
  Ctl("room/drop", Body({{"room", kRoom}, {"user", "alice"}, {"how", "reset"}}));
  ASSERT_TRUE(a.events.WaitFor("reconnected"));
  EXPECT_EQ((std::vector<std::string>{"lost", "try", "reconnected " + Url("n1") + " n1"}),
            a.events.Events());
  EXPECT_EQ(MrlRoomClient::kReconnect, a.State());

  a.Sync();
  ASSERT_TRUE(a.events.WaitFor("sync_cb"));
  EXPECT_EQ(MrlRoomClient::kJoined, a.State());
  const std::vector<std::string> after = a.events.Events();
  EXPECT_EQ((std::vector<std::string>{"lost", "try", "reconnected " + Url("n1") + " n1",
                                      "unpublished room-app1 bob bob-cam",
                                      "peer_left room-app1 dave",
                                      "user_joined room-app1 carol",
                                      "sync_cb [bob,carol] streams=[carol-cam]"}),
            after);
  a.Do([&] {
    EXPECT_EQ(nullptr, a.client->GetUser("dave").get());
    ASSERT_TRUE(a.client->GetUser("carol"));
    EXPECT_NE(nullptr, a.client->GetUser("carol")->GetStreamInfo("carol-cam"));
  });
  // The sync request carried create and sync.
  Json::Value sync = Ctl("ws/messages", Body({{"server", "n1"}, {"method", "syncRoom"}}))["messages"][0];
  EXPECT_TRUE(sync["json"]["params"]["info"]["sync"].asBool());
}

TEST_F(MrlRoomClientSyncTest, BigRoomSyncSettlesMissingUsersByQuery) {
  Peer a("alice");
  a.room_type = 1;
  ASSERT_TRUE(a.Enter(Nodes()));
  Peer b("bob");
  ASSERT_TRUE(b.Enter(Nodes()));
  Ctl("room/add_user", Body({{"room", kRoom}, {"user", "dave"}}));
  ASSERT_TRUE(a.events.WaitFor("user_joined", 2));
  a.Do([&] {
    EXPECT_EQ(1, a.client->room_info()->is_big);
    a.client->GetUser("bob")->AddStream(FakeMrlStream::Create("bob-cam", 0, nullptr));
    a.client->GetUser("dave")->AddStream(FakeMrlStream::Create("dave-cam", 0, nullptr));
  });
  Ctl("room/remove_user", Body({{"room", kRoom}, {"user", "dave"}, {"quiet", true}}));
  // The sync answer's page holds nobody; the query finds bob without streams.
  Ctl("ws/rule", Body({{"server", "n1"}, {"method", "syncRoom"}, {"times", 1},
                       {"result", Parse(R"({"sessionId":"s2","isBig":1,"value":[],"raw":{"callId":"c"}})")}}));
  a.events.Clear();
  a.Sync();
  ASSERT_TRUE(a.events.WaitFor("query_cb"));
  EXPECT_EQ((std::vector<std::string>{"sync_cb [] streams=[]", "unpublished room-app1 bob bob-cam",
                                      "peer_left room-app1 dave", "query_cb 2 1"}),
            a.events.Events());
  Json::Value query = Ctl("ws/messages", Body({{"server", "n1"}, {"method", "queryUser"}}))["messages"];
  ASSERT_EQ(1u, query.size());
  EXPECT_EQ(R"(["bob","dave"])", JsonValueToString(query[0]["json"]["params"]["queryId"]));
  a.Do([&] {
    EXPECT_TRUE(a.client->GetUser("bob"));
    EXPECT_EQ(nullptr, a.client->GetUser("dave").get());
  });
}

TEST_F(MrlRoomClientSyncTest, NormalRoomSyncDropsMissingUsersAtOnce) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  Ctl("room/add_user", Body({{"room", kRoom}, {"user", "dave"}}));
  ASSERT_TRUE(a.events.WaitFor("user_joined"));
  a.Do([&] { a.client->GetUser("dave")->AddStream(FakeMrlStream::Create("dave-cam", 0, nullptr)); });
  Ctl("room/remove_user", Body({{"room", kRoom}, {"user", "dave"}, {"quiet", true}}));
  a.events.Clear();
  a.Sync();
  ASSERT_TRUE(a.events.WaitFor("sync_cb"));
  EXPECT_EQ((std::vector<std::string>{"peer_left room-app1 dave", "sync_cb [] streams=[]"}),
            a.events.Events());
  EXPECT_EQ(0, Sent("queryUser"));
}

TEST_F(MrlRoomClientSyncTest, SyncPendingWhenTheLinkDropsIsRetriedLater) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  Ctl("ws/rule", Body({{"server", "n1"}, {"method", "syncRoom"}, {"times", 1}, {"no_answer", true}}));
  a.Sync();
  Json::Value wait = Body({{"server", "n1"}, {"method", "syncRoom"}});
  ASSERT_TRUE(Ctl("ws/wait", wait)["reached"].asBool());
  a.events.Clear();
  Ctl("room/drop", Body({{"room", kRoom}, {"user", "alice"}, {"how", "reset"}}));
  ASSERT_TRUE(a.events.WaitFor("reconnected"));
  // The pending sync was answered "mpc no connected" and left the room alone.
  EXPECT_EQ(0, a.events.Count("request_error"));
  EXPECT_EQ(0, a.events.Count("sync_cb"));
  EXPECT_FALSE(a.State() == MrlRoomClient::kLeaved);
  a.Sync();
  ASSERT_TRUE(a.events.WaitFor("sync_cb"));
  EXPECT_EQ(MrlRoomClient::kJoined, a.State());
}

TEST_F(MrlRoomClientSyncTest, SyncWhileDisconnectedKeepsTheRoom) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  Json::Value refuse = Body({{"server", "n1"}, {"mode", "refuse"}});
  Ctl("ws/handshake", refuse);
  Ctl("room/drop", Body({{"room", kRoom}, {"user", "alice"}, {"how", "reset"}}));
  ASSERT_TRUE(a.events.WaitFor("try"));
  a.events.Clear();
  a.Sync();
  // The answer is "mpc no connected": nothing is reported and the room stays.
  // (A call onto the connection's thread, then onto the room's, lets it arrive.)
  a.Do([&] { a.client->connect_client_for_testing()->client_count_for_testing(); });
  a.Do([] {});
  EXPECT_EQ(MrlRoomClient::kTojoin, a.State());
  EXPECT_EQ(0, a.events.Count("sync_cb"));
  EXPECT_EQ(0, a.events.Count("request_error"));
  a.Do([&] { EXPECT_TRUE(a.client->GetLocalUser()); });
  Ctl("ws/clear_rules", Body({{"server", "n1"}}));
}

TEST_F(MrlRoomClientSyncTest, NodeChangeMovesTheRoom) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  Ctl("room/move", Body({{"room", kRoom}, {"user", "alice"}, {"nodes", Parse(R"(["n2"])")}}));
  ASSERT_TRUE(a.events.WaitFor("node_changed"));
  EXPECT_EQ("node_changed n1 n2", a.events.Find("node_changed"));
  EXPECT_EQ(MrlRoomClient::kConnecting, a.State());
  a.Sync();
  ASSERT_TRUE(a.events.WaitFor("sync_cb"));
  EXPECT_EQ(MrlRoomClient::kJoined, a.State());
  EXPECT_EQ(1, Sent("syncRoom"));
  Json::Value on_n2 = Ctl("ws/messages", Body({{"server", "n2"}, {"method", "syncRoom"}}))["messages"];
  EXPECT_EQ(1u, on_n2.size());
  // A move that names another user is not for us.
  Push("alice", "changeSignalNode",
       Parse(std::string(R"({"roomId":"room-app1","userId":"bob","nodes":[{"url":")") + Url("n1") +
             R"("}]})"));
  Push("alice", "tokenExpire", Json::Value(Json::objectValue));  // arrives after it
  ASSERT_TRUE(a.events.WaitFor("token_expire"));
  EXPECT_EQ(1, a.events.Count("node_changed"));
  EXPECT_EQ(MrlRoomClient::kJoined, a.State());
}

TEST_F(MrlRoomClientSyncTest, EvictionAndRoomClosing) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  Peer b("bob");
  ASSERT_TRUE(b.Enter(Nodes()));
  Peer c("carol");
  ASSERT_TRUE(c.Enter(Nodes()));
  ASSERT_TRUE(a.events.WaitFor("user_joined", 2));
  Ctl("room/evict", Body({{"room", kRoom}, {"user", "bob"}}));
  ASSERT_TRUE(b.events.WaitFor("evicted"));
  EXPECT_EQ("evicted room-app1 1 bob", b.events.Find("evicted"));
  EXPECT_EQ(MrlRoomClient::kLeaved, b.State());
  ASSERT_TRUE(a.events.WaitFor("evicted"));
  EXPECT_EQ("evicted room-app1 0 bob", a.events.Find("evicted"));
  a.Do([&] {
    EXPECT_EQ(nullptr, a.client->GetUser("bob").get());
    EXPECT_EQ(2, a.client->room_info()->total);
  });

  Ctl("room/close", Body({{"room", kRoom}, {"reason", "over"}}));
  ASSERT_TRUE(a.events.WaitFor("room_closed"));
  ASSERT_TRUE(c.events.WaitFor("room_closed"));
  EXPECT_EQ("room_closed over", a.events.Find("room_closed"));
  EXPECT_EQ(MrlRoomClient::kLeaved, a.State());
  a.Do([&] { EXPECT_EQ(nullptr, a.client->GetLocalUser().get()); });
  EXPECT_EQ(0, b.events.Count("room_closed"));
}

TEST_F(MrlRoomClientSyncTest, SameUserJoiningElsewhereEndsTheOldRoom) {
  Peer first("alice");
  ASSERT_TRUE(first.Enter(Nodes()));
  Peer second("alice");
  ASSERT_TRUE(second.Enter(Nodes("n2")));
  ASSERT_TRUE(first.events.WaitFor("rejoined"));
  EXPECT_EQ(MrlRoomClient::kLeaved, first.State());
  EXPECT_EQ(MrlRoomClient::kJoined, second.State());
}

TEST_F(MrlRoomClientSyncTest, EveryNotificationReachesModelAndObserver) {
  std::vector<std::string> log;  // outlives the peer, whose room closes the streams
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  a.events.Clear();
  // A stream before its user: the user becomes known first, once.
  Push("alice", "publishStream",
       Parse(R"({"roomId":"room-app1","userId":"ghost","streamId":"g1","info":"i","params":{"audio":true}})"));
  Push("alice", "joinUser", Parse(R"({"roomId":"room-app1","userId":"ghost","streams":[],"info":{"n":1}})"));
  Push("alice", "joinUser", Parse(R"({"roomId":"room-app1","userId":"alice"})"));
  Push("alice", "tokenExpire", Json::Value(Json::objectValue));  // after all of them
  ASSERT_TRUE(a.events.WaitFor("token_expire"));
  rtc::scoped_refptr<FakeMrlStream> g1 = FakeMrlStream::Create("g1", 0, &log);
  a.Do([&] {
    auto ghost = a.client->GetUser("ghost");
    ASSERT_TRUE(ghost);
    EXPECT_EQ(R"({"n":1})", ghost->info);  // the join's record wins
    EXPECT_NE(nullptr, ghost->GetStreamInfo("g1"));
    ghost->AddStream(g1);
    EXPECT_EQ(2, a.client->room_info()->total);
  });

  struct Case {
    const char* method;
    const char* params;
    const char* want;  // "" for no observer call
  } const cases[] = {
      {"streamUpdate", R"({"userId":"ghost","streamId":"g1","params":{"audio":false}})", ""},
      {"streamUpdate", R"({"userId":"ghost","streamId":"nope","params":{"audio":true}})", ""},
      {"unpublishStream", R"({"roomId":"room-app1","userId":"ghost","streams":["g1","g2"]})",
       "unpublished room-app1 ghost g1,g2"},
      {"unpublishStream", R"({"roomId":"room-app1","userId":"alice","streams":["a1"]})", ""},
      {"sendMessage", R"({"roomId":"room-app1","userId":"ghost","msg":"m","to":"alice","seq":7})",
       "message room-app1 ghost [alice] m 7"},
      {"customMessage", R"({"roomId":"room-app1","userId":"ghost","msg":"c"})",
       "custom room-app1 ghost [] c"},
      {"roomError", R"({"code":5,"why":"x"})", R"(room_error {"code":5,"why":"x"})"},
      {"streamDisconnected", R"({"userId":"ghost","streamId":"g1"})", "stream_disconnected ghost g1"},
      {"tokenWillExpire", R"({"seconds":30})", "token_will_expire 30"},
      {"tokenExpire", R"({})", "token_expire"},
      {"sessionClosed", R"({})", "session_closed"},
      {"rebuildMediaRelation", R"({"roomId":"room-app1","userId":"alice"})",
       "rebuild room-app1 alice"},
      {"rebuildMediaRelation", R"({"roomId":"other","userId":"alice"})", ""},
      {"userRejoined", R"({"userId":"bob","info":{}})", ""},
      {"evicted", R"({"roomId":"room-app1","userId":"nobody"})", "evicted room-app1 0 -"},
      {"leaveUser", R"({"roomId":"room-app1","userId":"alice"})", ""},
      {"leaveUser", R"({"roomId":"room-app1","userId":"ghost"})", "peer_left room-app1 ghost"},
  };
  std::vector<std::string> want = {"user_joined room-app1 ghost", "published room-app1 ghost g1",
                                   "token_expire"};
  for (const Case& c : cases) {
    Push("alice", c.method, Parse(c.params));
    if (*c.want) want.push_back(c.want);
  }
  ASSERT_TRUE(a.events.WaitFor("peer_left"));
  a.Do([] {});
  EXPECT_EQ(want, a.events.Events());
  ASSERT_EQ(1u, g1->updates.size());
  EXPECT_EQ(std::optional<bool>(false), g1->updates[0].source_has_audio);
  EXPECT_FALSE(g1->updates[0].source_has_video.has_value());
  a.Do([&] {
    EXPECT_EQ(nullptr, a.client->GetUser("ghost").get());
    EXPECT_EQ(1, a.client->room_info()->total);
    EXPECT_EQ(MrlRoomClient::kJoined, a.client->state());
  });
}

}  // namespace
}  // namespace zelk
