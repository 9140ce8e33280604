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

  // With `tamper` the handshake fails; otherwise both sides connect.
  void Connect(int media_type, bool tamper = true) {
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
      if (tamper) fa->digest[3] ^= 0x20;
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
            return tamper ? b_.dtls->dtls_state() == webrtc::DtlsTransportState::kFailed
                          : a_.dtls->writable() && b_.dtls->writable();
          });
        },
        5000);
  }
  void Init(Side* s, IceRole role, uint64_t tiebreaker, int media_type, bool identity = true) {
    NetworkAllowList allow;
    allow.entries.push_back("127.0.0.1");
    s->ice = std::make_unique<P2PTransportChannel>("t", 1, net_.get(), net_->socketserver(), allow,
                                                   IceConfig(), media_type);
    s->ice->SetIceRole(role);
    s->ice->SetIceTiebreaker(tiebreaker);
    s->ice->SetIceParameters(CreateRandomIceParameters());
    if (identity) s->identity = rtc::SSLIdentity::CreateEcdsa("test");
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

// A setup step OpenSSL refuses writes its own line, not the one of a
// handshake that cannot start.
struct SetupCase {
  const char* name;
  bool identity;
  const char* srtp_profiles;  // empty: ours
  const char* line;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class TransportReportSetupTest : public TransportReportLoggerTest,
                                 public ::testing::WithParamInterface<SetupCase> {};

TEST_P(TransportReportSetupTest, RefusedSetupStepIsReportedByName) {
  const SetupCase c = GetParam();
  for (int media_type : {1, TransportReportLogger::kDataMediaType}) {
    SCOPED_TRACE(media_type);
    net_ = rtc::Thread::CreateWithSocketServer();
    net_->Start();
    LineSink sink;
    rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
    DtlsTransport::SetSrtpProfilesForTesting(c.srtp_profiles);
    Run([&] {
      Init(&a_, ICEROLE_CONTROLLING, 2, media_type, c.identity);
      EXPECT_FALSE(a_.dtls->SetDtlsRole(rtc::SSL_SERVER));
      EXPECT_EQ(webrtc::DtlsTransportState::kFailed, a_.dtls->dtls_state());
    });
    DtlsTransport::SetSrtpProfilesForTesting("");
    rtc::LogMessage::RemoveLogToStream(&sink);
    const bool media = media_type != TransportReportLogger::kDataMediaType;
    EXPECT_EQ(media ? 1 : 0, sink.Reports(c.line));
    EXPECT_EQ(0, sink.Reports("iceReport dtls Couldn't start DTLS handshake"));
    TearDown();
    net_.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TransportReportSetupTest,
    ::testing::Values(SetupCase{"NoCertificate", false, "",
                                "iceReport dtls Couldn't set DTLS certificate digest"},
                      SetupCase{"UnknownSrtpProfile", true, "SRTP_NO_SUCH_PROFILE",
                                "iceReport dtls Couldn't set DTLS-SRTP ciphers"}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return info.param.name; });

TEST_F(TransportReportLoggerTest, WriteErrorIsReported) {
  LineSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
  Connect(/*media_type=*/0, /*tamper=*/false);
  // More than a DTLS record can carry: OpenSSL refuses the write.
  std::string big(20000, 'x');
  Run([&] {
    ASSERT_TRUE(a_.dtls->writable());
    EXPECT_EQ(-1, a_.dtls->SendPacket(big.data(), big.size()));
    EXPECT_EQ(2, a_.dtls->SendPacket("ok", 2));
    EXPECT_TRUE(a_.dtls->writable());
  });
  rtc::LogMessage::RemoveLogToStream(&sink);
  EXPECT_EQ(1, sink.Reports("iceReport dtls transport error, err=1,DtlsTransport["));
  EXPECT_EQ(0, sink.Reports("read_error="));
}

}  // namespace
}  // namespace cricket
