#ifndef MODULES_RTP_RTCP_SOURCE_SEND_TIME_EXTENSIONS_H_
#define MODULES_RTP_RTCP_SOURCE_SEND_TIME_EXTENSIONS_H_

#include "modules/rtp_rtcp/source/rtp_packet_received.h"

namespace webrtc {

// The sender's FEC generator protects a media packet before the pacer and
// the egress write its transport-wide sequence number, abs-send-time and
// transmission offset: the FEC saw those fields as zero. The codes are
// linear byte by byte, so a FEC receiver fed the values as sent would
// spoil the same bytes of every packet it rebuilds from them. A receiver
// feeds its FEC decoder what this returns: the packet as it was protected
// (those fields zeroed). An audio resend travels on the media SSRC with the
// audio-retransmit flag set, which the FEC saw clear on the first sending:
// it is cleared too, or the resend would spoil every packet rebuilt with
// it. The returned packet is `packet` itself, unchanged, when it has none
// of them; otherwise a copy with them cleared.
const RtpPacketReceived& AsProtectedByFec(const RtpPacketReceived& packet,
                                          RtpPacketReceived* scratch);

// True when `packet` carries any of the three fields or a set
// audio-retransmit flag.
bool HasSendTimeExtensions(const RtpPacketReceived& packet);
// Zeroes the fields `packet` carries and clears the flag; lengths and ids
// stay.
void ClearSendTimeExtensions(RtpPacketReceived* packet);

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_SEND_TIME_EXTENSIONS_H_
