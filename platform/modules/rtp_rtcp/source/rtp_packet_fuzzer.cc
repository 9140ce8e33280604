// Parses arbitrary bytes as an RTP packet with every extension registered,
// reads each extension, and checks that a parsed packet rebuilds cleanly.

#include <cstddef>
#include <cstdint>

#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc;
  RtpHeaderExtensionMap map;
  map.Register<TransmissionOffset>(1);
  map.Register<AudioLevel>(2);
  map.Register<AudioRetransmitExtension>(3);
  map.Register<AbsoluteSendTime>(4);
  map.Register<VideoOrientation>(5);
  map.Register<TransportSequenceNumber>(6);
  map.Register<PlayoutDelayLimits>(7);
  map.Register<VideoContentTypeExtension>(8);
  map.Register<VideoTimingExtension>(9);
  map.Register<RtpStreamId>(10);
  map.Register<RepairedRtpStreamId>(11);
  map.Register<RtpMid>(12);
  map.Register<FrameMarkingExtension>(13);
  RtpPacketReceived packet(&map);
  if (!packet.Parse(data, size))
    return 0;
  RTPHeader header;
  packet.GetHeader(&header);
  // Rewriting a value and dropping one must keep the payload intact.
  size_t payload = packet.payload_size();
  packet.SetExtension<RtpMid>("fuzz");
  packet.RemoveExtension(kRtpExtensionAudioLevel);
  if (packet.payload_size() != payload)
    __builtin_trap();
  return 0;
}
