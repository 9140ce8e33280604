// Hands arbitrary bytes to SRTP and SRTCP unprotection: nothing may crash,
// and nothing forged may pass.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/rtp_rtcp/source/srtp_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc;
  static SrtpSession* session = [] {
    auto* s = new SrtpSession();
    std::vector<uint8_t> key(30, 0x5A);
    s->SetReceive(SrtpCryptoSuite::kAesCm128HmacSha1_80, key);
    return s;
  }();
  std::vector<uint8_t> rtp(data, data + size);
  std::vector<uint8_t> rtcp = rtp;
  // A random 80-bit tag matching is not something a fuzzer will find.
  if (session->UnprotectRtp(&rtp) || session->UnprotectRtcp(&rtcp))
    __builtin_trap();
  return 0;
}
