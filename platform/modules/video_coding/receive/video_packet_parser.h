#ifndef MODULES_VIDEO_CODING_RECEIVE_VIDEO_PACKET_PARSER_H_
#define MODULES_VIDEO_CODING_RECEIVE_VIDEO_PACKET_PARSER_H_

#include <memory>

#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer.h"
#include "modules/video_coding/receive/packet_buffer.h"

namespace webrtc {

// Turns a received RTP packet into what the packet buffer takes.
struct ParsedVideoPacket {
  enum class Kind {
    kMedia,      // `packet` is set
    kPadding,    // no payload: give the sequence number to InsertPadding
    kMalformed,  // dropped; the stream needs a key frame if this repeats
  };
  Kind kind = Kind::kMalformed;
  std::unique_ptr<PacketBuffer::Packet> packet;
};

ParsedVideoPacket ParseVideoPacket(const RtpPacketReceived& rtp, VideoRtpDepacketizer* depacketizer,
                                   int times_nacked = 0);

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_VIDEO_PACKET_PARSER_H_
