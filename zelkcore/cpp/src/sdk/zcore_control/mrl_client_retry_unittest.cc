// Client timers on a fake clock. Stream recovery: the first retry at once,
// then one every 3000 ms, counted while the room is not joined, the count
// dropped when the stream connects again. Leaving a stalled node.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "rtc_base/fake_clock.h"
#include "sdk/zcore_control/mrl_client.h"
#include "sdk/zcore_control/mrl_room_client.h"
#include "sdk/zcore_control/test/client_test_base.h"
#include "sdk/zcore_webrtc/mrl_webrtc_peer.h"

namespace zelk {
namespace {

using test::ClientPeer;
using test::kClientRoom;

class MrlClientRetryTest : public test::ClientTestBase {
 protected:
  // The clock comes first: every thread of the process runs on it.
  static void SetUpTestSuite() {
    clock_ = new rtc::ScopedFakeClock();
    test::ClientTestBase::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    test::ClientTestBase::TearDownTestSuite();
    delete clock_;
    clock_ = nullptr;
  }
  static void Advance(int ms) { clock_->AdvanceTime(ms); }
  // Real time for what travels over sockets; the clock stays.
  static void Settle(int ms = 300) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  static int Published() { return static_cast<int>(Sent("publishStream").size()); }

  static inline rtc::ScopedFakeClock* clock_ = nullptr;
};

TEST_F(MrlClientRetryTest, RetryCadence) {
  ClientPeer a(env_, "alice");
  ASSERT_TRUE(a.Enter(Nodes("n1")));
  Json::Value refuse = Body({{"server", "n1"}, {"method", "publishStream"}});
  Json::Value error;
  ParseJson(R"({"code":500,"message":"busy"})", &error);
  refuse["error"] = error;
  Rule(refuse);

  std::string stream_id;
  a.Do([&] {
    a.client->MuteLocalAudio(false);
    stream_id = a.client->GetLocalStream(0)->GetStreamId();
  });
  auto attempts = [&] {
    int n = -1;
    a.Do([&] {
      const MrlIceReconnectedTimer* timer = a.client->ice_reconnect_timer();
      n = timer ? timer->attempts(stream_id) : -1;
    });
    return n;
  };
  // Refused: retried at once (the room is joined, so restarted), refused
  // again, and then nothing until 3000 ms have passed.
  ASSERT_EQ(2u, WaitSent("publishStream", 2).size());
  ASSERT_TRUE(a.WaitUntil([&] { return a.client->ice_reconnect_timer()->attempts(stream_id) == 2; }));
  Advance(2999);
  Settle();
  EXPECT_EQ(2, Published());
  Advance(1);
  ASSERT_EQ(3u, WaitSent("publishStream", 3).size());
  ASSERT_TRUE(a.WaitUntil([&] { return a.client->ice_reconnect_timer()->attempts(stream_id) == 3; }));
  EXPECT_FALSE(a.events.Find("error").size()) << "publish failures are not the engine's errors";

  // The room is not joined while its re-sync waits (the answer is held for
  // 5 s of real time): the retries are counted without sending anything.
  Ctl("ws/clear_rules", Body({{"server", "n1"}}));
  Rule(refuse);
  Rule(Body({{"server", "n1"}, {"method", "syncRoom"}, {"delay_ms", 5000}, {"times", 1}}));
  Ctl("room/push", Body({{"room", kClientRoom}, {"user", "alice"}, {"method", "sessionClosed"},
                         {"params", Json::Value(Json::objectValue)}}));
  WaitSent("syncRoom");
  ASSERT_TRUE(a.WaitUntil([&] { return !a.client->room_client()->IsJoined(); }));
  Advance(3000);
  EXPECT_EQ(4, attempts());
  Advance(3000);
  EXPECT_EQ(5, attempts());
  Settle();
  EXPECT_EQ(3, Published());

  // Answered: the stream is restarted at once with its count dropped.
  Ctl("ws/clear_rules", Body({{"server", "n1"}}));
  ASSERT_TRUE(a.events.WaitFor("sync", 1, 15000));
  ASSERT_EQ(4u, WaitSent("publishStream", 4).size());
  EXPECT_EQ(0, attempts());

  // A connection failure starts the count again, a connection ends it. The
  // real connection is up first, so that only the raised states count.
  ASSERT_TRUE(a.WaitUntil(
      [&] { return a.client->GetLocalStream(0)->state() == MrlStreamState::kConnected; }));
  Rule(refuse);
  a.Do([&] {
    a.client->GetLocalStream(0)->webrtc_peer()->SignalConnectionChanged(ConnectionState::kFailed,
                                                                        "");
  });
  ASSERT_EQ(5u, WaitSent("publishStream", 5).size()) << "retried at once";
  // Refused again: the next retry waits its 3000 ms.
  ASSERT_TRUE(a.WaitUntil([&] { return a.client->ice_reconnect_timer()->attempts(stream_id) == 2; }));
  a.Do([&] {
    a.client->GetLocalStream(0)->webrtc_peer()->SignalConnectionChanged(
        ConnectionState::kConnected, "127.0.0.1");
  });
  EXPECT_EQ(0, attempts());
  Advance(3000);
  Settle();
  EXPECT_EQ(5, Published()) << "a connected stream is not retried";
  ASSERT_FALSE(a.actions.Named("mediaChannelConnect").empty());
  EXPECT_EQ("127.0.0.1", a.actions.Named("mediaChannelConnect")[0]["options"]["msip"].asString());
  ASSERT_FALSE(a.actions.Named("mediaChannelDisconnect").empty());
  EXPECT_EQ(0, a.actions.Named("mediaChannelDisconnect")[0]["success"].asInt());
}

// A stalled node never answers "leaveRoom": the exit comes at the leave
// time-out, not at the signal client's later once-a-second sweep.
TEST_F(MrlClientRetryTest, ExitRoomStalledEndsAtTheLeaveTimeout) {
  ClientPeer a(env_, "alice");
  ASSERT_TRUE(a.Enter(Nodes("n1")));
  Ctl("room/stall", Body({{"node", "n1"}}));
  // ExitRoom's pause runs on the fake clock too: advanced past from here.
  std::thread exit([&] { a.Do([&] { a.client->ExitRoom(); }); });
  WaitSent("leaveRoom");
  Settle();
  Advance(MrlClient::kLeavePauseMs);
  exit.join();
  Advance(MrlRoomClient::kLeaveTimeoutMs - MrlClient::kLeavePauseMs - 1);
  Settle();
  EXPECT_EQ(0, a.events.Count("exit "));
  Advance(1);
  EXPECT_TRUE(a.events.WaitFor("exit room-app1@alice 0", 1, 1000));
  Advance(2000);
  Settle();
  EXPECT_EQ(1, a.events.Count("exit "));
  a.Do([&] { a.client->Destroy(); });
  Ctl("room/stall", Body({{"node", "n1"}, {"on", false}}));
}

}  // namespace
}  // namespace zelk
