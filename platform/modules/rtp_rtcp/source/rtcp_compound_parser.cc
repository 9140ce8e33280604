#include "modules/rtp_rtcp/source/rtcp_compound_parser.h"

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

template <typename Packet>
void ParseInto(const rtcp::CommonHeader& header, std::vector<Packet>* out,
               RtcpParseResult* result) {
  Packet packet;
  if (packet.Parse(header))
    out->push_back(std::move(packet));
  else
    ++result->malformed_packets;
}

}  // namespace

size_t RtcpParseResult::parsed_packets() const {
  return sender_reports.size() + receiver_reports.size() + sdes.size() + byes.size() +
         nacks.size() + plis.size() + firs.size() + rembs.size() + transport_feedbacks.size();
}

bool ParseRtcpCompound(const uint8_t* data, size_t size, RtcpParseResult* result) {
  *result = RtcpParseResult();
  if (size == 0) {
    result->malformed_packets = 1;
    return false;
  }
  size_t at = 0;
  while (at < size) {
    rtcp::CommonHeader header;
    if (!header.Parse(data + at, size - at)) {
      RTC_LOG(LS_WARNING) << "Dropping RTCP compound: broken header at byte " << at;
      *result = RtcpParseResult();
      result->malformed_packets = 1;
      return false;
    }
    switch (header.type()) {
      case rtcp::SenderReport::kPacketType:
        ParseInto(header, &result->sender_reports, result);
        break;
      case rtcp::ReceiverReport::kPacketType:
        ParseInto(header, &result->receiver_reports, result);
        break;
      case rtcp::Sdes::kPacketType:
        ParseInto(header, &result->sdes, result);
        break;
      case rtcp::Bye::kPacketType:
        ParseInto(header, &result->byes, result);
        break;
      case rtcp::FeedbackPacket::kRtpfbType:
        if (header.fmt() == rtcp::Nack::kFeedbackMessageType)
          ParseInto(header, &result->nacks, result);
        else if (header.fmt() == rtcp::TransportFeedback::kFeedbackMessageType)
          ParseInto(header, &result->transport_feedbacks, result);
        else
          ++result->unknown_packets;
        break;
      case rtcp::FeedbackPacket::kPsfbType:
        if (header.fmt() == rtcp::Pli::kFeedbackMessageType)
          ParseInto(header, &result->plis, result);
        else if (header.fmt() == rtcp::Fir::kFeedbackMessageType)
          ParseInto(header, &result->firs, result);
        else if (header.fmt() == rtcp::Remb::kFeedbackMessageType && rtcp::Remb::IsRemb(header))
          ParseInto(header, &result->rembs, result);
        else
          ++result->unknown_packets;
        break;
      default:
        ++result->unknown_packets;
        break;
    }
    at += header.packet_size();
  }
  return true;
}

}  // namespace webrtc
