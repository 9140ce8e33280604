#include "p2p/base/transport_report_logger.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "system_wrappers/include/field_trial.h"

namespace cricket {
namespace {

class LineSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string& message) override {
    std::lock_guard<std::mutex> lock(mu_);
    plain_.push_back(message);
  }
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity, uint32_t module_flags,
                    uint32_t log_type, bool report) override {
    if (!report) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (module_flags == rtc::kLogModuleLocal && log_type == rtc::kLogTypeWebrtc) {
      reports_.push_back(message);
    }
  }
  int Reports(const std::string& text) { return Count(reports_, text); }
  int Plain(const std::string& text) { return Count(plain_, text); }

 private:
  int Count(const std::vector<std::string>& lines, const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
  std::mutex mu_;
  std::vector<std::string> plain_, reports_;
};

struct Side {
  std::unique_ptr<P2PTransportChannel> ice;
  std::shared_ptr<rtc::SSLIdentity> identity;
  std::unique_ptr<DtlsTransport> dtls;
  std::unique_ptr<TransportReportLogger> logger;
};

// Two real transports on loopback, the second side's view of the first
// side's fingerprint tampered, so the handshake fails.
class TransportReportLoggerTest : public ::testing::Test {
 protected:
  void Run(std::function<void()> f) { net_->Invoke<void>(RTC_FROM_HERE, f); }

  void Connect(int media_type) {
    net_ = rtc::Thread::CreateWithSocketServer();
    net_->Start();
    Run([&] {
      Init(&a_, ICEROLE_CONTROLLING, 2, media_type);
      Init(&b_, ICEROLE_CONTROLLED, 1, media_type);
      a_.ice->SetRemoteIceParameters(b_.ice->local_ice_parameters());
      b_.ice->SetRemoteIceParameters(a_.ice->local_ice_parameters());
      for (const Candidate& c : b_.ice->local_candidates()) a_.ice->AddRemoteCandidate(c);
      auto fa = a_.identity->Fingerprint("sha-256");
      auto fb = b_.identity->Fingerprint("sha-256");
      fa->digest[3] ^= 0x20;
      a_.dtls->SetRemoteFingerprint(fb->algorithm,
                                    reinterpret_cast<const uint8_t*>(fb->digest.data()),
                                    fb->digest.size());
      b_.dtls->SetRemoteFingerprint(fa->algorithm,
                                    reinterpret_cast<const uint8_t*>(fa->digest.data()),
                                    fa->digest.size());
      // A digest of the wrong size is refused.
      const uint8_t short_digest[4] = {1, 2, 3, 4};
      a_.dtls->SetRemoteFingerprint("sha-256", short_digest, sizeof(short_digest));
      a_.dtls->SetDtlsRole(rtc::SSL_SERVER);
      b_.dtls->SetDtlsRole(rtc::SSL_CLIENT);
    });
    rtc::WaitWithFakeClock(
        clock_,
        [&] {
          return net_->Invoke<bool>(RTC_FROM_HERE, [&] {
            return b_.dtls->dtls_state() == webrtc::DtlsTransportState::kFailed;
          });
        },
        5000);
  }
  void Init(Side* s, IceRole role, uint64_t tiebreaker, int media_type) {
    NetworkAllowList allow;
    allow.entries.push_back("127.0.0.1");
    s->ice = std::make_unique<P2PTransportChannel>("t", 1, net_.get(), net_->socketserver(), allow,
                                                   IceConfig(), media_type);
    s->ice->SetIceRole(role);
    s->ice->SetIceTiebreaker(tiebreaker);
    s->ice->SetIceParameters(CreateRandomIceParameters());
    s->identity = rtc::SSLIdentity::CreateEcdsa("test");
    s->dtls = std::make_unique<DtlsTransport>(s->ice.get(), s->identity, media_type);
    s->logger = std::make_unique<TransportReportLogger>();
    s->logger->Attach(s->ice.get(), s->dtls.get());
    s->ice->MaybeStartGathering();
  }
  void TearDown() override {
    if (!net_) return;
    Run([this] {
      for (Side* s : {&a_, &b_}) {
        s->dtls.reset();
        s->ice.reset();
        s->logger.reset();
      }
    });
    net_->Stop();
  }

  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> net_;
  Side a_, b_;
};

TEST_F(TransportReportLoggerTest, MediaTransportsReportFailures) {
  LineSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
  Connect(/*media_type=*/1);
  rtc::LogMessage::RemoveLogToStream(&sink);
  EXPECT_GE(sink.Reports("iceReport P2PTransportChannel start ping"), 1);
  EXPECT_GE(sink.Reports("iceReport SwitchSelectedConnection:"), 1);
  EXPECT_GE(sink.Reports("iceReport dtls set state from:new,connecting"), 1);
  EXPECT_GE(sink.Reports("iceReport dtls dtlsHandshakeError:"), 1);
  EXPECT_EQ(sink.Reports("iceReport dtls SetRemoteFingerprint error,Couldn't set DTLS certificate digest:4"), 1);
  // Checks of pairs not yet writable are information lines.
  EXPECT_GE(sink.Plain(": Sent STUN ping, id="), 1);
}

TEST_F(TransportReportLoggerTest, DataTransportsWriteNoReportLines) {
  LineSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
  Connect(TransportReportLogger::kDataMediaType);
  rtc::LogMessage::RemoveLogToStream(&sink);
  EXPECT_EQ(sink.Reports("iceReport"), 0);
}

TEST_F(TransportReportLoggerTest, WarningLogTrialQuietsCheckLines) {
  webrtc::field_trial::InitFieldTrialsFromString("ZELK-DisableWarningLog/Enabled/");
  LineSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
  Connect(0);
  rtc::LogMessage::RemoveLogToStream(&sink);
  webrtc::field_trial::InitFieldTrialsFromString(nullptr);
  EXPECT_EQ(sink.Plain(": Sent STUN ping, id="), 0);
  EXPECT_GE(sink.Reports("iceReport dtls set state from:"), 1);
}

}  // namespace
}  // namespace cricket
