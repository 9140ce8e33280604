// Our peer connection against an independent one (python3-aiortc), in both
// directions, over loopback with a data channel. Real time: the other peer
// runs its own clock; every wait is bounded.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/peer_connection_interface.h"
#include "pc/peer_connection_test_util.h"
#include "pc/test/aiortc_peer_process.h"

namespace webrtc {
namespace {

using PCState = PeerConnectionInterface::PeerConnectionState;

// Fixture for the data channel tests: it owns our connection, the observer that records its events
// and the aiortc process at the other end. SetUp makes only our side; each test then starts the
// peer in the role it needs.
class AiortcInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = CreateModularPeerConnectionFactory(PeerConnectionFactoryDependencies());
    pc_ = test::AiortcPeerProcess::CreateLoopbackPeerConnection(factory_.get(), &obs_);
    ASSERT_TRUE(pc_);
  }

  // The peer stops first, then our connection closes and is released while `obs_`, which it
  // reports to, is still alive. `pc_` may be null here because TearDown also runs after a failed
  // assertion in SetUp.
  void TearDown() override {
    peer_.Stop();
    if (pc_) pc_->Close();
    pc_ = nullptr;
    factory_ = nullptr;
  }

  void StartPeer(const std::string& mode) {
    ASSERT_TRUE(peer_.Start("platform/pc/test/aiortc_peer.py", {mode}));
  }

  bool WaitUntil(const std::function<bool()>& cond, int ms = test::AiortcPeerProcess::kWaitMs) {
    return peer_.WaitUntil(cond, ms);
  }

  // Searches what the peer has reported so far. A field missing from a message reads as the empty
  // string, so a report without a label cannot match a named channel.
  bool Saw(const std::string& event, const std::string& label) {
    return peer_.Find([&](const Json::Value& m) {
             return m.get("event", "").asString() == event && m.get("label", "").asString() == label;
           }) != nullptr;
  }

  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  test::RecordingObserver obs_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
  test::AiortcPeerProcess peer_;
};

TEST_F(AiortcInteropTest, WeOfferWithoutCandidatesAndAiortcAnswers) {
  StartPeer("answer");
  // Together with the default channel these cover four delivery modes: ordered and reliable,
  // unordered but reliable, unordered with no retransmission, and ordered with retransmission
  // given up after 1000 ms.
  DataChannelInit unordered;
  unordered.ordered = false;
  DataChannelInit partial;
  partial.ordered = false;
  partial.maxRetransmits = 0;
  DataChannelInit timed;
  timed.maxRetransmitTime = 1000;
  std::vector<rtc::scoped_refptr<DataChannelInterface>> channels = {
      pc_->CreateDataChannel("zelk_DTS", nullptr), pc_->CreateDataChannel("unordered", &unordered),
      pc_->CreateDataChannel("partial", &partial), pc_->CreateDataChannel("timed", &timed)};
  for (auto& ch : channels) ASSERT_TRUE(ch);
  // Each log sits behind a unique_ptr, so the address given to RegisterObserver stays valid when
  // the vector grows.
  std::vector<std::unique_ptr<test::MessageLog>> logs;
  for (auto& ch : channels) {
    logs.push_back(std::make_unique<test::MessageLog>());
    ch->RegisterObserver(logs.back().get());
  }

  std::string offer_text;
  ASSERT_TRUE(peer_.OfferAndAcceptAnswer(pc_.get(), [&](std::string* sdp) {
    offer_text = *sdp;
    // The engine's own attribute lines go along, as it sends them.
    *sdp += "a=zelkversion:2.0\r\n";
  }));
  ASSERT_EQ(std::string::npos, offer_text.find("a=candidate"));

  // A connected transport is not enough: each channel also has to reach kOpen by itself before the
  // sends below.
  ASSERT_TRUE(WaitUntil([&] {
    if (obs_.last_pc() != PCState::kConnected) return false;
    for (auto& ch : channels) {
      if (ch->state() != DataChannelInterface::kOpen) return false;
    }
    return true;
  }));
  {
    std::lock_guard<std::mutex> lock(obs_.mu);
    ASSERT_FALSE(obs_.pairs.empty());
    EXPECT_EQ("udp", obs_.pairs.back().selected_candidate_pair.remote_candidate().protocol());
  }
  for (size_t i = 0; i < channels.size(); ++i) {
    ASSERT_TRUE(channels[i]->Send(DataBuffer("hello-" + channels[i]->label())));
    // The explicit length 3 matters: the data starts with a zero byte, and a string built from the
    // bare literal would be empty.
    ASSERT_TRUE(channels[i]->Send(DataBuffer(rtc::CopyOnWriteBuffer(std::string("\x00\x01\x02", 3)), true)));
  }
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& l : logs) {
      if (l->count() < 2) return false;
    }
    return true;
  }));
  // The replies are compared as a set because unordered channels may deliver the two in either
  // order. Text comes back with the prefix "echo:", binary comes back unchanged.
  for (size_t i = 0; i < channels.size(); ++i) {
    std::lock_guard<std::mutex> lock(logs[i]->mu);
    std::set<std::string> got(logs[i]->messages.begin(), logs[i]->messages.end());
    EXPECT_TRUE(got.count("echo:hello-" + channels[i]->label())) << channels[i]->label();
    EXPECT_TRUE(got.count(std::string("\x00\x01\x02", 3))) << channels[i]->label();
  }

  // 1 MiB as a stream of 16 KiB messages, in order, within aiortc's limit.
  test::MessageLog& main_log = *logs[0];
  size_t before = main_log.count();
  std::string mib;
  // Every chunk has its own content, so a lost or swapped one shows up in the comparison. For m =
  // 5 the bytes are 5, 15, then 5 to the end; 64 chunks of 16384 bytes make 1048576.
  for (int m = 0; m < 64; ++m) {
    std::string chunk(16 * 1024, static_cast<char>(m));
    chunk[0] = static_cast<char>(m);
    chunk[1] = static_cast<char>(m * 3);
    mib += chunk;
    ASSERT_TRUE(channels[0]->Send(DataBuffer(rtc::CopyOnWriteBuffer(chunk), true)));
  }
  // aiortc takes at most 64 KiB per message.
  EXPECT_FALSE(channels[0]->Send(DataBuffer(std::string(70000, 'x'))));
  // The refused 70000-byte message must add no echo, so the count is exactly 64 above `before`.
  ASSERT_TRUE(WaitUntil([&] { return main_log.count() == before + 64; }, 30000));
  {
    std::lock_guard<std::mutex> lock(main_log.mu);
    std::string back;
    for (size_t i = before; i < main_log.messages.size(); ++i) back += main_log.messages[i];
    EXPECT_TRUE(back == mib);
  }

  // Closing from our side reaches aiortc.
  channels[0]->Close();
  ASSERT_TRUE(WaitUntil([&] {
    return Saw("close", "zelk_DTS") &&
           channels[0]->state() == DataChannelInterface::kClosed;
  }));
  // The logs are locals and die with this function, while the connection lives until TearDown, so
  // the channels must let go of them here.
  for (auto& ch : channels) ch->UnregisterObserver();
}

TEST_F(AiortcInteropTest, AiortcOffersAndWeAnswer) {
  StartPeer("offer");
  std::string answer_text;
  ASSERT_TRUE(peer_.AcceptOfferAndAnswer(pc_.get(),
                                         [&](const std::string& sdp) { answer_text = sdp; }));
  // "active" means that our side, as the answerer, opens the DTLS handshake.
  EXPECT_NE(std::string::npos, answer_text.find("a=setup:active"));

  // This channel is created by the peer, so it reaches us only through the observer, and the wait
  // covers its arrival as well as the connection.
  ASSERT_TRUE(WaitUntil([&] { return obs_.last_pc() == PCState::kConnected && obs_.channel_count() == 1; }));
  rtc::scoped_refptr<DataChannelInterface> ch;
  {
    std::lock_guard<std::mutex> lock(obs_.mu);
    ch = obs_.channels[0];
  }
  EXPECT_EQ("aio", ch->label());
  test::MessageLog log;
  ch->RegisterObserver(&log);
  ASSERT_TRUE(WaitUntil([&] { return ch->state() == DataChannelInterface::kOpen; }));
  ASSERT_TRUE(ch->Send(DataBuffer("hi")));
  ASSERT_TRUE(ch->Send(DataBuffer(rtc::CopyOnWriteBuffer(std::string(1000, '\x7f')), true)));
  ASSERT_TRUE(WaitUntil([&] { return log.count() == 2; }));
  {
    // Here the replies are checked by position, so the test relies on this channel keeping its
    // order.
    std::lock_guard<std::mutex> lock(log.mu);
    EXPECT_EQ("echo:hi", log.messages[0]);
    EXPECT_EQ(std::string(1000, '\x7f'), log.messages[1]);
    EXPECT_TRUE(log.binary[1]);
  }
  // aiortc closes on "close": our channel follows.
  ASSERT_TRUE(ch->Send(DataBuffer("close")));
  ASSERT_TRUE(WaitUntil([&] { return ch->state() == DataChannelInterface::kClosed; }));
  ch->UnregisterObserver();
}

}  // namespace
}  // namespace webrtc
