#include "modules/rtp_rtcp/source/video_timing_extension.h"

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {

bool VideoSendTiming::operator==(const VideoSendTiming& o) const {
  return flags == o.flags && encode_start_delta_ms == o.encode_start_delta_ms &&
         encode_finish_delta_ms == o.encode_finish_delta_ms &&
         packetization_finish_delta_ms == o.packetization_finish_delta_ms &&
         pacer_exit_delta_ms == o.pacer_exit_delta_ms &&
         network_timestamp_delta_ms == o.network_timestamp_delta_ms &&
         network2_timestamp_delta_ms == o.network2_timestamp_delta_ms;
}

bool VideoTimingExtension::Parse(const uint8_t* data, size_t size, VideoSendTiming* timing) {
  size_t off = 0;
  if (size == kValueSizeBytes) {
    timing->flags = data[0];
    off = 1;
  } else if (size == kLegacyValueSizeBytes) {
    timing->flags = 0;
  } else {
    return false;
  }
  timing->encode_start_delta_ms = ReadBe16(data + off);
  timing->encode_finish_delta_ms = ReadBe16(data + off + 2);
  timing->packetization_finish_delta_ms = ReadBe16(data + off + 4);
  timing->pacer_exit_delta_ms = ReadBe16(data + off + 6);
  timing->network_timestamp_delta_ms = ReadBe16(data + off + 8);
  timing->network2_timestamp_delta_ms = ReadBe16(data + off + 10);
  return true;
}

bool VideoTimingExtension::Write(uint8_t* data, size_t size, const VideoSendTiming& timing) {
  if (size != kValueSizeBytes)
    return false;
  data[0] = timing.flags;
  WriteBe16(data + 1, timing.encode_start_delta_ms);
  WriteBe16(data + 3, timing.encode_finish_delta_ms);
  WriteBe16(data + 5, timing.packetization_finish_delta_ms);
  WriteBe16(data + 7, timing.pacer_exit_delta_ms);
  WriteBe16(data + 9, timing.network_timestamp_delta_ms);
  WriteBe16(data + 11, timing.network2_timestamp_delta_ms);
  return true;
}

}  // namespace webrtc
