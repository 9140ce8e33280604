#include "modules/video_coding/receive/video_packet_parser.h"

#include <utility>

#include "modules/rtp_rtcp/source/video_orientation.h"

namespace webrtc {

ParsedVideoPacket ParseVideoPacket(const RtpPacketReceived& rtp, VideoRtpDepacketizer* depacketizer,
                                   int times_nacked) {
  ParsedVideoPacket result;
  if (rtp.payload_size() == 0) {
    result.kind = ParsedVideoPacket::Kind::kPadding;
    return result;
  }
  std::optional<VideoRtpDepacketizer::ParsedRtpPayload> parsed =
      depacketizer->Parse(rtp.payload(), rtp.payload_size());
  if (!parsed) return result;

  auto packet = std::make_unique<PacketBuffer::Packet>();
  packet->seq_num = rtp.SequenceNumber();
  packet->timestamp = rtp.Timestamp();
  packet->marker_bit = rtp.Marker();
  packet->times_nacked = times_nacked;
  packet->receive_time_ms = rtp.arrival_time_ms();
  packet->video_header = std::move(parsed->video_header);
  packet->payload = std::move(parsed->video_payload);
  FrameMarking marking;
  if (rtp.GetFrameMarking(&marking)) packet->frame_marking = marking;
  VideoRotation rotation;
  if (rtp.GetExtension<VideoOrientation>(&rotation)) packet->rotation = rotation;
  result.kind = ParsedVideoPacket::Kind::kMedia;
  result.packet = std::move(packet);
  return result;
}

}  // namespace webrtc
