// Frames from the network: the SEI reader must never read outside them,
// and every text it gives fits the limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "video/h264_sei_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const std::string& text : webrtc::H264SeiReader::ReadTexts(data, size)) {
    if (text.size() > webrtc::H264SeiReader::kMaxTextSize) abort();
    webrtc::H264SeiReader::IsValidUtf8Text(text);
  }
  return 0;
}
