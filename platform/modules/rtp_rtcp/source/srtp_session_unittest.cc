#include "modules/rtp_rtcp/source/srtp_session.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

// A fixed stand-in for the DTLS exporter output, sized for `suite`.
Bytes ExporterOutput(SrtpCryptoSuite suite) {
  Bytes material(2 * SrtpKeyAndSaltLength(suite));
  for (size_t i = 0; i < material.size(); ++i)
    material[i] = static_cast<uint8_t>(i * 7 + 3);
  return material;
}

Bytes RtpPacketBytes(uint16_t seq, size_t payload_size = 160) {
  RtpPacketToSend packet;
  packet.SetPayloadType(111);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(seq * 960u);
  packet.SetSsrc(0x01020304);
  uint8_t* payload = packet.AllocatePayload(payload_size);
  for (size_t i = 0; i < payload_size; ++i)
    payload[i] = static_cast<uint8_t>(i);
  return packet.buffer();
}

Bytes RtcpPacketBytes() {
  rtcp::ReceiverReport rr;
  rr.SetSenderSsrc(0x01020304);
  rtcp::ReportBlock block;
  block.SetMediaSsrc(0x05060708);
  rr.AddReportBlock(block);
  return rr.Build();
}

// Two sessions keyed from one exporter output, as the DTLS client and
// server would key them.
struct Pair {
  SrtpSession client;
  SrtpSession server;
};

void Key(SrtpCryptoSuite suite, Pair* pair) {
  Bytes material = ExporterOutput(suite);
  Bytes client_send, client_receive, server_send, server_receive;
  ASSERT_TRUE(SplitDtlsSrtpKeyMaterial(suite, material.data(), material.size(), true,
                                       &client_send, &client_receive));
  ASSERT_TRUE(SplitDtlsSrtpKeyMaterial(suite, material.data(), material.size(), false,
                                       &server_send, &server_receive));
  EXPECT_EQ(client_send, server_receive);
  EXPECT_EQ(client_receive, server_send);
  ASSERT_TRUE(pair->client.SetSend(suite, client_send));
  ASSERT_TRUE(pair->client.SetReceive(suite, client_receive));
  ASSERT_TRUE(pair->server.SetSend(suite, server_send));
  ASSERT_TRUE(pair->server.SetReceive(suite, server_receive));
}

struct SuiteCase {
  SrtpCryptoSuite suite;
  size_t rtp_overhead;
  size_t rtcp_overhead;
};

class SrtpSessionSuiteTest : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(SrtpSessionSuiteTest, RoundTripsRtpAndRtcpBothWays) {
  const SuiteCase c = GetParam();
  Pair pair;
  Key(c.suite, &pair);
  ASSERT_TRUE(pair.client.IsActive());
  for (uint16_t seq : {uint16_t{65534}, uint16_t{65535}, uint16_t{0}, uint16_t{1}}) {
    const Bytes plain = RtpPacketBytes(seq);
    Bytes packet = plain;
    ASSERT_TRUE(pair.client.ProtectRtp(&packet));
    EXPECT_EQ(packet.size(), plain.size() + c.rtp_overhead);
    EXPECT_NE(Bytes(packet.begin() + 12, packet.begin() + plain.size()),
              Bytes(plain.begin() + 12, plain.end()));
    ASSERT_TRUE(pair.server.UnprotectRtp(&packet)) << seq;
    EXPECT_EQ(packet, plain);
  }
  const Bytes plain_rtcp = RtcpPacketBytes();
  Bytes rtcp = plain_rtcp;
  ASSERT_TRUE(pair.server.ProtectRtcp(&rtcp));
  EXPECT_EQ(rtcp.size(), plain_rtcp.size() + c.rtcp_overhead);
  ASSERT_TRUE(pair.client.UnprotectRtcp(&rtcp));
  EXPECT_EQ(rtcp, plain_rtcp);
  EXPECT_EQ(pair.client.receive_stats().dropped(), 0u);
  EXPECT_EQ(pair.server.receive_stats().dropped(), 0u);
}

TEST_P(SrtpSessionSuiteTest, DropsAndCountsTamperedPackets) {
  const SuiteCase c = GetParam();
  Pair pair;
  Key(c.suite, &pair);
  Bytes first = RtpPacketBytes(10);
  Bytes second = RtpPacketBytes(11);
  ASSERT_TRUE(pair.client.ProtectRtp(&first));
  ASSERT_TRUE(pair.client.ProtectRtp(&second));
  Bytes tampered = first;
  tampered[20] ^= 0x01;
  EXPECT_FALSE(pair.server.UnprotectRtp(&tampered));
  Bytes bad_tag = first;
  bad_tag.back() ^= 0x80;
  EXPECT_FALSE(pair.server.UnprotectRtp(&bad_tag));
  EXPECT_EQ(pair.server.receive_stats().auth_failures, 2u);
  // The genuine packets still pass after the forgeries.
  EXPECT_TRUE(pair.server.UnprotectRtp(&first));
  EXPECT_TRUE(pair.server.UnprotectRtp(&second));

  Bytes rtcp = RtcpPacketBytes();
  ASSERT_TRUE(pair.client.ProtectRtcp(&rtcp));
  rtcp[9] ^= 0x10;
  EXPECT_FALSE(pair.server.UnprotectRtcp(&rtcp));
  EXPECT_EQ(pair.server.receive_stats().auth_failures, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Suites, SrtpSessionSuiteTest,
    ::testing::Values(SuiteCase{SrtpCryptoSuite::kAesCm128HmacSha1_80, 10, 14},
                      SuiteCase{SrtpCryptoSuite::kAesCm128HmacSha1_32, 4, 14},
                      SuiteCase{SrtpCryptoSuite::kAeadAes128Gcm, 16, 20}),
    [](const ::testing::TestParamInfo<SuiteCase>& info) {
      std::string name = SrtpCryptoSuiteName(info.param.suite);
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name;
    });

// RFC 3711's AES-CM key with the reference packet libsrtp's own driver
// checks: the protected bytes are fixed.
TEST(SrtpSessionTest, MatchesKnownCiphertext) {
  const Bytes key = {0xe1, 0xf9, 0x7a, 0x0d, 0x3e, 0x01, 0x8b, 0xe0, 0xd6, 0x4f,
                     0xa3, 0x2c, 0x06, 0xde, 0x41, 0x39, 0x0e, 0xc6, 0x75, 0xad,
                     0x49, 0x8a, 0xfe, 0xeb, 0xb6, 0x96, 0x0b, 0x3a, 0xab, 0xe6};
  Bytes packet = {0x80, 0x0f, 0x12, 0x34, 0xde, 0xca, 0xfb, 0xad, 0xca, 0xfe,
                  0xba, 0xbe, 0xab, 0xab, 0xab, 0xab, 0xab, 0xab, 0xab, 0xab,
                  0xab, 0xab, 0xab, 0xab, 0xab, 0xab, 0xab, 0xab};
  const Bytes expected = {0x80, 0x0f, 0x12, 0x34, 0xde, 0xca, 0xfb, 0xad, 0xca, 0xfe,
                          0xba, 0xbe, 0x4e, 0x55, 0xdc, 0x4c, 0xe7, 0x99, 0x78, 0xd8,
                          0x8c, 0xa4, 0xd2, 0x15, 0x94, 0x9d, 0x24, 0x02, 0xb7, 0x8d,
                          0x6a, 0xcc, 0x99, 0xea, 0x17, 0x9b, 0x8d, 0xbb};
  SrtpSession sender;
  ASSERT_TRUE(sender.SetSend(SrtpCryptoSuite::kAesCm128HmacSha1_80, key));
  ASSERT_TRUE(sender.ProtectRtp(&packet));
  EXPECT_EQ(packet, expected);
  SrtpSession receiver;
  ASSERT_TRUE(receiver.SetReceive(SrtpCryptoSuite::kAesCm128HmacSha1_80, key));
  ASSERT_TRUE(receiver.UnprotectRtp(&packet));
  EXPECT_EQ(packet.size(), 28u);
}

TEST(SrtpSessionTest, RefusesReplays) {
  Pair pair;
  Key(SrtpCryptoSuite::kAesCm128HmacSha1_80, &pair);
  Bytes packet = RtpPacketBytes(100);
  ASSERT_TRUE(pair.client.ProtectRtp(&packet));
  Bytes copy = packet;
  ASSERT_TRUE(pair.server.UnprotectRtp(&packet));
  EXPECT_FALSE(pair.server.UnprotectRtp(&copy));
  EXPECT_EQ(pair.server.receive_stats().replays, 1u);
}

TEST(SrtpSessionTest, AllowsResendingUnderTheSameSequenceNumber) {
  // Audio is resent without RTX: the same packet is protected twice.
  Pair pair;
  Key(SrtpCryptoSuite::kAesCm128HmacSha1_80, &pair);
  Bytes first = RtpPacketBytes(7);
  Bytes again = first;
  ASSERT_TRUE(pair.client.ProtectRtp(&first));
  ASSERT_TRUE(pair.client.ProtectRtp(&again));
  EXPECT_EQ(first, again);
}

TEST(SrtpSessionTest, WrongKeyIsAnAuthenticationFailure) {
  Pair pair;
  Key(SrtpCryptoSuite::kAesCm128HmacSha1_80, &pair);
  Bytes packet = RtpPacketBytes(1);
  ASSERT_TRUE(pair.client.ProtectRtp(&packet));
  // The client's own receive key is the server's send key, not the client's.
  EXPECT_FALSE(pair.client.UnprotectRtp(&packet));
  EXPECT_EQ(pair.client.receive_stats().auth_failures, 1u);
}

TEST(SrtpSessionTest, BadInputIsRefusedWithoutCrashing) {
  Pair pair;
  Key(SrtpCryptoSuite::kAeadAes128Gcm, &pair);
  Bytes tiny = {0x80, 0x00, 0x00};
  EXPECT_FALSE(pair.server.UnprotectRtp(&tiny));
  EXPECT_FALSE(pair.server.UnprotectRtcp(&tiny));
  EXPECT_EQ(pair.server.receive_stats().too_short, 2u);
  Bytes header_only(12, 0);
  header_only[0] = 0x80;
  EXPECT_FALSE(pair.server.UnprotectRtp(&header_only));
  EXPECT_EQ(tiny.size(), 3u);

  // No room for the tag: refused, bytes left alone.
  Bytes plain = RtpPacketBytes(3);
  Bytes buffer = plain;
  size_t out = 0;
  EXPECT_FALSE(pair.client.ProtectRtp(buffer.data(), buffer.size(), buffer.size(), &out));
  EXPECT_EQ(buffer, plain);
  EXPECT_EQ(pair.client.protect_failures(), 1u);
}

// Counts the warnings about failed unprotects.
class UnprotectWarningCounter : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string& message) override {
    if (message.find("Failed to unprotect SRTP packet, err=") != std::string::npos)
      ++count;
  }
  int count = 0;
};

TEST(SrtpSessionTest, FloodOfForgeriesLogsEveryHundredth) {
  Pair pair;
  Key(SrtpCryptoSuite::kAesCm128HmacSha1_80, &pair);
  UnprotectWarningCounter counter;
  rtc::LogMessage::AddLogToStream(&counter, rtc::LS_WARNING);
  for (uint16_t seq = 0; seq < 250; ++seq) {
    Bytes forged = RtpPacketBytes(seq);
    forged.resize(forged.size() + 10, 0xEE);  // a made-up tag
    EXPECT_FALSE(pair.server.UnprotectRtp(&forged));
  }
  rtc::LogMessage::RemoveLogToStream(&counter);
  EXPECT_EQ(pair.server.receive_stats().auth_failures, 250u);
  EXPECT_EQ(counter.count, 3);  // at 0, 100 and 200 earlier failures
}

TEST(SrtpSessionTest, NeedsKeysOfTheRightLength) {
  SrtpSession session;
  Bytes short_key(29, 1);
  EXPECT_FALSE(session.SetSend(SrtpCryptoSuite::kAesCm128HmacSha1_80, short_key));
  EXPECT_FALSE(session.SetReceive(SrtpCryptoSuite::kAeadAes128Gcm, short_key));
  EXPECT_FALSE(session.IsActive());
  Bytes packet = RtpPacketBytes(1);
  EXPECT_FALSE(session.ProtectRtp(&packet));
  EXPECT_FALSE(session.UnprotectRtp(&packet));
}

// Every call keys its sessions after the last call's are gone. Loading the
// library's crypto back end again each time took milliseconds on the
// network thread, between a call's handshake and its first packet; keying
// itself takes microseconds. The fastest of a few rounds tells them apart
// on a busy machine.
TEST(SrtpSessionTest, KeyingWhileNoOtherSessionLivesIsCheap) {
  ASSERT_TRUE(SrtpSession::InitLibrary());
  const SrtpCryptoSuite suite = SrtpCryptoSuite::kAesCm128HmacSha1_80;
  Bytes material = ExporterOutput(suite);
  Bytes send_key, receive_key;
  ASSERT_TRUE(SplitDtlsSrtpKeyMaterial(suite, material.data(), material.size(), true,
                                       &send_key, &receive_key));
  auto fastest = std::chrono::steady_clock::duration::max();
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    {
      SrtpSession session;
      ASSERT_TRUE(session.SetSend(suite, send_key));
      ASSERT_TRUE(session.SetReceive(suite, receive_key));
    }
    fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
  }
  EXPECT_LT(std::chrono::duration_cast<std::chrono::microseconds>(fastest).count(), 1000)
      << "microseconds for the fastest keying";
}

TEST(SrtpKeyMaterialTest, SplitsClientAndServerHalves) {
  // 16-byte keys and 12-byte salts: client key, server key, client salt,
  // server salt.
  Bytes material(56);
  for (size_t i = 0; i < material.size(); ++i)
    material[i] = static_cast<uint8_t>(i);
  Bytes send, receive;
  ASSERT_TRUE(SplitDtlsSrtpKeyMaterial(SrtpCryptoSuite::kAeadAes128Gcm, material.data(),
                                       material.size(), false, &send, &receive));
  Bytes server(material.begin() + 16, material.begin() + 32);
  server.insert(server.end(), material.begin() + 44, material.end());
  Bytes client(material.begin(), material.begin() + 16);
  client.insert(client.end(), material.begin() + 32, material.begin() + 44);
  EXPECT_EQ(send, server);
  EXPECT_EQ(receive, client);
  EXPECT_FALSE(SplitDtlsSrtpKeyMaterial(SrtpCryptoSuite::kAeadAes128Gcm, material.data(), 60,
                                        true, &send, &receive));
}

TEST(SrtpKeyMaterialTest, NamesAndIds) {
  EXPECT_EQ(SrtpCryptoSuiteFromName("SRTP_AES128_CM_SHA1_32"),
            SrtpCryptoSuite::kAesCm128HmacSha1_32);
  EXPECT_EQ(SrtpCryptoSuiteFromId(7), SrtpCryptoSuite::kAeadAes128Gcm);
  EXPECT_FALSE(SrtpCryptoSuiteFromName("SRTP_NULL").has_value());
  EXPECT_FALSE(SrtpCryptoSuiteFromId(3).has_value());
  EXPECT_EQ(SrtpKeyAndSaltLength(SrtpCryptoSuite::kAesCm128HmacSha1_80), 30u);
}

}  // namespace
}  // namespace webrtc
