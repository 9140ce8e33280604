#ifndef BENCH_COMMON_SRTP_REFERENCE_H_
#define BENCH_COMMON_SRTP_REFERENCE_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "benchmark/benchmark.h"

namespace zelk {
namespace bench {

// The packets of the SRTP benchmarks: a typical video packet.
constexpr size_t kRtpPayloadSize = 1100;
constexpr size_t kRtpHeaderSize = 12;
constexpr size_t kRtpBufferSize = 1500;

// The 30 bytes of master key and salt both sides are keyed with.
std::vector<uint8_t> SrtpBenchKey();

// A plain RTP packet (payload type 96, SSRC 0x11223344) with sequence number `seq`, of
// kRtpHeaderSize + kRtpPayloadSize bytes; `out` holds kRtpBufferSize.
void FillRtpPacket(uint16_t seq, uint8_t* out);

// The reference run: bare libsrtp2 protect then unprotect of those packets with that key
// (AES-CM-128 with HMAC-SHA1-80), one packet an iteration.
void BareSrtpRoundTrips(benchmark::State& state);

}  // namespace bench
}  // namespace zelk

#endif  // BENCH_COMMON_SRTP_REFERENCE_H_
