// Our peer connection against an independent one (python3-aiortc), in both
// directions, over loopback with a data channel. Real time: the other peer
// runs its own clock; every wait is bounded.

#include <json/json.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/peer_connection_interface.h"
#include "pc/peer_connection_test_util.h"
#include "pc/test/child_process.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using PCState = PeerConnectionInterface::PeerConnectionState;

struct Event {
  std::string type;   // "offer", "answer" or an event name
  std::string sdp;
  std::string label;
  std::string text;
  int binary_len = -1;
  std::string state;
};

class AiortcInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = CreateModularPeerConnectionFactory(PeerConnectionFactoryDependencies());
    PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    factory_->SetOptions(options);
    PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = SdpSemantics::kUnifiedPlan;
    pc_ = factory_->CreatePeerConnection(config, nullptr, nullptr, &obs_);
    ASSERT_TRUE(pc_);
  }

  void TearDown() override {
    child_.Finish();
    if (pc_) pc_->Close();
    pc_ = nullptr;
    factory_ = nullptr;
  }

  void StartPeer(const std::string& mode) {
    ASSERT_TRUE(child_.Start({"/usr/bin/python3",
                              std::string(ZELK_SOURCE_DIR) + "/platform/pc/test/aiortc_peer.py",
                              mode}));
  }

  void Send(const std::string& type, const std::string& sdp) {
    Json::Value v;
    v["type"] = type;
    v["sdp"] = sdp;
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    ASSERT_TRUE(child_.WriteLine(Json::writeString(w, v)));
  }

  // Reads what the other peer printed until `cond` holds or `ms` pass.
  bool WaitUntil(std::function<bool()> cond, int ms = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::string line;
      if (child_.ReadLine(&line, 20)) Record(line);
    }
    return cond();
  }

  void Record(const std::string& line) {
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    Json::Value v;
    std::string errs;
    if (!reader->parse(line.data(), line.data() + line.size(), &v, &errs) || !v.isObject()) {
      return;
    }
    Event e;
    e.type = v.isMember("event") ? v["event"].asString() : v.get("type", "").asString();
    e.sdp = v.get("sdp", "").asString();
    e.label = v.get("label", "").asString();
    e.text = v.get("text", "").asString();
    e.binary_len = v.isMember("binary_len") ? v["binary_len"].asInt() : -1;
    e.state = v.get("state", "").asString();
    events_.push_back(e);
  }

  const Event* Find(const std::string& type, const std::string& label = "") {
    for (const Event& e : events_) {
      if (e.type == type && (label.empty() || e.label == label)) return &e;
    }
    return nullptr;
  }

  std::unique_ptr<SessionDescriptionInterface> Create(bool offer) {
    rtc::scoped_refptr<test::CreateObserver> o(new rtc::RefCountedObject<test::CreateObserver>());
    if (offer) {
      pc_->CreateOffer(o.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
    } else {
      pc_->CreateAnswer(o.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
    }
    EXPECT_TRUE(WaitUntil([&] { return o->done(); }, 5000));
    return o->TakeDescription();
  }

  RTCError Set(bool local, std::unique_ptr<SessionDescriptionInterface> d) {
    rtc::scoped_refptr<test::SetObserver> o(new rtc::RefCountedObject<test::SetObserver>());
    if (local) {
      pc_->SetLocalDescription(o.get(), d.release());
    } else {
      pc_->SetRemoteDescription(o.get(), d.release());
    }
    EXPECT_TRUE(WaitUntil([&] { return o->done(); }, 5000));
    return o->error();
  }

  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  test::RecordingObserver obs_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
  test::ChildProcess child_;
  std::vector<Event> events_;
};

TEST_F(AiortcInteropTest, WeOfferWithoutCandidatesAndAiortcAnswers) {
  StartPeer("answer");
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
  std::vector<std::unique_ptr<test::MessageLog>> logs;
  for (auto& ch : channels) {
    logs.push_back(std::make_unique<test::MessageLog>());
    ch->RegisterObserver(logs.back().get());
  }

  auto offer = Create(true);
  ASSERT_TRUE(offer);
  std::string offer_text;
  offer->ToString(&offer_text);
  ASSERT_EQ(std::string::npos, offer_text.find("a=candidate"));
  // The engine's own attribute lines go along, as it sends them.
  offer_text += "a=zelkversion:2.0\r\n";
  ASSERT_TRUE(Set(true, CreateSessionDescription(SdpType::kOffer, offer_text)).ok());
  Send("offer", offer_text);
  ASSERT_TRUE(WaitUntil([&] { return Find("answer") != nullptr; }));
  SdpParseError err;
  auto answer = CreateSessionDescription(SdpType::kAnswer, Find("answer")->sdp, &err);
  ASSERT_TRUE(answer) << err.description << " in " << err.line;
  ASSERT_TRUE(Set(false, std::move(answer)).ok());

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
    ASSERT_TRUE(channels[i]->Send(DataBuffer(rtc::CopyOnWriteBuffer(std::string("\x00\x01\x02", 3)), true)));
  }
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& l : logs) {
      if (l->count() < 2) return false;
    }
    return true;
  }));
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
  for (int m = 0; m < 64; ++m) {
    std::string chunk(16 * 1024, static_cast<char>(m));
    chunk[0] = static_cast<char>(m);
    chunk[1] = static_cast<char>(m * 3);
    mib += chunk;
    ASSERT_TRUE(channels[0]->Send(DataBuffer(rtc::CopyOnWriteBuffer(chunk), true)));
  }
  // aiortc takes at most 64 KiB per message.
  EXPECT_FALSE(channels[0]->Send(DataBuffer(std::string(70000, 'x'))));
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
    return Find("close", "zelk_DTS") != nullptr &&
           channels[0]->state() == DataChannelInterface::kClosed;
  }));
  for (auto& ch : channels) ch->UnregisterObserver();
}

TEST_F(AiortcInteropTest, AiortcOffersAndWeAnswer) {
  StartPeer("offer");
  ASSERT_TRUE(WaitUntil([&] { return Find("offer") != nullptr; }));
  SdpParseError err;
  auto offer = CreateSessionDescription(SdpType::kOffer, Find("offer")->sdp, &err);
  ASSERT_TRUE(offer) << err.description << " in " << err.line;
  ASSERT_TRUE(Set(false, std::move(offer)).ok());
  auto answer = Create(false);
  ASSERT_TRUE(answer);
  ASSERT_TRUE(Set(true, std::move(answer)).ok());
  std::string answer_text;
  pc_->local_description()->ToString(&answer_text);
  EXPECT_NE(std::string::npos, answer_text.find("a=setup:active"));
  Send("answer", answer_text);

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
