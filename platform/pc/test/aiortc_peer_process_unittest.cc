#include "pc/test/aiortc_peer_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/peer_connection_test_util.h"

namespace webrtc {
namespace test {
namespace {

// A peer that ends without a word fails the exchange at once, saying so, rather than
// after the whole wait.
TEST(AiortcPeerProcessTest, PeerThatEndsFailsTheExchange) {
  auto factory = CreateModularPeerConnectionFactory(PeerConnectionFactoryDependencies());
  RecordingObserver observer;
  auto pc = AiortcPeerProcess::CreateLoopbackPeerConnection(factory.get(), &observer);
  ASSERT_TRUE(pc);
  ASSERT_TRUE(pc->CreateDataChannel("d", nullptr));
  struct Case {
    const char* name;
    bool we_offer;
    // Either its stdin is already gone when we write, or its silence is seen.
    std::vector<std::string> wants;
  };
  const Case cases[] = {
      {"we offer", true, {"no answer from the peer, which has ended", "the peer took no offer"}},
      {"they offer", false, {"no offer from the peer, which has ended"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AiortcPeerProcess peer;
    // python3 starts, finds no such script and ends.
    ASSERT_TRUE(peer.Start("platform/pc/test/no_such_peer.py"));
    ::testing::AssertionResult result =
        c.we_offer ? peer.OfferAndAcceptAnswer(pc.get()) : peer.AcceptOfferAndAnswer(pc.get());
    EXPECT_FALSE(result);
    const std::string message = result.message();
    bool explained = false;
    for (const std::string& want : c.wants)
      explained = explained || message.find(want) != std::string::npos;
    EXPECT_TRUE(explained) << message;
  }
  pc->Close();
}

}  // namespace
}  // namespace test
}  // namespace webrtc
