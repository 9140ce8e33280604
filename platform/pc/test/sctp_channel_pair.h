#ifndef PC_TEST_SCTP_CHANNEL_PAIR_H_
#define PC_TEST_SCTP_CHANNEL_PAIR_H_

// Two data-channel stacks (ICE, DTLS, SCTP, controller) on one network
// thread over loopback, on the fake clock, for the data channel tests.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "p2p/base/dtls_transport.h"
#include "p2p/base/p2p_transport_channel.h"
#include "pc/data_channel_controller.h"
#include "pc/sctp_transport.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/thread.h"

namespace webrtc {
namespace test {

constexpr int kMaxMessage = 2 * 1024 * 1024;

// What a channel's observer saw, read from the test thread.
class ChannelLog : public DataChannelObserver {
 public:
  explicit ChannelLog(DataChannelInterface* ch) : ch_(ch) {}
  void OnStateChange() override {
    std::lock_guard<std::mutex> lock(mu);
    states.push_back(ch_->state());
  }
  void OnMessage(const DataBuffer& b) override {
    std::lock_guard<std::mutex> lock(mu);
    messages.push_back(b.data.ToString());
    binary.push_back(b.binary);
  }
  void OnBufferedAmountChange(uint64_t sent) override {
    std::lock_guard<std::mutex> lock(mu);
    sent_total += sent;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu);
    return messages.size();
  }
  std::mutex mu;
  std::vector<DataChannelInterface::DataState> states;
  std::vector<std::string> messages;
  std::vector<bool> binary;
  uint64_t sent_total = 0;

 private:
  DataChannelInterface* ch_;
};

struct Peer {
  std::unique_ptr<cricket::P2PTransportChannel> ice;
  std::shared_ptr<rtc::SSLIdentity> identity;
  std::unique_ptr<cricket::DtlsTransport> dtls;
  std::unique_ptr<cricket::SctpTransport> sctp;
  std::unique_ptr<DataChannelController> controller;
  std::mutex mu;
  std::vector<rtc::scoped_refptr<DataChannelInterface>> remote_channels;
};

class SctpChannelPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = rtc::Thread::CreateWithSocketServer();
    net_->Start();
    sig_ = rtc::Thread::Create();
    sig_->Start();
    Run([this] {
      Init(&a_, cricket::ICEROLE_CONTROLLING, 2);
      Init(&b_, cricket::ICEROLE_CONTROLLED, 1);
      a_.ice->SetRemoteIceParameters(b_.ice->local_ice_parameters());
      b_.ice->SetRemoteIceParameters(a_.ice->local_ice_parameters());
      for (const auto& c : b_.ice->local_candidates()) a_.ice->AddRemoteCandidate(c);
      for (auto [to, from] : {std::pair<Peer*, Peer*>{&a_, &b_}, {&b_, &a_}}) {
        auto fp = from->identity->Fingerprint("sha-256");
        to->dtls->SetRemoteFingerprint(fp->algorithm,
                                       reinterpret_cast<const uint8_t*>(fp->digest.data()),
                                       fp->digest.size());
      }
      a_.dtls->SetDtlsRole(rtc::SSL_SERVER);
      b_.dtls->SetDtlsRole(rtc::SSL_CLIENT);
      a_.controller->SetTransport(a_.sctp.get(), rtc::SSL_SERVER);
      b_.controller->SetTransport(b_.sctp.get(), rtc::SSL_CLIENT);
    });
  }

  void Init(Peer* p, cricket::IceRole role, uint64_t tiebreaker) {
    cricket::NetworkAllowList allow;
    allow.entries.push_back("127.0.0.1");
    p->ice = std::make_unique<cricket::P2PTransportChannel>("d", 1, net_.get(),
                                                            net_->socketserver(), allow);
    p->ice->SetIceRole(role);
    p->ice->SetIceTiebreaker(tiebreaker);
    p->ice->SetIceParameters(cricket::CreateRandomIceParameters());
    p->ice->MaybeStartGathering();
    p->identity = rtc::SSLIdentity::CreateEcdsa("dc");
    p->dtls = std::make_unique<cricket::DtlsTransport>(p->ice.get(), p->identity, 2);
    p->sctp = std::make_unique<cricket::SctpTransport>(net_.get(), p->dtls.get());
    p->sctp->Start(5000, 5000, remote_max_message_);
    p->controller = std::make_unique<DataChannelController>(
        sig_.get(), net_.get(), [p](rtc::scoped_refptr<DataChannelInterface> ch) {
          std::lock_guard<std::mutex> lock(p->mu);
          p->remote_channels.push_back(ch);
        });
  }

  void TearDown() override {
    Run([this] {
      for (Peer* p : {&a_, &b_}) {
        p->controller->OnTransportGone();
        p->sctp.reset();
        p->dtls.reset();
        p->ice.reset();
      }
    });
    sig_->Stop();
    net_->Stop();
    a_.remote_channels.clear();
    b_.remote_channels.clear();
  }

  void Run(std::function<void()> f) { net_->Invoke<void>(RTC_FROM_HERE, f); }
  bool WaitFor(std::function<bool()> cond, int max_ms = 10000) {
    return rtc::WaitWithFakeClock(clock_, cond, max_ms, 10, std::chrono::microseconds(500));
  }
  bool WaitOpen(DataChannelInterface* ch) {
    return WaitFor([ch] { return ch->state() == DataChannelInterface::kOpen; });
  }
  rtc::scoped_refptr<DataChannelInterface> WaitRemote(Peer* p) {
    rtc::scoped_refptr<DataChannelInterface> ch;
    WaitFor([&] {
      std::lock_guard<std::mutex> lock(p->mu);
      if (!p->remote_channels.empty()) ch = p->remote_channels.back();
      return ch != nullptr;
    });
    return ch;
  }

  // The a=max-message-size each side is given for its peer.
  int remote_max_message_ = kMaxMessage;
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> net_, sig_;
  Peer a_, b_;
};

}  // namespace test
}  // namespace webrtc

#endif  // PC_TEST_SCTP_CHANNEL_PAIR_H_
