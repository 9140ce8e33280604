#include <cstddef>
#include <cstdint>

#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"

// Any payload from the network: parsed or dropped, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  webrtc::VideoRtpDepacketizerH264 depacketizer;
  auto parsed = depacketizer.Parse(data, size);
  if (parsed && parsed->video_payload.size() > size + 4 * size) __builtin_trap();
  return 0;
}
