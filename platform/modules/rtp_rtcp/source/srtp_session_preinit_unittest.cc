// A binary of its own: libsrtp2 is initialised once per process, and here
// another user of the library does it before any session of ours exists.
#include <srtp2/srtp.h>

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/srtp_session.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

// The other user: another library of the process, initialised before main.
const srtp_err_status_t g_other_users_init = srtp_init();

TEST(SrtpSessionPreinitTest, KeysAndProtectsAfterAnotherUserInitialisedTheLibrary) {
  ASSERT_EQ(srtp_err_status_ok, g_other_users_init);
  const SrtpCryptoSuite suite = SrtpCryptoSuite::kAesCm128HmacSha1_80;
  Bytes material(2 * SrtpKeyAndSaltLength(suite));
  for (size_t i = 0; i < material.size(); ++i) material[i] = static_cast<uint8_t>(i * 5 + 1);
  Bytes client_send, client_receive, server_send, server_receive;
  ASSERT_TRUE(SplitDtlsSrtpKeyMaterial(suite, material.data(), material.size(), true,
                                       &client_send, &client_receive));
  ASSERT_TRUE(SplitDtlsSrtpKeyMaterial(suite, material.data(), material.size(), false,
                                       &server_send, &server_receive));
  SrtpSession client, server;
  ASSERT_TRUE(client.SetSend(suite, client_send));
  ASSERT_TRUE(client.SetReceive(suite, client_receive));
  ASSERT_TRUE(server.SetSend(suite, server_send));
  ASSERT_TRUE(server.SetReceive(suite, server_receive));
  // A minimal RTP packet: version 2, payload type 111, SSRC 0x01020304.
  const Bytes plain = {0x80, 0x6f, 0x00, 0x07, 0x00, 0x00, 0x03, 0xc0, 0x01,
                       0x02, 0x03, 0x04, 0xde, 0xad, 0xbe, 0xef};
  Bytes packet = plain;
  ASSERT_TRUE(client.ProtectRtp(&packet));
  EXPECT_NE(plain, packet);
  ASSERT_TRUE(server.UnprotectRtp(&packet));
  EXPECT_EQ(plain, packet);
  EXPECT_TRUE(SrtpSession::InitLibrary());
}

}  // namespace
}  // namespace webrtc
