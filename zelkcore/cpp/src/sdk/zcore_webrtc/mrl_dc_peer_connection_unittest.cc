/*
 * Drives MrlDataChannelPeerConnection against a real platform connection, once through a full
 * negotiation with a local service process and otherwise by calling its observer methods directly.
 * The fixture starts its own rtc::Thread, and the wrapper is created there, which makes that
 * thread its owner. Test bodies run on the gtest thread and reach the wrapper and the Recorder
 * mostly through Run, WaitFor and States, which hop to the owner thread. The recorded signal order
 * is then compared with an exact expected sequence.
 */
#include "sdk/zcore_webrtc/mrl_dc_peer_connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json_helpers.h"
#include "net/http/mrl_http_client.h"
#include "pc/peer_connection_test_util.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "support/service_process.h"

namespace zelk {
namespace {

using IceState = webrtc::PeerConnectionInterface::IceConnectionState;
using PcState = webrtc::PeerConnectionInterface::PeerConnectionState;

// What the wrapper signalled, read on its thread.
class Recorder : public sigslot::has_slots<> {
 public:
  // The vectors have no lock: the wrapper emits on its owner thread, and the tests read them there
  // by invoking onto it.
  void OnState(const std::string& id, ConnectionState state, const std::string& address) {
    ids.push_back(id);
    states.push_back(state);
    addresses.push_back(address);
  }
  void OnSdp(const std::string&, const std::string& sdp) { sdps.push_back(sdp); }
  void OnError(const std::string&, const std::string& error) { errors.push_back(error); }

  std::vector<std::string> ids;
  std::vector<ConnectionState> states;
  std::vector<std::string> addresses;
  std::vector<std::string> sdps;
  std::vector<std::string> errors;
};

// Collects log lines under a mutex, because lines may be written by the owner thread or a platform
// thread while the test thread counts.
class LineSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string& message) override {
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(message);
  }
  size_t Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu);
    size_t n = 0;
    // Adds one per line that contains the text, so a line holding it twice still counts once.
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
  std::mutex mu;
  std::vector<std::string> lines;
};

class MrlDcPeerConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = rtc::Thread::Create();
    thread_->SetName("zelkcore_thread", nullptr);
    ASSERT_TRUE(thread_->Start());
    factory_ = webrtc::CreateModularPeerConnectionFactory(
        webrtc::PeerConnectionFactoryDependencies());
    webrtc::PeerConnectionFactoryInterface::Options options;
    // Restricting the networks to loopback makes the selected remote address predictable; the
    // first test compares it with 127.0.0.1.
    options.network_allow_list = {"127.0.0.1"};
    factory_->SetOptions(options);
  }

  void TearDown() override {
    // The observer is removed and the references are dropped on the owner thread, while that
    // thread still runs; after Stop an invoke could no longer do this work.
    Run([this] {
      if (channel_) channel_->UnregisterObserver();
      if (dc_) dc_->Close();
      dc_ = nullptr;
      channel_ = nullptr;
    });
    // The owner thread first: a task still in flight there (a close run
    // while it waited on the signaling thread) must finish before the
    // factory takes the platform threads away.
    thread_->Stop();
    factory_ = nullptr;
  }

  // Blocks until f has run on the owner thread, so lambdas may capture locals of the test by
  // reference.
  void Run(std::function<void()> f) { thread_->Invoke<void>(RTC_FROM_HERE, f); }

  // Polls cond on the owner thread, where the recorded data is written. Only the sleeps count
  // towards the limit: with the default 20000 and steps of 10 there are 2000 checks, and the time
  // cond itself takes comes on top.
  bool WaitFor(std::function<bool()> cond, int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (thread_->Invoke<bool>(RTC_FROM_HERE, cond)) return true;
      rtc::Thread::SleepMs(10);
    }
    return false;
  }

  // A wrapper with a real, unconnected platform connection and one channel.
  void MakeWrapper(bool log_enabled) {
    Run([this, log_enabled] {
      // Create has to run inside this task, since the wrapper takes the creating thread as its
      // owner. The slots are connected before SetPeerConnection, so early states such as the
      // kInited that the tests expect first are recorded.
      dc_ = MrlDataChannelPeerConnection::Create("dc-1", log_enabled);
      dc_->SignalPeerConnectionChanged.connect(&rec_, &Recorder::OnState);
      dc_->SignalPeerSdpCreated.connect(&rec_, &Recorder::OnSdp);
      dc_->SignalPeerError.connect(&rec_, &Recorder::OnError);
      webrtc::PeerConnectionInterface::RTCConfiguration config;
      config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
      // The platform keeps the observer as a plain pointer, so dc_ must hold its reference for as
      // long as the connection can call back.
      dc_->SetPeerConnection(factory_->CreatePeerConnection(config, nullptr, nullptr, dc_.get()));
      webrtc::DataChannelInit init;
      channel_ = dc_->CreateDataChannel("dc-1_DTS", &init);
    });
  }

  std::vector<ConnectionState> States() {
    // Returns a copy made on the owner thread, so the caller can compare it without racing a later
    // signal.
    return thread_->Invoke<std::vector<ConnectionState>>(RTC_FROM_HERE,
                                                         [this] { return rec_.states; });
  }

  std::unique_ptr<rtc::Thread> thread_;
  webrtc::test::MessageLog log_;
  rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
  rtc::scoped_refptr<MrlDataChannelPeerConnection> dc_;
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel_;
  Recorder rec_;
};

TEST_F(MrlDcPeerConnectionTest, OffersByHttpAndCarriesTextBothWays) {
  test::ServiceProcess service;
  ASSERT_TRUE(service.Start({"media"})) << service.error();
  MakeWrapper(true);
  webrtc::test::MessageLog& log = log_;
  Run([&] {
    ASSERT_TRUE(channel_);
    channel_->RegisterObserver(&log);
    dc_->CreateOffer(webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
  });
  ASSERT_TRUE(WaitFor([this] { return !rec_.sdps.empty(); }));
  std::string offer = thread_->Invoke<std::string>(RTC_FROM_HERE, [this] { return rec_.sdps[0]; });
  EXPECT_EQ(offer, thread_->Invoke<std::string>(RTC_FROM_HERE, [this] { return dc_->local_sdp(); }));

  // The offer body of the application data channel, as it posts it.
  Json::Value body;
  body["sdp"] = offer;
  body["type"] = "offer";
  body["app_id"] = "app";
  std::string answer_text;
  MrlError http_error;
  // The callback writes to locals by reference and the assertions read them straight after the
  // call, so the test relies on the callback having run before RequestPost returns.
  MrlHttpClient::RequestPost(
      8000, "http://127.0.0.1:" + std::to_string(service.port("media")) + "/dc/1",
      JsonValueToString(body), [&](const std::string& text, const MrlError& error) {
        answer_text = text;
        http_error = error;
      });
  ASSERT_EQ(0, http_error.code) << http_error.message;
  Json::Value answer;
  ASSERT_TRUE(ParseJson(answer_text, &answer)) << answer_text;
  ASSERT_TRUE(answer["sdp"].isString()) << answer_text;
  Run([&] { dc_->ProcessSdpDescription(answer["sdp"].asString()); });

  // Connection state and channel state advance separately, so both are awaited before anything is
  // sent.
  ASSERT_TRUE(WaitFor([this] {
    return !rec_.states.empty() && rec_.states.back() == ConnectionState::kConnected &&
           channel_->state() == webrtc::DataChannelInterface::kOpen;
  }));
  EXPECT_EQ("127.0.0.1",
            thread_->Invoke<std::string>(RTC_FROM_HERE, [this] { return dc_->selected_address(); }));
  // Comparing the whole vector also catches a repeated or additional state, which a look at the
  // last entry would miss.
  std::vector<ConnectionState> want = {ConnectionState::kInited, ConnectionState::kConnecting,
                                       ConnectionState::kConnected};
  EXPECT_EQ(want, States());

  Run([&] { ASSERT_TRUE(channel_->Send(webrtc::DataBuffer("hello server"))); });
  Json::Value wait;
  wait["what"] = "message";
  wait["label"] = "dc-1_DTS";
  wait["timeout_ms"] = 10000;
  Json::Value got = service.Control("media/wait", wait);
  ASSERT_TRUE(got["reached"].asBool()) << JsonValueToString(got);
  EXPECT_EQ("hello server", got["items"][0]["text"].asString());
  Json::Value push;
  push["text"] = "hello client";
  ASSERT_TRUE(service.Control("media/send", push)["ok"].asBool());
  // Two messages are due: the service's echo of the text sent above, then the pushed one. The echo
  // is expected first because its text went out before the push was requested.
  ASSERT_TRUE(WaitFor([&] { return log.count() >= 2; }));
  {
    std::lock_guard<std::mutex> lock(log.mu);
    EXPECT_EQ("echo:hello server", log.messages[0]);
    EXPECT_EQ("hello client", log.messages[1]);
  }

  Run([&] {
    channel_->UnregisterObserver();
    dc_->Close();
  });
  EXPECT_EQ(ConnectionState::kClosed, States().back());
}

TEST_F(MrlDcPeerConnectionTest, UnparsableAnswerIsAnErrorAndKeepsState) {
  MakeWrapper(true);
  Run([this] { dc_->CreateOffer(webrtc::PeerConnectionInterface::RTCOfferAnswerOptions()); });
  ASSERT_TRUE(WaitFor([this] { return !rec_.sdps.empty(); }));
  Run([this] { dc_->ProcessSdpDescription("this is no sdp"); });
  // A rejected description must give exactly one error with some text, while the state stays at
  // kConnecting instead of turning to failed.
  Run([this] {
    ASSERT_EQ(1u, rec_.errors.size());
    EXPECT_FALSE(rec_.errors[0].empty());
    EXPECT_EQ(ConnectionState::kConnecting, dc_->state());
  });
}

TEST_F(MrlDcPeerConnectionTest, IceStateTable) {
  // One row per wrapper: the ice states are fed first, then the pc states, and signalled lists
  // what must follow kInited.
  struct Case {
    std::vector<IceState> ice;
    std::vector<PcState> pc;
    std::vector<ConnectionState> signalled;  // after Inited
  };
  // Repeats collapse: two ICE failures give one kFailed, and an ICE failure followed by a
  // connection failure also gives one. Checking, Completed and Closed signal nothing, and
  // kConnected after kFailed in the last row adds no state.
  const Case cases[] = {
      {{IceState::kIceConnectionFailed, IceState::kIceConnectionFailed}, {},
       {ConnectionState::kFailed}},
      {{IceState::kIceConnectionDisconnected, IceState::kIceConnectionConnected}, {},
       {ConnectionState::kDisconnected, ConnectionState::kConnected}},
      {{IceState::kIceConnectionChecking, IceState::kIceConnectionCompleted,
        IceState::kIceConnectionClosed},
       {},
       {}},
      {{IceState::kIceConnectionFailed}, {PcState::kFailed}, {ConnectionState::kFailed}},
      {{}, {PcState::kFailed, PcState::kFailed, PcState::kConnected}, {ConnectionState::kFailed}},
  };
  for (const Case& c : cases) {
    // The recorder is shared by the rows, and the previous row's Close has added a state after its
    // comparison. Clearing before MakeWrapper leaves kInited as the first entry.
    rec_.states.clear();
    MakeWrapper(false);
    // Called from the test thread, as the platform would call from a foreign thread, so the
    // handlers are posted to the owner thread.
    for (IceState s : c.ice) dc_->OnIceConnectionChange(s);
    for (PcState s : c.pc) dc_->OnConnectionChange(s);
    // Runs behind the posted handlers.
    Run([] {});
    std::vector<ConnectionState> want = {ConnectionState::kInited};
    want.insert(want.end(), c.signalled.begin(), c.signalled.end());
    EXPECT_EQ(want, States());
    Run([this] {
      dc_->Close();
      dc_ = nullptr;
    });
  }
}

TEST_F(MrlDcPeerConnectionTest, LateIceStateAfterCloseChangesNothing) {
  MakeWrapper(false);
  // Queued behind a task that closes the wrapper: Close flushes it.
  Run([this] {
    dc_->OnIceConnectionChange(IceState::kIceConnectionDisconnected);
    dc_->OnConnectionChange(PcState::kFailed);
    dc_->Close();
    EXPECT_EQ(ConnectionState::kClosed, dc_->state());
  });
  // The exact sequence shows that neither kDisconnected nor kFailed was signalled, before or after
  // kClosed.
  std::vector<ConnectionState> want = {ConnectionState::kInited, ConnectionState::kClosed};
  EXPECT_EQ(want, States());
}

TEST_F(MrlDcPeerConnectionTest, CloseWithLogsOffWritesNoLineAndStillSignalsClosed) {
  LineSink sink;
  // The lowest severity is requested so that a line of a higher level cannot slip past the sink.
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_VERBOSE);
  MakeWrapper(false);
  Run([this] { dc_->Close(); });
  // The sink lives on the stack, so it must be detached before the test returns; here that also
  // ends the collecting before the counts.
  rtc::LogMessage::RemoveLogToStream(&sink);
  EXPECT_EQ(0u, sink.Count(" for connection id : "));
  EXPECT_EQ(0u, sink.Count("owned_thread name:"));
  EXPECT_EQ(ConnectionState::kClosed, States().back());
}

}  // namespace
}  // namespace zelk
