// The room client: joining, requests and their refusal, leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/zcore_control/test/room_client_test_base.h"

namespace zelk {
namespace {

using test::kRoom;
using test::Peer;

class MrlRoomClientTest : public test::RoomClientTestBase {};

// Checks both ends of the table: 10 still has a name, while 11 and -1 fall just outside on either
// side. Type 11 is in use all the same, since the refusal of a room message further down carries
// it.
TEST(RequestTypeNameTest, Table) {
  EXPECT_STREQ("publish", RequestTypeName(0));
  EXPECT_STREQ("syncRoom", RequestTypeName(7));
  EXPECT_STREQ("onIceTimeOut", RequestTypeName(10));
  EXPECT_STREQ("unknown", RequestTypeName(11));
  EXPECT_STREQ("unknown", RequestTypeName(-1));
}

// The order of the steps matters: alice publishes before bob joins, so his join has to deliver
// both her and her stream. She in turn has to learn of his join, his message and his leave through
// events.
TEST_F(MrlRoomClientTest, JoinWithUsersAndStreams) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  EXPECT_EQ("connected " + Url("n1") + " n1", a.events.Find("connected"));
  EXPECT_EQ("enter call session 1", a.events.Find("enter"));
  // The list names the others in the room and is empty for the first member, while the total
  // counts the joiner too.
  EXPECT_EQ("join_cb [] total=1", a.events.Find("join_cb"));
  EXPECT_EQ(MrlRoomClient::kJoined, a.State());
  std::string local_info;
  // Client state is read inside Do. The local is checked right after it, so Do has to have run the
  // lambda by the time it returns.
  a.Do([&] { local_info = a.client->GetLocalUser()->info; });
  EXPECT_EQ(R"({"avatar":"x","device":"test-device"})", local_info);
  // What went out: create true, sync false, and the join switches.
  Json::Value join = Ctl("ws/messages", Body({{"server", "n1"}, {"method", "joinRoom"}}))["messages"][0];
  EXPECT_TRUE(join["json"]["params"]["info"]["create"].asBool());
  EXPECT_FALSE(join["json"]["params"]["info"]["sync"].asBool());

  Json::Value options;
  options["audio"] = true;
  options["video"] = true;
  a.Do([&] {
    a.client->PublishStream(kRoom, "alice", "alice-cam", options,
                            [&a](rtc::scoped_refptr<MrlStreamInterface> stream,
                                 const std::string& answer, const Json::Value& result) {
                              // The callback gets no stream object here, only the answer.
                              // std::to_string turns the bool of isMember into "1" or "0", which
                              // is the last field of the expected text.
                              a.events.Add(std::string("publish_cb ") + (stream ? "stream" : "none") +
                                           " " + (answer.empty() ? "-" : "sdp") + " " +
                                           std::to_string(result.isMember("sendTs")));
                            });
  });
  ASSERT_TRUE(a.events.WaitFor("publish_cb"));
  EXPECT_EQ("publish_cb none sdp 1", a.events.Find("publish_cb"));

  Peer b("bob");
  ASSERT_TRUE(b.Enter(Nodes("n2")));  // another node, the same room
  // Bob isn't in his own list but is in the total: one name, total 2.
  EXPECT_EQ("join_cb [alice] total=2", b.events.Find("join_cb"));
  EXPECT_EQ("user_joined room-app1 alice", b.events.Find("user_joined"));
  std::string stream_info;
  b.Do([&] {
    auto alice = b.client->GetUser("alice");
    // An ASSERT inside the lambda leaves only the lambda, not the test. stream_info then stays
    // empty and the check after Do fails as well.
    ASSERT_TRUE(alice);
    ASSERT_NE(nullptr, alice->GetStreamInfo("alice-cam"));
    stream_info = JsonValueToString(alice->GetStreamInfo("alice-cam")->params);
  });
  EXPECT_NE(std::string::npos, stream_info.find("\"video\":true"));

  // Alice hears of bob separately from his own join callback, so the test waits for her event
  // before it reads her total.
  ASSERT_TRUE(a.events.WaitFor("user_joined"));
  EXPECT_EQ("user_joined room-app1 bob", a.events.Find("user_joined"));
  int total = 0;
  a.Do([&] { total = a.client->room_info()->total; });
  EXPECT_EQ(2, total);

  // A message between them, and bob's leave as alice sees it.
  b.Do([&] { b.client->SendRoomMessage(kRoom, "bob", "", "hello"); });
  ASSERT_TRUE(a.events.WaitFor("message"));
  // Position 0 makes this a prefix check, so text after "hello" in the event is left open.
  EXPECT_EQ(0u, a.events.Find("message").find("message room-app1 bob [] hello"));
  bool sent = false;
  b.Do([&] { sent = b.client->LeaveRoom(kRoom, "bob"); });
  EXPECT_TRUE(sent);
  ASSERT_TRUE(b.events.WaitFor("leave"));
  // "leave -1" is what a leave without a server answer gives, as the timeout test shows. An
  // answered one must carry another code.
  EXPECT_NE("leave -1", b.events.Find("leave"));
  ASSERT_TRUE(a.events.WaitFor("peer_left"));
  EXPECT_EQ("peer_left room-app1 bob", a.events.Find("peer_left"));
  a.Do([&] { total = a.client->room_info()->total; });
  EXPECT_EQ(1, total);
}

// Alice is connected but has not joined, and each of the six requests must be stopped in the
// client. The null callbacks also check that a refusal copes with having nobody to call.
TEST_F(MrlRoomClientTest, RequestsAreRefusedBeforeTheJoin) {
  Peer a("alice");
  a.Connect(Nodes());
  ASSERT_TRUE(a.events.WaitFor("connected"));
  std::string control;
  a.Do([&] {
    a.client->PublishStream(kRoom, "alice", "s1", Json::Value(), nullptr);
    a.client->SubScribeStream(kRoom, "alice", "s2", "bob", Json::Value(), nullptr);
    a.client->QueryUser(kRoom, "alice", {"bob"}, nullptr);
    // The lambda captures control by reference, which works because the refusal calls it before
    // ControlStream returns.
    a.client->ControlStream(kRoom, "alice", "s1", true, std::nullopt, std::nullopt,
                            [&](const Json::Value& v, int code) {
                              control = std::to_string(code) + " " + JsonValueToString(v);
                            });
    a.client->UnPublishStream(kRoom, "alice", "s1");
    a.client->SendRoomMessage(kRoom, "alice", "", "x");
  });
  // The control callback ran at once, inside the call.
  EXPECT_EQ(R"(1281 {"code":1281,"message":"control stream failed for don't joined"})", control);
  // Comparing the whole list also proves what is absent. Six requests give four errors: the
  // control request reports through its callback alone, and the unpublish is refused without an
  // event.
  EXPECT_EQ((std::vector<std::string>{
                "connected " + Url("n1") + " n1",
                "request_error 1281 room don't joined 0 alice s1",
                "request_error 1281 room don't joined 1 bob s2",
                "request_error 1281 room don't joined 5 kUnknownUserId kUnknownStreamId",
                // The room message the sender was told went out.
                "request_error 1281 room don't joined 11 alice kUnknownStreamId"}),
            a.events.Events());
  for (const char* m : {"publishStream", "subscribeStream", "queryUser", "controlStream",
                        "unpublishStream", "sendMessage"}) {
    EXPECT_EQ(0, Sent(m)) << m;
  }
  // Leaving while only connected needs no request.
  bool sent = true;
  // The result tells whether a request went out, not whether the leave worked: it is false here,
  // yet the client ends in kLeaved.
  a.Do([&] { sent = a.client->LeaveRoom(kRoom, "alice"); });
  EXPECT_FALSE(sent);
  EXPECT_EQ("leave -1", a.events.Find("leave"));
  EXPECT_EQ(MrlRoomClient::kLeaved, a.State());
  // A second leave must be a no-op, so the count of leave events stays at 1.
  a.Do([&] { sent = a.client->LeaveRoom(kRoom, "alice"); });
  EXPECT_FALSE(sent);
  EXPECT_EQ(1, a.events.Count("leave"));
  EXPECT_EQ(0, Sent("leaveRoom"));
}

TEST_F(MrlRoomClientTest, ConnectFailureEndsTheRoom) {
  // The refusal is set up before Connect so that it meets the first handshake.
  Ctl("ws/handshake", Body({{"server", "n1"}, {"mode", "refuse"}, {"times", 1}}));
  Peer a("alice");
  a.Connect(Nodes());
  ASSERT_TRUE(a.events.WaitFor("connect_failed"));
  EXPECT_EQ("connect_failed 256 all mpc connect failed", a.events.Find("connect_failed"));
  EXPECT_EQ(MrlRoomClient::kLeaved, a.State());
  // The room ended before any join, so there is no local user to return.
  a.Do([&] { EXPECT_EQ(nullptr, a.client->GetLocalUser().get()); });
}

TEST_F(MrlRoomClientTest, JoinErrorEndsTheRoom) {
  // The rule has to be in place before Join sends its request. Code and message of the server's
  // error come out unchanged in the request_error event, with 2 as the request type.
  Ctl("ws/rule", Body({{"server", "n1"}, {"method", "joinRoom"}, {"times", 1},
                       {"error", Parse(R"({"code":771,"message":"full"})")}}));
  Peer a("alice");
  a.Connect(Nodes());
  ASSERT_TRUE(a.events.WaitFor("connected"));
  // Connect and Join are called separately because this join is meant to fail, whereas the other
  // tests assert that Enter succeeds.
  a.Join();
  ASSERT_TRUE(a.events.WaitFor("request_error"));
  EXPECT_EQ("request_error 771 full 2 kUnknownUserId kUnknownStreamId", a.events.Find("request_error"));
  EXPECT_EQ(MrlRoomClient::kLeaved, a.State());
  EXPECT_EQ(0, a.events.Count("join_cb"));
}

// 250 ids make three requests of 100, 100 and 50. The second starts at u100, so no id is lost or
// repeated where the first one ends.
TEST_F(MrlRoomClientTest, QueryIsSentInChunksOf100) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  std::vector<std::string> ids;
  for (int i = 0; i < 250; ++i) ids.push_back("u" + std::to_string(i));
  a.Do([&] {
    a.client->QueryUser(kRoom, "alice", ids,
                        [&a](const std::string&, const std::vector<std::string>& asked,
                             const MrlUserList& users) {
                          a.events.Add("query_cb " + std::to_string(asked.size()) + " " +
                                       std::to_string(users.size()));
                        });
  });
  // Waits for the third callback, as each chunk is answered on its own. Only the number of
  // callbacks is checked, not the counts they report.
  ASSERT_TRUE(a.events.WaitFor("query_cb", 3));
  Json::Value sent = Ctl("ws/messages", Body({{"server", "n1"}, {"method", "queryUser"}}))["messages"];
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(100u, sent[0]["json"]["params"]["queryId"].size());
  EXPECT_EQ("u0", sent[0]["json"]["params"]["queryId"][0].asString());
  EXPECT_EQ(100u, sent[1]["json"]["params"]["queryId"].size());
  EXPECT_EQ("u100", sent[1]["json"]["params"]["queryId"][0].asString());
  EXPECT_EQ(50u, sent[2]["json"]["params"]["queryId"].size());
  EXPECT_EQ(3, a.events.Count("query_cb"));
}

TEST_F(MrlRoomClientTest, ControlStreamReachesTheOtherMembersStream) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  Json::Value options;
  options["audio"] = true;
  options["video"] = true;
  a.Do([&] { a.client->PublishStream(kRoom, "alice", "alice-cam", options, nullptr); });
  Peer b("bob");
  ASSERT_TRUE(b.Enter(Nodes()));
  rtc::scoped_refptr<FakeMrlStream> seen = FakeMrlStream::Create("alice-cam", 0, nullptr);
  // Bob's user object for alice gets a fake stream with the id she published, so the test can see
  // which updates are routed to it.
  b.Do([&] { b.client->GetUser("alice")->AddStream(seen); });

  a.Do([&] {
    // Only one of the three optional switches is set, so the request may carry only that one.
    a.client->ControlStream(kRoom, "alice", "alice-cam", std::nullopt, false, std::nullopt,
                            [&a](const Json::Value& v, int code) {
                              a.events.Add("control_cb " + std::to_string(code) + " " +
                                           std::to_string(v.isMember("sendTs")));
                            });
  });
  ASSERT_TRUE(a.events.WaitFor("control_cb"));
  EXPECT_EQ("control_cb 0 1", a.events.Find("control_cb"));
  Json::Value sent = Ctl("ws/messages", Body({{"server", "n1"}, {"method", "controlStream"}}))["messages"];
  ASSERT_EQ(1u, sent.size());
  // The whole options object is compared: a switch left at nullopt must be missing, not sent as
  // false.
  EXPECT_EQ(R"({"video_enable":false})", JsonValueToString(sent[0]["json"]["params"]["options"]));
  // Bob's copy of the stream learns of it through "streamUpdate".
  ASSERT_TRUE(b.WaitUntil([&] { return !seen->updates.empty(); }));
  b.Do([&] {
    ASSERT_EQ(1u, seen->updates.size());
    // Comparing with an optional that holds false tells "switched off" from "not mentioned". The
    // audio switch must be the latter.
    EXPECT_EQ(std::optional<bool>(false), seen->updates[0].source_video_enable);
    EXPECT_FALSE(seen->updates[0].source_audio_enable.has_value());
  });
}

TEST_F(MrlRoomClientTest, LeaveWithoutAnswerEndsAfterItsTimeout) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  Ctl("ws/rule", Body({{"server", "n1"}, {"method", "leaveRoom"}, {"no_answer", true}}));
  bool sent = false;
  a.Do([&] { sent = a.client->LeaveRoom(kRoom, "alice"); });
  ASSERT_TRUE(sent);
  // The clock may move only once the server has the request. Otherwise the timeout might not have
  // been running yet.
  ASSERT_TRUE(Ctl("ws/wait", Body({{"server", "n1"}, {"method", "leaveRoom"}}))["reached"].asBool());
  // The server stays silent and the clock hasn't been advanced, so the leave must still be open.
  EXPECT_EQ(0, a.events.Count("leave"));
  // Moving on by 2000 ms has to be enough for the leave to end by itself, with the code -1.
  clock_.AdvanceTime(2000);
  ASSERT_TRUE(a.events.WaitFor("leave"));
  EXPECT_EQ("leave -1", a.events.Find("leave"));
  EXPECT_EQ(MrlRoomClient::kLeaved, a.State());
}

TEST_F(MrlRoomClientTest, LeavingRefusesLaterRequests) {
  Peer a("alice");
  ASSERT_TRUE(a.Enter(Nodes()));
  bool sent = false;
  a.Do([&] { sent = a.client->LeaveRoom(kRoom, "alice"); });
  ASSERT_TRUE(sent);
  ASSERT_TRUE(a.events.WaitFor("leave"));
  // The refused publish must add exactly one event to this count. The refusal runs inside the
  // call, so no wait is needed before counting again.
  const int before = static_cast<int>(a.events.Events().size());
  a.Do([&] { a.client->PublishStream(kRoom, "alice", "s", Json::Value(), nullptr); });
  EXPECT_EQ(before + 1, static_cast<int>(a.events.Events().size()));
  EXPECT_EQ(0, Sent("publishStream"));
  // A leave that was asked for must not be reported as a lost connection too.
  EXPECT_EQ(0, a.events.Count("lost"));
}

}  // namespace
}  // namespace zelk
