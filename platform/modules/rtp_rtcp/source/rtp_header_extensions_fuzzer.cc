// Feeds arbitrary values to every header extension reader; whatever reads
// must write back to a value that reads the same.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_header_extensions.h"

namespace {

template <typename Extension>
void Check(const uint8_t* data, size_t size) {
  typename Extension::value_type value{};
  if (!Extension::Parse(data, size, &value))
    return;
  size_t value_size = Extension::ValueSize(value);
  std::vector<uint8_t> out(value_size);
  if (value_size == 0 || !Extension::Write(out.data(), out.size(), value))
    return;
  typename Extension::value_type again{};
  if (!Extension::Parse(out.data(), out.size(), &again) || !(again == value))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc;
  Check<TransmissionOffset>(data, size);
  Check<AudioLevel>(data, size);
  Check<AudioRetransmitExtension>(data, size);
  Check<AbsoluteSendTime>(data, size);
  Check<VideoOrientation>(data, size);
  Check<TransportSequenceNumber>(data, size);
  Check<PlayoutDelayLimits>(data, size);
  Check<VideoContentTypeExtension>(data, size);
  Check<VideoTimingExtension>(data, size);
  Check<RtpMid>(data, size);
  Check<FrameMarkingExtension>(data, size);
  return 0;
}
