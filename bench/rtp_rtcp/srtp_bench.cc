// Packets per second through SRTP protect and unprotect: our session
// wrapper against the same libsrtp2 calls made bare, same key, same packet,
// same run. The last line is the ratio of packets per second (1.0: the
// wrapper costs nothing; below 1: it is slower).

#include <srtp2/srtp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "modules/rtp_rtcp/source/srtp_session.h"
#include "rtc_base/logging.h"

namespace {

constexpr size_t kPayloadSize = 1100;  // a typical video packet
constexpr size_t kHeaderSize = 12;
constexpr size_t kBufferSize = 1500;

std::vector<uint8_t> Key() {
  std::vector<uint8_t> key(30);
  for (size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<uint8_t>(i * 13 + 1);
  return key;
}

// A plain RTP packet with sequence number `seq`.
void FillPacket(uint16_t seq, uint8_t* out) {
  static const std::vector<uint8_t> payload(kPayloadSize, 0x5C);
  const uint8_t header[kHeaderSize] = {0x80, 0x60, 0, 0, 0, 0, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44};
  memcpy(out, header, kHeaderSize);
  out[2] = static_cast<uint8_t>(seq >> 8);
  out[3] = static_cast<uint8_t>(seq);
  memcpy(out + kHeaderSize, payload.data(), payload.size());
}

void BM_SrtpOurs(benchmark::State& state) {
  webrtc::SrtpSession sender;
  webrtc::SrtpSession receiver;
  std::vector<uint8_t> key = Key();
  if (!sender.SetSend(webrtc::SrtpCryptoSuite::kAesCm128HmacSha1_80, key) ||
      !receiver.SetReceive(webrtc::SrtpCryptoSuite::kAesCm128HmacSha1_80, key)) {
    state.SkipWithError("keying failed");
    return;
  }
  uint8_t buffer[kBufferSize];
  uint16_t seq = 0;
  for (auto _ : state) {
    FillPacket(seq++, buffer);
    size_t size = 0;
    if (!sender.ProtectRtp(buffer, kHeaderSize + kPayloadSize, sizeof(buffer), &size) ||
        !receiver.UnprotectRtp(buffer, size, &size)) {
      state.SkipWithError("SRTP failed");
      return;
    }
    benchmark::DoNotOptimize(buffer[kHeaderSize]);
  }
  state.SetItemsProcessed(state.iterations());
}

srtp_t Create(bool outbound, std::vector<uint8_t>* key) {
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
  policy.key = key->data();
  policy.window_size = 1024;
  policy.allow_repeat_tx = 1;
  srtp_t session = nullptr;
  return srtp_create(&session, &policy) == srtp_err_status_ok ? session : nullptr;
}

void BM_SrtpReference(benchmark::State& state) {
  srtp_init();
  std::vector<uint8_t> key = Key();
  srtp_t sender = Create(true, &key);
  srtp_t receiver = Create(false, &key);
  if (sender == nullptr || receiver == nullptr) {
    state.SkipWithError("srtp_create failed");
    return;
  }
  uint8_t buffer[kBufferSize];
  uint16_t seq = 0;
  for (auto _ : state) {
    FillPacket(seq++, buffer);
    int len = static_cast<int>(kHeaderSize + kPayloadSize);
    if (srtp_protect(sender, buffer, &len) != srtp_err_status_ok ||
        srtp_unprotect(receiver, buffer, &len) != srtp_err_status_ok) {
      state.SkipWithError("SRTP failed");
      break;
    }
    benchmark::DoNotOptimize(buffer[kHeaderSize]);
  }
  state.SetItemsProcessed(state.iterations());
  srtp_dealloc(sender);
  srtp_dealloc(receiver);
}

BENCHMARK(BM_SrtpOurs)->MinTime(1.0);
BENCHMARK(BM_SrtpReference)->MinTime(1.0);

// Keeps each run's packets per second for the summary line.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred)
        continue;
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end())
        rates[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& r = reporter.rates;
  const char* ours = "BM_SrtpOurs";
  const char* reference = "BM_SrtpReference";
  printf("srtp protect+unprotect packets/s (%zu-byte payload): ours %.0f, bare libsrtp2 %.0f\n",
         kPayloadSize, r.count(ours) ? r[ours] : 0.0, r.count(reference) ? r[reference] : 0.0);
  if (r.count(ours) && r.count(reference) && r[reference] > 0)
    printf("srtp_protect: ours/reference = %.2f\n", r[ours] / r[reference]);
  else
    printf("srtp_protect: ours/reference = nan\n");
  return 0;
}
