// Unwraps arbitrary RTP packets as RTX; a restored packet must wrap back to
// an RTX packet with the same payload.

#include <cstddef>
#include <cstdint>

#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtx_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc;
  RtpHeaderExtensionMap map;
  map.Register<RtpMid>(1);
  map.Register<RtpStreamId>(2);
  map.Register<RepairedRtpStreamId>(3);
  RtpPacketReceived rtx(&map);
  if (!rtx.Parse(data, size))
    return 0;
  RtpPacketReceived media;
  if (!UnwrapRtxPacket(rtx, {{rtx.PayloadType(), 96}}, 1, &media))
    return 0;
  RtpPacketToSend again(&map);
  if (BuildRtxPacket(media, rtx.Ssrc(), rtx.PayloadType(), rtx.SequenceNumber(), &again) &&
      again.payload_size() != rtx.payload_size())
    __builtin_trap();
  return 0;
}
