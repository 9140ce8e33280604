// Packets per second through SRTP protect and unprotect: our session
// wrapper against the same libsrtp2 calls made bare, same key, same packet,
// same run. The last line is the ratio of packets per second (1.0: the
// wrapper costs nothing; below 1: it is slower).

#include <cstdio>
#include <vector>

#include "bench/common/srtp_reference.h"
#include "bench/common/summary_reporter.h"
#include "benchmark/benchmark.h"
#include "modules/rtp_rtcp/source/srtp_session.h"
#include "rtc_base/logging.h"

namespace {

using zelk::bench::kRtpHeaderSize;
using zelk::bench::kRtpPayloadSize;

void BM_SrtpOurs(benchmark::State& state) {
  webrtc::SrtpSession sender;
  webrtc::SrtpSession receiver;
  std::vector<uint8_t> key = zelk::bench::SrtpBenchKey();
  if (!sender.SetSend(webrtc::SrtpCryptoSuite::kAesCm128HmacSha1_80, key) ||
      !receiver.SetReceive(webrtc::SrtpCryptoSuite::kAesCm128HmacSha1_80, key)) {
    state.SkipWithError("keying failed");
    return;
  }
  uint8_t buffer[zelk::bench::kRtpBufferSize];
  uint16_t seq = 0;
  for (auto _ : state) {
    zelk::bench::FillRtpPacket(seq++, buffer);
    size_t size = 0;
    if (!sender.ProtectRtp(buffer, kRtpHeaderSize + kRtpPayloadSize, sizeof(buffer), &size) ||
        !receiver.UnprotectRtp(buffer, size, &size)) {
      state.SkipWithError("SRTP failed");
      return;
    }
    benchmark::DoNotOptimize(buffer[kRtpHeaderSize]);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SrtpReference(benchmark::State& state) {
  zelk::bench::BareSrtpRoundTrips(state);
}

BENCHMARK(BM_SrtpOurs)->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_SrtpReference)->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);
  zelk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Rate("BM_SrtpOurs");
  const double reference = reporter.Rate("BM_SrtpReference");
  printf("srtp protect+unprotect packets/s (%zu-byte payload): ours %.0f, bare libsrtp2 %.0f\n",
         kRtpPayloadSize, ours, reference);
  printf("compared: packets per second, ours over bare libsrtp2, median of %d runs (higher is "
         "better)\n",
         zelk::bench::kRepetitions);
  zelk::bench::PrintRatio("srtp_protect", ours, reference);
  return 0;
}
