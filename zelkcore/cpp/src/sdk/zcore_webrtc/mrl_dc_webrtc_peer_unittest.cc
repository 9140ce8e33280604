/*
 * Exercises MrlDCWebRTCPeer end to end: a test environment supplies the engine thread, the
 * resources and a service that answers offers over HTTP. A typical test calls Offer, hands the
 * text to AnswerByHttp, passes the result to Apply and waits for the recorded events. PeerEvents
 * gathers what the peer signals; its message vectors have a mutex because they are filled on the
 * platform's thread, while the others are written on the engine thread. The remaining tests cover
 * failed name resolution, calls in the wrong state and missing resources.
 */
#include "sdk/zcore_webrtc/mrl_dc_webrtc_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_helpers.h"
#include "sdk/zcore_webrtc/mrl_peer_test_env.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace {

using DataState = webrtc::DataChannelInterface::DataState;

// What the peer signalled; slots run on the engine thread, except messages,
// which come on the platform's thread.
class PeerEvents : public sigslot::has_slots<> {
 public:
  // Must run before CreateStream, or the first states and the offer would go unrecorded.
  void Attach(MrlDCWebRTCPeer* peer) {
    peer->SignalSdpCreated.connect(this, &PeerEvents::OnSdp);
    peer->SignalStateChanged.connect(this, &PeerEvents::OnState);
    peer->SignalError.connect(this, &PeerEvents::OnError);
    peer->SignalMessage.connect(this, &PeerEvents::OnMessage);
    peer->SignalDataChannelState.connect(this, &PeerEvents::OnChannel);
  }
  void OnSdp(const std::string& sdp) { sdps.push_back(sdp); }
  void OnState(ConnectionState s, const std::string&) { states.push_back(s); }
  void OnError(const MrlError& e) { errors.push_back(e); }
  void OnMessage(const std::string& text, bool binary) {
    // The count is read on the engine thread while messages arrive on another, so both sides lock.
    webrtc::MutexLock lock(&mu);
    messages.push_back(text);
    binaries.push_back(binary);
  }
  void OnChannel(DataState s) { channel_states.push_back(s); }
  size_t message_count() {
    webrtc::MutexLock lock(&mu);
    return messages.size();
  }
  // Looks through the whole history, so a state that has since been left still counts.
  bool Has(ConnectionState s) const {
    for (ConnectionState x : states) {
      if (x == s) return true;
    }
    return false;
  }
  bool ChannelOpen() const {
    // Looks at the latest state alone: a channel that opened and then closed is not open.
    return !channel_states.empty() && channel_states.back() == webrtc::DataChannelInterface::kOpen;
  }

  std::vector<std::string> sdps;
  std::vector<ConnectionState> states;
  std::vector<MrlError> errors;
  std::vector<DataState> channel_states;
  webrtc::Mutex mu;
  std::vector<std::string> messages;
  std::vector<bool> binaries;
};

class MrlDCWebRTCPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(env_.Start(&error)) << error;
    env_.Run([this] {
      // Created on the engine thread because the peer adopts the current thread as its owner. The
      // events are attached in the same task, before anything can be signalled.
      peer_ = MrlDCWebRTCPeer::Create(true);
      events_.Attach(peer_.get());
    });
  }
  void TearDown() override {
    env_.Run([this] {
      // Closing on the owner thread runs inline, so the peer is shut down before the reference is
      // dropped and before the environment goes.
      if (peer_) peer_->Close();
      peer_ = nullptr;
    });
  }

  // Creates the stream and waits for its offer.
  std::string Offer(bool ordered = true) {
    env_.Run([this, ordered] { peer_->CreateStream("1700000000000", true, ordered); });
    EXPECT_TRUE(env_.WaitFor([this] { return !events_.sdps.empty(); }));
    // EXPECT is used above because ASSERT cannot return from a function with a result, so a
    // timeout still gets here and yields an empty string. The first offer is returned, so a second
    // call in one test would give the old one again.
    return env_.thread()->Invoke<std::string>(
        RTC_FROM_HERE, [this] { return events_.sdps.empty() ? "" : events_.sdps[0]; });
  }

  std::string AnswerByHttp(const std::string& offer) {
    Json::Value body;
    body["sdp"] = offer;
    body["type"] = "offer";
    body["room_id"] = "r1";
    std::string error;
    std::string answer = env_.PostOffer("/dc/1700000000000", body, &error);
    // A failed request shows up as an empty answer; the test goes on, and the later waits would
    // fail as well.
    EXPECT_FALSE(answer.empty()) << error;
    return answer;
  }

  // Posted, as an HTTP answer arrives: an invoke could run inside the wait
  // of the local description still being applied and overtake it.
  void Apply(const std::string& answer) {
    // The task holds its own reference, so the peer outlives the queue even if TearDown clears
    // peer_ first.
    rtc::scoped_refptr<MrlDCWebRTCPeer> peer = peer_;
    env_.thread()->PostTask(RTC_FROM_HERE, [peer, answer] { peer->ProcessSdpDescription(answer); });
  }

  void SetOptions(const Json::Value& options) {
    ASSERT_TRUE(env_.service().Control("media/options", options)["ok"].asBool());
  }

  test::PeerTestEnv env_;
  rtc::scoped_refptr<MrlDCWebRTCPeer> peer_;
  PeerEvents events_;
};

TEST_F(MrlDCWebRTCPeerTest, OfferByHttpThenTextBothWays) {
  std::string offer = Offer();
  // The offer must describe the data channel and no audio.
  EXPECT_EQ(std::string::npos, offer.find("m=audio"));
  EXPECT_NE(std::string::npos, offer.find("m=application"));
  // Asked from the test thread, which GetDataStats permits; no answer has been applied yet, so the
  // channel cannot be open.
  EXPECT_EQ("connecting", peer_->GetDataStats());
  std::string answer = AnswerByHttp(offer);
  Apply(answer);
  ASSERT_TRUE(env_.WaitFor(
      [this] { return events_.Has(ConnectionState::kConnected) && events_.ChannelOpen(); }));
  EXPECT_EQ("open", peer_->GetDataStats());

  // Sent from another thread: the call moves to the engine thread.
  peer_->DataChannelSend("{\"type\":\"stats\"}");
  Json::Value filter;
  Json::Value got = env_.WaitMessage(filter);
  ASSERT_TRUE(got["reached"].asBool()) << JsonValueToString(got);
  const Json::Value& item = got["items"][0];
  EXPECT_EQ("{\"type\":\"stats\"}", item["text"].asString());
  const std::string label = item["label"].asString();
  // Checked first so that the subtraction below cannot wrap around, and to show that something
  // precedes the suffix.
  ASSERT_GT(label.size(), 4u);
  EXPECT_EQ("_DTS", label.substr(label.size() - 4));

  // The server's echo, then a text with a zero byte: delivered up to it.
  Json::Value push;
  // The length is given because a plain literal would end at the zero byte: 6 letters, the zero
  // and 5 letters make 12.
  push["text"] = std::string("before\0after", 12);
  ASSERT_TRUE(env_.service().Control("media/send", push)["ok"].asBool());
  // Two messages are expected, the echo of the stats text and the pushed one.
  ASSERT_TRUE(env_.WaitFor([this] { return events_.message_count() >= 2; }));
  {
    webrtc::MutexLock lock(&events_.mu);
    EXPECT_EQ("echo:{\"type\":\"stats\"}", events_.messages[0]);
    EXPECT_EQ("before", events_.messages[1]);
    EXPECT_FALSE(events_.binaries[1]);
  }
  EXPECT_TRUE(env_.thread()->Invoke<bool>(RTC_FROM_HERE, [this] { return events_.errors.empty(); }));

  // The closed state is reported, and the id goes with it.
  env_.Run([this] {
    // On the engine thread ClosePC runs inline, so the state, the empty id and the missing channel
    // can be checked right after it.
    peer_->ClosePC();
    EXPECT_TRUE(events_.Has(ConnectionState::kClosed));
    EXPECT_EQ("", peer_->connection_id());
    EXPECT_EQ("data_channel_ is null!", peer_->GetDataStats());
  });
}

TEST_F(MrlDCWebRTCPeerTest, SnifferFormUnorderedChannel) {
  std::string offer = Offer(false);
  Json::Value body;
  body["platform"] = "android";
  body["style"] = 1;
  // This endpoint takes the description nested under session, unlike the flat body of
  // AnswerByHttp.
  body["session"]["sdp"] = offer;
  body["session"]["type"] = "offer";
  std::string error;
  std::string answer = env_.PostOffer("/sniffer", body, &error);
  ASSERT_FALSE(answer.empty()) << error;
  Apply(answer);
  ASSERT_TRUE(env_.WaitFor([this] { return events_.ChannelOpen(); }));
  // Sent on the engine thread, so this covers the inline path of DataChannelSend, where the first
  // test covers the posted one.
  env_.Run([this] { peer_->DataChannelSend("ping"); });
  ASSERT_TRUE(env_.WaitMessage(Json::Value(Json::objectValue))["reached"].asBool());
}

TEST_F(MrlDCWebRTCPeerTest, HostNameCandidatesAreResolvedFirst) {
  Json::Value options;
  options["candidate_host"] = "localhost";
  options["times"] = 1;
  SetOptions(options);
  std::string answer = AnswerByHttp(Offer());
  // Makes sure the answer really names a host, as a numeric address would let the test pass
  // without any resolving. The spaces match a whole field of the candidate line.
  ASSERT_NE(std::string::npos, answer.find(" localhost ")) << answer;
  Apply(answer);
  ASSERT_TRUE(env_.WaitFor(
      [this] { return events_.Has(ConnectionState::kConnected) && events_.ChannelOpen(); }));
  EXPECT_TRUE(env_.thread()->Invoke<bool>(RTC_FROM_HERE, [this] { return events_.errors.empty(); }));
}

TEST_F(MrlDCWebRTCPeerTest, FailedResolutionIsReportedAndNothingApplied) {
  Json::Value options;
  // The invalid top-level domain is reserved and never resolves, so the failure does not depend on
  // the network.
  options["candidate_host"] = "no-such-host.invalid";
  options["times"] = 1;
  SetOptions(options);
  std::string answer = AnswerByHttp(Offer());
  Apply(answer);
  ASSERT_TRUE(env_.WaitFor([this] { return !events_.errors.empty(); }));
  env_.Run([this] {
    EXPECT_EQ(MrlDCWebRTCPeer::kErrorPeer, events_.errors[0].code);
    // The message has to name the host, so the owner can tell which lookup failed.
    EXPECT_NE(std::string::npos, events_.errors[0].message.find("no-such-host.invalid"));
    EXPECT_FALSE(events_.Has(ConnectionState::kConnected));
    // Still connecting: the failed lookup is reported as an error, not as a change of state.
    EXPECT_EQ(ConnectionState::kConnecting, events_.states.back());
  });
}

TEST_F(MrlDCWebRTCPeerTest, MisuseTable) {
  env_.Run([this] {
    EXPECT_EQ("data_channel_ is null!", peer_->GetDataStats());
    // Inside Run the calls execute inline, so both errors are recorded by the next assertion. The
    // first lacks a stream, the second a channel.
    peer_->ProcessSdpDescription("v=0\r\n");
    peer_->DataChannelSend("x");
    ASSERT_EQ(2u, events_.errors.size());
    EXPECT_EQ(MrlDCWebRTCPeer::kErrorNoStream, events_.errors[0].code);
    EXPECT_EQ("current MrlWebRTCPeer not call CreateStream", events_.errors[0].message);
    EXPECT_EQ(MrlDCWebRTCPeer::kErrorSendFailed, events_.errors[1].code);
    EXPECT_EQ("data channel send failed", events_.errors[1].message);
  });
  // Before the channel opens a send is refused too.
  Offer();
  env_.Run([this] {
    peer_->DataChannelSend("early");
    // Errors add up over the whole test: two from the block above, this refused send as the third,
    // and the bad answer below as the fourth.
    ASSERT_EQ(3u, events_.errors.size());
    EXPECT_EQ(MrlDCWebRTCPeer::kErrorSendFailed, events_.errors[2].code);
    // An answer that does not parse is the wrapper's error.
    peer_->ProcessSdpDescription("garbage");
    ASSERT_EQ(4u, events_.errors.size());
    EXPECT_EQ(MrlDCWebRTCPeer::kErrorPeer, events_.errors[3].code);
  });
}

TEST_F(MrlDCWebRTCPeerTest, WithoutResourcesTheOwnerIsTold) {
  env_.Run([this] {
    // With the shared resources gone CreateStream cannot build a connection; it must report one
    // error right away and produce no offer.
    ZcoreGlobalRtcResource::DestroyInstance();
    peer_->CreateStream("1", true, true);
    ASSERT_EQ(1u, events_.errors.size());
    EXPECT_EQ(MrlDCWebRTCPeer::kErrorPeer, events_.errors[0].code);
    EXPECT_TRUE(events_.sdps.empty());
  });
}

}  // namespace
}  // namespace zelk
