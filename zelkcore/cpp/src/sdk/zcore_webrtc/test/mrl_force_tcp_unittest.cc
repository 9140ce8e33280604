// The wrapper's UDP path check against a real media server of our own
// platform over loopback: ICE completes, DTLS does or does not, and the
// wrapper's timers run on the fake clock while datagrams cross in real time.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/peer_connection_interface.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/mrl_peer_connection.h"
#include "sdk/zcore_webrtc/test/platform_media_server.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace {

using S = ConnectionState;
using Dtls = test::PlatformMediaServer::Dtls;
using PcState = webrtc::PeerConnectionInterface::PeerConnectionState;

constexpr char kServerIp[] = "127.0.0.1";

// What one wrapper signalled, with the fake time of each state.
class StateLog : public sigslot::has_slots<> {
 public:
  void Connect(MrlPeerConnection* pc) {
    pc->SignalPeerConnectionChanged.connect(this, &StateLog::OnState);
    pc->SignalPeerSdpCreated.connect(this, &StateLog::OnSdp);
    pc->SignalPeerError.connect(this, &StateLog::OnError);
  }
  std::vector<S> states() {
    std::lock_guard<std::mutex> lock(mu_);
    return states_;
  }
  // Fake time of the first `state`, -1 when it never came.
  int64_t first(S state) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < states_.size(); ++i) {
      if (states_[i] == state) return times_[i];
    }
    return -1;
  }
  std::string offer() {
    std::lock_guard<std::mutex> lock(mu_);
    return sdps_.empty() ? std::string() : sdps_.front();
  }
  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> lock(mu_);
    return errors_;
  }

 private:
  void OnState(const std::string&, S state, const std::string&) {
    std::lock_guard<std::mutex> lock(mu_);
    states_.push_back(state);
    times_.push_back(rtc::TimeMillis());
  }
  void OnSdp(const std::string&, const std::string& sdp) {
    std::lock_guard<std::mutex> lock(mu_);
    sdps_.push_back(sdp);
  }
  void OnError(const std::string&, const std::string& error) {
    std::lock_guard<std::mutex> lock(mu_);
    errors_.push_back(error);
  }

  std::mutex mu_;
  std::vector<S> states_;
  std::vector<int64_t> times_;
  std::vector<std::string> sdps_;
  std::vector<std::string> errors_;
};

// Report lines, for the one the rule writes.
class ReportLines : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string&) override {}
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity, uint32_t, uint32_t,
                    bool report) override {
    if (!report) return;
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(message);
  }
  bool Has(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class ForceTcpRunTest : public ::testing::Test {
 protected:
  // One negotiation of one stream, as the media peer runs it.
  struct Stream {
    rtc::scoped_refptr<MrlPeerConnection> wrapper;
    rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
    std::unique_ptr<StateLog> log = std::make_unique<StateLog>();
    int64_t answered_at = -1;
  };

  void SetUp() override {
    owner_ = rtc::Thread::Create();
    owner_->SetName("zelkcore_thread", nullptr);
    ASSERT_TRUE(owner_->Start());
    factory_ =
        webrtc::CreateModularPeerConnectionFactory(webrtc::PeerConnectionFactoryDependencies());
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {kServerIp};
    factory_->SetOptions(options);
    rtc::LogMessage::AddLogToStream(&reports_, rtc::LS_NONE);
  }

  void TearDown() override {
    rtc::LogMessage::RemoveLogToStream(&reports_);
    OnOwner([&] {
      for (Stream& s : streams_) Close(&s);
      // The list is process-wide: leave it as other tests expect it.
      RemoveCandidateIpFromBlacklist(kServerIp);
    });
    server_.reset();
    streams_.clear();
    factory_ = nullptr;
    owner_->Stop();
  }

  template <class F>
  void OnOwner(F&& f) {
    owner_->Invoke<void>(RTC_FROM_HERE, std::forward<F>(f));
  }
  bool Wait(const std::function<bool()>& cond, int max_ms) {
    return rtc::WaitWithFakeClock(clock_, cond, max_ms);
  }
  // Lets fake time pass with the network running.
  void Pass(int ms) { Wait([] { return false; }, ms); }
  void StartServer(const test::PlatformMediaServer::Options& options) {
    server_ = std::make_unique<test::PlatformMediaServer>(
        factory_, options,
        [this](const std::function<bool()>& cond, int max_ms) { return Wait(cond, max_ms); });
  }
  bool Blacklisted() {
    bool listed = false;
    OnOwner([&] { listed = IsCandidateIpInBlacklist(kServerIp); });
    return listed;
  }

  // A publishing stream's wrapper offers with its media-server channel;
  // the server answers; the wrapper applies the answer.
  // `edit` may change the server's answer before the wrapper sees it.
  Stream* Negotiate(const std::string& connection_id,
                    const std::function<void(std::string*)>& edit = nullptr) {
    streams_.emplace_back();
    Stream* s = &streams_.back();
    OnOwner([&] {
      rtc::scoped_refptr<MrlMediaConfig> config(new rtc::RefCountedObject<MrlMediaConfig>());
      config->audio_codec = "opus";
      s->wrapper = MrlPeerConnection::Create(connection_id, config, true, false, true);
      s->log->Connect(s->wrapper.get());
      auto rtc_config = ZcoreGlobalRtcResource::CreateRTCConfiguration(true);
      s->wrapper->Init(
          factory_->CreatePeerConnection(rtc_config, nullptr, nullptr, s->wrapper.get()), nullptr,
          webrtc::CustomEncodedDataDependencies(), rtc_config.sdp_semantics);
      webrtc::DataChannelInit init;
      init.negotiated = true;
      init.id = 1;
      s->channel = s->wrapper->CreateDataChannel(connection_id + "_DTS", &init);
      s->wrapper->CreateOffer(ZcoreGlobalRtcResource::CreateOfferOptions(true, 1));
    });
    EXPECT_TRUE(s->channel);
    EXPECT_TRUE(Wait([&] { return !s->log->offer().empty(); }, 5000));
    std::string answer, error;
    EXPECT_TRUE(server_->Answer(s->log->offer(), &answer, &error)) << error;
    if (edit) edit(&answer);
    OnOwner([&] {
      s->answered_at = rtc::TimeMillis();
      s->wrapper->ProcessSdpDescription(answer);
    });
    return s;
  }

  static void Close(Stream* s) {
    if (!s->wrapper) return;
    s->wrapper->Close();
    s->channel = nullptr;
    s->wrapper = nullptr;
  }

  // What the wrapper applied as the server's answer.
  std::string AppliedAnswer(Stream* s) {
    std::string text;
    OnOwner([&] {
      const webrtc::SessionDescriptionInterface* desc =
          s->wrapper->peer_connection()->remote_description();
      if (desc) desc->ToString(&text);
    });
    return text;
  }

  std::string SelectedProtocol(Stream* s) {
    std::string protocol;
    OnOwner([&] { protocol = s->wrapper->selected_protocol(); });
    return protocol;
  }

  // The fake clock first: the threads read it until they stop.
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> owner_;
  rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
  ReportLines reports_;
  std::unique_ptr<test::PlatformMediaServer> server_;
  std::deque<Stream> streams_;  // stays put as it grows
};

// UDP passes ICE checks but nothing else: after 8 s the wrapper blacklists
// the server's address and fails; the owner's next negotiation tells the
// server, drops the server's UDP candidates itself and connects over TCP,
// which takes the address off the list again.
TEST_F(ForceTcpRunTest, BrokenUdpPathFailsAndTheNextNegotiationUsesTcp) {
  StartServer({/*udp=*/true, /*tcp=*/true, Dtls::kOnlyOverTcp});
  Stream* first = Negotiate("pub-1");
  ASSERT_NE(AppliedAnswer(first).find(" udp "), std::string::npos);
  ASSERT_TRUE(Wait([&] { return first->log->first(S::kFailed) >= 0; }, 20000))
      << "errors: " << first->log->errors().size();
  EXPECT_EQ(first->log->states(), (std::vector<S>{S::kInited, S::kConnecting, S::kConnected,
                                                  S::kFailed}));
  EXPECT_EQ(SelectedProtocol(first), "udp");
  EXPECT_GE(first->log->first(S::kFailed) - first->answered_at,
            MrlPeerConnection::kForceTcpCheckDelayMs);
  EXPECT_TRUE(Blacklisted());
  EXPECT_TRUE(reports_.Has("force use tcp, go Failed active, id: pub-1"));
  EXPECT_GT(server_->dropped_dtls_records(), 0);
  EXPECT_NE(server_->last_state(), PcState::kConnected);
  EXPECT_TRUE(first->log->errors().empty());
  OnOwner([&] { Close(first); });

  Stream* second = Negotiate("pub-2");
  ASSERT_EQ(server_->offers().size(), 2u);
  EXPECT_NE(server_->offers()[1].find("a=udp-blacklist: 127.0.0.1"), std::string::npos);
  EXPECT_EQ(server_->offers()[0].find("a=udp-blacklist:"), std::string::npos);
  const std::string applied = AppliedAnswer(second);
  EXPECT_EQ(applied.find(" udp "), std::string::npos) << applied;
  EXPECT_NE(applied.find("tcptype passive"), std::string::npos) << applied;
  ASSERT_TRUE(Wait(
      [&] {
        return second->channel->state() == webrtc::DataChannelInterface::kOpen && !Blacklisted();
      },
      20000));
  EXPECT_EQ(SelectedProtocol(second), "tcp");
  EXPECT_TRUE(second->channel->Send(webrtc::DataBuffer("over tcp")));
  // Long past the check's time: nothing fails any more.
  Pass(2 * MrlPeerConnection::kForceTcpCheckDelayMs);
  EXPECT_EQ(second->log->states(), (std::vector<S>{S::kInited, S::kConnecting, S::kConnected}));
  EXPECT_EQ(server_->last_state(), PcState::kConnected);
  EXPECT_FALSE(Blacklisted());
}

// Servers the rule must leave alone: the check only fires for a pair over
// UDP whose connection never completes.
TEST_F(ForceTcpRunTest, PathsTheRuleLeavesAlone) {
  struct Case {
    const char* name;
    test::PlatformMediaServer::Options server;
    const char* protocol;   // of the selected pair
    bool server_connected;  // DTLS completed
  };
  const Case cases[] = {
      {"udp and tcp, answering", {true, true, Dtls::kAnswer}, "udp", true},
      {"tcp only, answering", {false, true, Dtls::kAnswer}, "tcp", true},
      // No UDP candidate: no check, whatever DTLS does.
      {"tcp only, withholding DTLS", {false, true, Dtls::kWithhold}, "tcp", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer(c.server);
    Stream* s = Negotiate("pub-" + std::to_string(++n));
    ASSERT_TRUE(Wait([&] { return s->log->first(S::kConnected) >= 0; }, 20000));
    Pass(MrlPeerConnection::kForceTcpCheckDelayMs + 1000);
    EXPECT_EQ(s->log->states(), (std::vector<S>{S::kInited, S::kConnecting, S::kConnected}));
    EXPECT_EQ(SelectedProtocol(s), c.protocol);
    EXPECT_EQ(server_->last_state() == PcState::kConnected, c.server_connected);
    EXPECT_EQ(s->channel->state() == webrtc::DataChannelInterface::kOpen, c.server_connected);
    EXPECT_FALSE(Blacklisted());
    EXPECT_FALSE(reports_.Has("force use tcp"));
    OnOwner([&] { Close(s); });
    server_.reset();
  }
}

// The answer's candidates lead nowhere (the discard port, closed on
// loopback): ICE itself fails, the check finds no pair over UDP and lists
// nothing.
TEST_F(ForceTcpRunTest, UnreachableServerFailsByIceAlone) {
  StartServer({true, true, Dtls::kAnswer});
  Stream* s = Negotiate("pub-1", [](std::string* answer) {
    size_t lines = 0;
    for (size_t pos = answer->find("a=candidate:"); pos != std::string::npos;
         pos = answer->find("a=candidate:", pos + 1)) {
      // "a=candidate:<foundation> <component> <protocol> <priority> <ip> <port> ..."
      size_t field = pos;
      for (int i = 0; i < 5 && field != std::string::npos; ++i) {
        field = answer->find(' ', field + 1);
      }
      ASSERT_NE(field, std::string::npos);
      size_t end = answer->find(' ', field + 1);
      answer->replace(field + 1, end - field - 1, "9");
      ++lines;
    }
    ASSERT_GE(lines, 2u);
  });
  ASSERT_TRUE(Wait([&] { return s->log->first(S::kFailed) >= 0; }, 60000));
  Pass(MrlPeerConnection::kForceTcpCheckDelayMs);
  EXPECT_EQ(s->log->states(), (std::vector<S>{S::kInited, S::kConnecting, S::kFailed}));
  EXPECT_EQ(SelectedProtocol(s), "");
  EXPECT_FALSE(Blacklisted());
  EXPECT_FALSE(reports_.Has("force use tcp"));
}

}  // namespace
}  // namespace zelk
