#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_COMPOUND_PARSER_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_COMPOUND_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/bye.h"
#include "modules/rtp_rtcp/source/rtcp_packet/fir.h"
#include "modules/rtp_rtcp/source/rtcp_packet/nack.h"
#include "modules/rtp_rtcp/source/rtcp_packet/pli.h"
#include "modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "modules/rtp_rtcp/source/rtcp_packet/remb.h"
#include "modules/rtp_rtcp/source/rtcp_packet/sdes.h"
#include "modules/rtp_rtcp/source/rtcp_packet/sender_report.h"
#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

namespace webrtc {

// What one compound RTCP datagram held, in arrival order per kind.
struct RtcpParseResult {
  std::vector<rtcp::SenderReport> sender_reports;
  std::vector<rtcp::ReceiverReport> receiver_reports;
  std::vector<rtcp::Sdes> sdes;
  std::vector<rtcp::Bye> byes;
  std::vector<rtcp::Nack> nacks;
  std::vector<rtcp::Pli> plis;
  std::vector<rtcp::Fir> firs;
  std::vector<rtcp::Remb> rembs;
  std::vector<rtcp::TransportFeedback> transport_feedbacks;
  // Packets of a kind we know whose body did not parse; each is dropped.
  size_t malformed_packets = 0;
  // Packets of kinds we do not read (APP, XR, other feedback).
  size_t unknown_packets = 0;

  size_t parsed_packets() const;
};

// Splits a compound packet and parses each part. A part whose header is
// broken leaves no way to find the next, so the whole datagram is dropped
// (false, empty result, malformed_packets 1). A part with a good header
// and a bad body is dropped alone and counted.
bool ParseRtcpCompound(const uint8_t* data, size_t size, RtcpParseResult* result);

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_COMPOUND_PARSER_H_
