// A binary of its own: what the first factory of a process does to
// libsrtp2 is seen only in a process where nothing else touched it.
#include <srtp2/srtp.h>

#include <gtest/gtest.h>

#include "pc/peer_connection_factory.h"

namespace webrtc {
namespace {

TEST(PeerConnectionFactorySrtpTest, MakingTheFactoryInitialisesLibsrtp) {
  // With no threads given, the factory starts its own; no connection exists.
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory =
      CreateModularPeerConnectionFactory(PeerConnectionFactoryDependencies());
  ASSERT_TRUE(factory);
  // The system's libsrtp2 refuses a second initialisation: ours came first,
  // before any handshake could ask for it on the network thread.
  EXPECT_NE(srtp_err_status_ok, srtp_init());
}

}  // namespace
}  // namespace webrtc
