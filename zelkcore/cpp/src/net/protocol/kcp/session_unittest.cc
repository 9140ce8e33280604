#include "net/protocol/kcp/session.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "rtc_base/fake_clock.h"

namespace zelk {
namespace {

using Bytes = std::vector<uint8_t>;

// A UDP socket bound to an ephemeral loopback port.
class UdpSocket {
 public:
  UdpSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof(any));
    socklen_t len = sizeof(addr_);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &len);
  }
  ~UdpSocket() { ::close(fd_); }
  int fd() const { return fd_; }
  const sockaddr_in& addr() const { return addr_; }

  // Reads one datagram if one arrives within `wait_ms`.
  bool Read(Bytes* out, int wait_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return false;
    out->resize(2048);
    ssize_t n = ::recv(fd_, out->data(), out->size(), 0);
    if (n < 0) return false;
    out->resize(static_cast<size_t>(n));
    return true;
  }

 private:
  int fd_;
  sockaddr_in addr_{};
};

constexpr uint32_t kConv = 0x1234;

Bytes IndexedWindowTell(uint32_t index, uint32_t conv = kConv) {
  Bytes d(4 + kKcpHeaderSize);
  KcpPutU32(d.data(), index);
  KcpHeader h;
  h.conv = conv;
  h.cmd = kKcpCmdWindowTell;
  h.wnd = 2048;
  KcpEncodeHeader(h, d.data() + 4);
  return d;
}

class KcpSessionTest : public ::testing::Test {
 protected:
  KcpSessionTest()
      : client_(kConv, client_sock_.fd(), server_sock_.addr()),
        server_(kConv, server_sock_.fd(), client_sock_.addr()) {
    EXPECT_EQ(0, client_.Init(40));
    EXPECT_EQ(0, server_.Init(40));
  }

  void Feed(KcpSession* session, const Bytes& d) { session->Input(d.data(), d.size()); }

  // Moves datagrams both ways and drives both sessions until `done` or the
  // bound is reached.
  template <typename Done>
  void Pump(Done done) {
    Bytes d;
    for (int i = 0; i < 500 && !done(); ++i) {
      client_.Update();
      server_.Update();
      while (server_sock_.Read(&d, 0)) {
        server_.Input(d.data(), d.size());
        server_.Receive();
      }
      while (client_sock_.Read(&d, 0)) {
        client_.Input(d.data(), d.size());
        client_.Receive();
      }
      // Loopback delivers at once; only the engines' interval has to pass.
      clock_.AdvanceTime(10);
    }
  }

  rtc::ScopedFakeClock clock_;
  UdpSocket client_sock_;
  UdpSocket server_sock_;
  KcpSession client_;
  KcpSession server_;
};

TEST_F(KcpSessionTest, CarriesMessagesOverLoopback) {
  ASSERT_EQ(0, client_.Send("AUTHtoken=abc"));
  ASSERT_EQ(0, server_.Send(std::string(5000, 'q')));
  std::string at_server, at_client;
  Pump([&] {
    if (at_server.empty()) at_server = server_.queue()->size() ? server_.Pop() : "";
    if (at_client.empty()) at_client = client_.queue()->size() ? client_.Pop() : "";
    return !at_server.empty() && !at_client.empty();
  });
  EXPECT_EQ("AUTHtoken=abc", at_server);
  EXPECT_EQ(std::string(5000, 'q'), at_client);
  EXPECT_EQ(0u, client_.dropped_datagrams());
}

TEST_F(KcpSessionTest, DatagramsCarryIncreasingIndexThatWrapsToOne) {
  client_.SetNextIndexForTesting(4294967290u);
  for (int i = 0; i < 4; ++i) {
    client_.Send("x");
    client_.Update();
    clock_.AdvanceTime(10);
  }
  std::vector<uint32_t> indices;
  Bytes d;
  while (server_sock_.Read(&d, 200) && indices.size() < 4) {
    ASSERT_GE(d.size(), 4u);
    indices.push_back(KcpGetU32(d.data()));
  }
  EXPECT_EQ((std::vector<uint32_t>{4294967290u, 1, 2, 3}), indices);
}

struct GapCase {
  const char* name;
  std::vector<uint32_t> indices;
  std::vector<uint32_t> lost;
};

class KcpSessionGapTest : public KcpSessionTest,
                          public ::testing::WithParamInterface<GapCase> {};

TEST_P(KcpSessionGapTest, ListsMissingIndices) {
  for (uint32_t index : GetParam().indices) Feed(&server_, IndexedWindowTell(index));
  std::deque<uint32_t> lost = server_.LostIndicesForTesting();
  EXPECT_EQ(GetParam().lost, std::vector<uint32_t>(lost.begin(), lost.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KcpSessionGapTest,
    ::testing::Values(GapCase{"SmallGap", {5, 6, 9}, {7, 8}},
                      GapCase{"GapTooLarge", {5, 30}, {}},
                      GapCase{"LargestListedGap", {5, 24}, {6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                            16, 17, 18, 19, 20, 21, 22, 23}},
                      GapCase{"GapOfTwenty", {5, 25}, {}},
                      GapCase{"Backwards", {9, 4, 5, 7}, {6}},
                      GapCase{"FirstDatagramNeverCounts", {50}, {}},
                      GapCase{"Duplicate", {3, 3, 4}, {}}),
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST_F(KcpSessionTest, LostListIsBoundedAndReportedTwentyAtATime) {
  // Four gaps of 15: 60 missing indices.
  for (uint32_t index : {1u, 17u, 33u, 49u, 65u}) Feed(&server_, IndexedWindowTell(index));
  std::deque<uint32_t> lost = server_.LostIndicesForTesting();
  ASSERT_EQ(51u, lost.size());
  EXPECT_EQ(2u, lost.front());
  EXPECT_EQ(64u, lost.back());  // first 50 kept, plus the newest
  KcpLinkStats stats;
  ASSERT_TRUE(server_.GetStats(&stats));
  EXPECT_EQ("2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,18,19,20,21,22,", stats.lost_sequence);
  EXPECT_EQ(31u, server_.LostIndicesForTesting().size());
}

TEST_F(KcpSessionTest, StatsWithoutLossTell) {
  Feed(&server_, IndexedWindowTell(1));
  KcpLinkStats stats;
  ASSERT_TRUE(server_.GetStats(&stats));
  EXPECT_EQ(2, stats.protocol_type);
  EXPECT_EQ("", stats.lost_sequence);
  EXPECT_EQ(60000u, stats.min_rtt);
  EXPECT_EQ(0u, stats.max_rtt);
  EXPECT_EQ(0, stats.avg_rtt);
  EXPECT_EQ(1u, stats.receive_count);
  EXPECT_EQ(26u, stats.receive_size);
  EXPECT_EQ(0u, stats.down_link_lost_rate);
  EXPECT_EQ(0u, stats.up_link_lost_rate);
  // The next period starts empty.
  ASSERT_TRUE(server_.GetStats(&stats));
  EXPECT_EQ(0u, stats.receive_count);
}

Bytes IndexedLossAsk(uint32_t index, uint32_t counter, uint32_t emitted) {
  Bytes d = IndexedWindowTell(index);
  KcpPutU16(d.data() + 4 + 4, kKcpCmdLossAsk);
  KcpPutU32(d.data() + 4 + 14, counter);
  d.resize(d.size() + 4);
  KcpPutU32(d.data() + 4 + kKcpHeaderSize, emitted);
  return d;
}

TEST_F(KcpSessionTest, DownloadLossFromThePeersCount) {
  // 270 datagrams arrive (the two loss-asks included) of 300 announced.
  Feed(&server_, IndexedLossAsk(1, 0, 0));
  for (uint32_t i = 2; i < 270; ++i) Feed(&server_, IndexedWindowTell(i));
  Feed(&server_, IndexedLossAsk(270, 6, 300));
  KcpLinkStats stats;
  ASSERT_TRUE(server_.GetStats(&stats));
  EXPECT_EQ(10u, stats.down_link_lost_rate);
  EXPECT_EQ(0u, stats.up_link_lost_rate);
  EXPECT_EQ(270u, stats.receive_count);
}

TEST_F(KcpSessionTest, WithoutEngineThereAreNoStats) {
  UdpSocket sock;
  KcpSession idle(1, sock.fd(), sock.addr());
  KcpLinkStats stats;
  EXPECT_FALSE(idle.GetStats(&stats));
}

struct MalformedCase {
  const char* name;
  Bytes datagram;
};

Bytes WithIndex(Bytes body) {
  Bytes d(4 + body.size(), 0);
  d[0] = 1;
  std::copy(body.begin(), body.end(), d.begin() + 4);
  return d;
}

Bytes TruncatedPush() {
  Bytes d = IndexedWindowTell(1);
  KcpPutU16(d.data() + 4 + 4, kKcpCmdPush);
  KcpPutU32(d.data() + 4 + 22, 100);  // announces 100 bytes, none follow
  return d;
}

Bytes LossAskWithoutCount() {
  Bytes d = IndexedWindowTell(1);
  KcpPutU16(d.data() + 4 + 4, kKcpCmdLossAsk);
  return d;
}

class KcpSessionMalformedTest : public KcpSessionTest,
                                public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(KcpSessionMalformedTest, DroppedAndCountedLinkKeepsWorking) {
  const Bytes& d = GetParam().datagram;
  server_.Input(d.empty() ? nullptr : d.data(), d.size());
  EXPECT_EQ(1u, server_.dropped_datagrams());
  server_.Receive();
  EXPECT_EQ(0u, server_.queue()->size());
  // The conversation is unharmed.
  ASSERT_EQ(0, client_.Send("still here"));
  std::string got;
  Pump([&] {
    if (server_.queue()->size()) got = server_.Pop();
    return !got.empty();
  });
  EXPECT_EQ("still here", got);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KcpSessionMalformedTest,
    ::testing::Values(MalformedCase{"Empty", {}}, MalformedCase{"OneByte", {7}},
                      MalformedCase{"ThreeBytes", {1, 2, 3}},
                      MalformedCase{"IndexOnly", {1, 0, 0, 0}},
                      MalformedCase{"ShortHeader", WithIndex(Bytes(25, 0))},
                      MalformedCase{"OtherConv", IndexedWindowTell(1, kConv + 1)},
                      MalformedCase{"PushPastEnd", TruncatedPush()},
                      MalformedCase{"LossAskWithoutCount", LossAskWithoutCount()}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST_F(KcpSessionTest, LastReceiveTimeStartsAtFirstQuery) {
  uint32_t first = client_.LastReceiveTime();
  EXPECT_NE(0u, first);
  EXPECT_EQ(first, client_.LastReceiveTime());
}

}  // namespace
}  // namespace zelk
