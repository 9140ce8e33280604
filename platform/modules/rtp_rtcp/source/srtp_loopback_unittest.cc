// RTP and RTCP through SRTP between two UDP sockets on loopback: what one
// side builds and protects, the other receives, unprotects and parses;
// forged datagrams are dropped and counted.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_compound_parser.h"
#include "modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "modules/rtp_rtcp/source/srtp_session.h"

namespace webrtc {
namespace {

constexpr int kWaitMs = 2000;

class UdpSocket {
 public:
  UdpSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(address_);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &len);
  }
  ~UdpSocket() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool ok() const { return fd_ >= 0 && address_.sin_port != 0; }
  bool SendTo(const UdpSocket& to, const std::vector<uint8_t>& bytes) {
    return sendto(fd_, bytes.data(), bytes.size(), 0,
                  reinterpret_cast<const sockaddr*>(&to.address_),
                  sizeof(to.address_)) == static_cast<ssize_t>(bytes.size());
  }
  // One datagram, or empty after kWaitMs.
  std::vector<uint8_t> Receive() {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) != 1)
      return {};
    std::vector<uint8_t> buffer(2048);
    ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buffer;
  }

 private:
  int fd_ = -1;
  sockaddr_in address_{};
};

// RTP and RTCP share the socket (rtcp-mux): RFC 5761 4, by payload type.
bool IsRtcp(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 2 && bytes[1] >= 192 && bytes[1] <= 223;
}

TEST(SrtpLoopbackTest, MediaAndReportsCrossALoopbackLink) {
  UdpSocket sender_socket, receiver_socket;
  ASSERT_TRUE(sender_socket.ok());
  ASSERT_TRUE(receiver_socket.ok());

  const SrtpCryptoSuite suite = SrtpCryptoSuite::kAeadAes128Gcm;
  std::vector<uint8_t> material(2 * SrtpKeyAndSaltLength(suite));
  for (size_t i = 0; i < material.size(); ++i)
    material[i] = static_cast<uint8_t>(255 - i);
  std::vector<uint8_t> send_key, receive_key, peer_send, peer_receive;
  ASSERT_TRUE(SplitDtlsSrtpKeyMaterial(suite, material.data(), material.size(), true, &send_key,
                                       &receive_key));
  ASSERT_TRUE(SplitDtlsSrtpKeyMaterial(suite, material.data(), material.size(), false,
                                       &peer_send, &peer_receive));
  SrtpSession sender, receiver;
  ASSERT_TRUE(sender.SetSend(suite, send_key));
  ASSERT_TRUE(sender.SetReceive(suite, receive_key));
  ASSERT_TRUE(receiver.SetSend(suite, peer_send));
  ASSERT_TRUE(receiver.SetReceive(suite, peer_receive));

  RtpHeaderExtensionMap map;
  map.Register<TransportSequenceNumber>(3);
  map.Register<RtpMid>(4);
  map.Register<AudioLevel>(5);

  constexpr uint16_t kPackets = 20;
  for (uint16_t i = 0; i < kPackets; ++i) {
    RtpPacketToSend packet(&map);
    packet.SetPayloadType(111);
    packet.SetSequenceNumber(static_cast<uint16_t>(65530 + i));  // wraps mid-way
    packet.SetTimestamp(960u * i);
    packet.SetSsrc(0xAAAA);
    ASSERT_TRUE(packet.SetExtension<TransportSequenceNumber>(i));
    ASSERT_TRUE(packet.SetExtension<RtpMid>("0"));
    ASSERT_TRUE(packet.SetExtension<AudioLevel>(AudioLevelValue{true, 30}));
    uint8_t* payload = packet.AllocatePayload(60);
    for (size_t k = 0; k < 60; ++k)
      payload[k] = static_cast<uint8_t>(i + k);
    std::vector<uint8_t> wire = packet.buffer();
    ASSERT_TRUE(sender.ProtectRtp(&wire));
    if (i == 5) {
      // A forgery ahead of the genuine packet: refused, and the genuine one
      // still passes (a copy after it would be a replay instead).
      std::vector<uint8_t> forged = wire;
      forged[forged.size() / 2] ^= 0x40;
      ASSERT_TRUE(sender_socket.SendTo(receiver_socket, forged));
    }
    ASSERT_TRUE(sender_socket.SendTo(receiver_socket, wire));
  }
  rtcp::CompoundPacket report;
  auto sr = std::make_unique<rtcp::SenderReport>();
  sr->SetSenderSsrc(0xAAAA);
  sr->SetPacketCount(kPackets);
  report.Append(std::move(sr));
  auto sdes = std::make_unique<rtcp::Sdes>();
  sdes->AddCName(0xAAAA, "loopback");
  report.Append(std::move(sdes));
  std::vector<uint8_t> rtcp_wire = report.Build();
  ASSERT_TRUE(sender.ProtectRtcp(&rtcp_wire));
  ASSERT_TRUE(sender_socket.SendTo(receiver_socket, rtcp_wire));

  int media = 0;
  int reports = 0;
  for (int datagrams = 0; datagrams < kPackets + 2; ++datagrams) {
    std::vector<uint8_t> bytes = receiver_socket.Receive();
    ASSERT_FALSE(bytes.empty()) << "datagram " << datagrams << " never came";
    if (IsRtcp(bytes)) {
      ASSERT_TRUE(receiver.UnprotectRtcp(&bytes));
      RtcpParseResult result;
      ASSERT_TRUE(ParseRtcpCompound(bytes.data(), bytes.size(), &result));
      ASSERT_EQ(result.sender_reports.size(), 1u);
      EXPECT_EQ(result.sender_reports[0].sender_packet_count(), kPackets);
      EXPECT_EQ(result.sdes[0].chunks()[0].cname, "loopback");
      ++reports;
      continue;
    }
    if (!receiver.UnprotectRtp(&bytes))
      continue;  // the forgery
    RtpPacketReceived packet(&map);
    ASSERT_TRUE(packet.Parse(bytes));
    const uint16_t i = *packet.GetExtension<TransportSequenceNumber>();
    EXPECT_EQ(packet.SequenceNumber(), static_cast<uint16_t>(65530 + i));
    EXPECT_EQ(packet.GetExtension<RtpMid>(), "0");
    ASSERT_EQ(packet.payload_size(), 60u);
    EXPECT_EQ(packet.payload()[59], static_cast<uint8_t>(i + 59));
    ++media;
  }
  EXPECT_EQ(media, kPackets);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(receiver.receive_stats().auth_failures, 1u);
}

}  // namespace
}  // namespace webrtc
