// Two users in one room while the link goes: this binary lives in a network
// namespace of its own (its main enters it), where a cut of loopback takes
// signalling and media away together; the service stays scriptable.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sdk/zcore_control/mrl_client.h"
#include "sdk/zcore_control/test/client_test_base.h"
#include "sdk/zcore_control/test/room_party.h"
#include "support/link_loss.h"

namespace zelk {
namespace {

using test::RoomParty;

constexpr int kMediaWaitMs = 20000;

class MrlClientLinkLossTest : public test::ClientTestBase {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test::ClientTestBase::SetUp());
    std::string error;
    cut_ = test::LinkCut::Create(service().control_port(), &error);
    if (!cut_) GTEST_SKIP() << test::LinkCutSkipMessage(error);
  }
  void TearDown() override {
    cut_.reset();
    test::ClientTestBase::TearDown();
  }

  // Requests of `method` both nodes received so far.
  static int Count(const std::string& method) { return static_cast<int>(Sent(method).size()); }
  // Waits (bounded) until node `node` has received `count` requests of `method`.
  static bool Reached(const std::string& method, int count, const std::string& node,
                      int timeout_ms) {
    return Ctl("ws/wait", Body({{"server", node}, {"method", method}, {"count", count},
                                {"timeout_ms", timeout_ms}}))["reached"]
        .asBool();
  }

  // The link is away for `ms`, real time: that is what the connections see.
  void LoseLink(int ms) {
    ASSERT_TRUE(cut_->Drop()) << cut_->error();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ASSERT_TRUE(cut_->Restore()) << cut_->error();
  }

  std::unique_ptr<test::LinkCut> cut_;
};

// Shorter than ICE's failure (disconnected after 2.5 s, failed 5 s later):
// the connections outlive it, nothing is negotiated again.
TEST_F(MrlClientLinkLossTest, AFiveSecondLossResumesOnTheSameConnections) {
  RoomParty alice("alice"), bob("bob");
  ASSERT_TRUE(alice.Enter(Nodes("n1")));
  alice.PublishCamera();
  ASSERT_TRUE(bob.Enter(Nodes("n2")));
  test::CountingVideoSink* view = bob.View("alice");
  ASSERT_TRUE(bob.FramesFlow(view, 10, kMediaWaitMs));
  const int joins = Count("joinRoom");
  const int publishes = Count("publishStream");
  const int subscribes = Count("subscribeStream");

  ASSERT_NO_FATAL_FAILURE(LoseLink(5000));
  EXPECT_TRUE(bob.FramesFlow(view, 10, kMediaWaitMs)) << test::Join(bob.events.Events());
  EXPECT_EQ(joins, Count("joinRoom"));
  EXPECT_EQ(publishes, Count("publishStream"));
  EXPECT_EQ(subscribes, Count("subscribeStream"));
  EXPECT_EQ(0, alice.events.Count("exit ") + alice.events.Count("recover_failed"));
  EXPECT_EQ(0, bob.events.Count("exit ") + bob.events.Count("recover_failed"));
}

// Longer than ICE's failure: the streams fail, are restarted once the room
// is back, and the media comes back.
TEST_F(MrlClientLinkLossTest, ATwelveSecondLossRestartsTheStreams) {
  RoomParty alice("alice"), bob("bob");
  ASSERT_TRUE(alice.Enter(Nodes("n1")));
  alice.PublishCamera();
  ASSERT_TRUE(bob.Enter(Nodes("n2")));
  test::CountingVideoSink* view = bob.View("alice");
  ASSERT_TRUE(bob.FramesFlow(view, 10, kMediaWaitMs));
  const int publishes = Count("publishStream");
  const int subscribes = Count("subscribeStream");

  ASSERT_NO_FATAL_FAILURE(LoseLink(12000));
  // Alice's requests go to n1, Bob's to n2; the restarts go out once each
  // room is back, which may be after the first frames of the old connection.
  EXPECT_TRUE(Reached("publishStream", publishes + 1, "n1", 30000));
  EXPECT_TRUE(Reached("subscribeStream", subscribes + 1, "n2", 30000));
  EXPECT_TRUE(bob.FramesFlow(view, 10, 30000)) << test::Join(bob.events.Events());
  EXPECT_EQ(0, alice.events.Count("exit ") + alice.events.Count("recover_failed"));
  EXPECT_EQ(0, bob.events.Count("exit ") + bob.events.Count("recover_failed"));
}

}  // namespace
}  // namespace zelk
