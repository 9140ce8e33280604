#include <sstream>

#include "pc/sdp_attributes.h"
#include "pc/sdp_candidate.h"
#include "pc/sdp_serializer.h"

namespace webrtc {

namespace {

using cricket::MediaContentDescription;

const char kCrlf[] = "\r\n";

const char* DirectionName(RtpTransceiverDirection d) {
  switch (d) {
    case RtpTransceiverDirection::kSendOnly:
      return "sendonly";
    case RtpTransceiverDirection::kRecvOnly:
      return "recvonly";
    case RtpTransceiverDirection::kInactive:
    case RtpTransceiverDirection::kStopped:
      return "inactive";
    default:
      return "sendrecv";
  }
}

void WriteTransport(const cricket::TransportDescription& t, std::ostringstream& os) {
  if (!t.ice_ufrag.empty()) os << "a=ice-ufrag:" << t.ice_ufrag << kCrlf;
  if (!t.ice_pwd.empty()) os << "a=ice-pwd:" << t.ice_pwd << kCrlf;
  if (!t.transport_options.empty()) {
    os << "a=ice-options:";
    for (size_t i = 0; i < t.transport_options.size(); ++i) {
      os << (i ? " " : "") << t.transport_options[i];
    }
    os << kCrlf;
  }
  if (t.identity_fingerprint) {
    os << "a=fingerprint:" << t.identity_fingerprint->algorithm << " "
       << t.identity_fingerprint->GetRfc4572Fingerprint() << kCrlf;
  }
  if (t.connection_role != cricket::CONNECTIONROLE_NONE) {
    os << "a=setup:" << cricket::ConnectionRoleToString(t.connection_role) << kCrlf;
  }
}

void WriteCodecs(const MediaContentDescription& m, std::ostringstream& os) {
  for (const cricket::Codec& c : m.codecs) {
    if (!c.name.empty()) {
      os << "a=rtpmap:" << c.id << " " << c.name << "/" << c.clockrate;
      if (c.channels > 0) os << "/" << c.channels;
      os << kCrlf;
    }
    for (const std::string& fb : c.feedback) os << "a=rtcp-fb:" << c.id << " " << fb << kCrlf;
    if (c.has_fmtp) os << "a=fmtp:" << c.id << (c.fmtp.empty() ? "" : " ") << c.fmtp << kCrlf;
  }
}

void WriteStreams(const MediaContentDescription& m, std::ostringstream& os) {
  for (const cricket::StreamParams& sp : m.streams) {
    for (const cricket::SsrcGroup& g : sp.ssrc_groups) {
      os << "a=ssrc-group:" << g.semantics;
      for (uint32_t s : g.ssrcs) os << " " << s;
      os << kCrlf;
    }
  }
  for (const cricket::StreamParams& sp : m.streams) {
    for (uint32_t s : sp.ssrcs) {
      if (!sp.cname.empty()) os << "a=ssrc:" << s << " cname:" << sp.cname << kCrlf;
      if (m.ssrc_level_msid) {
        os << "a=ssrc:" << s << " msid:" << (sp.stream_ids.empty() ? "-" : sp.stream_ids[0]);
        if (!sp.id.empty()) os << " " << sp.id;
        os << kCrlf;
      }
    }
  }
}

void WriteMedia(const MediaContentDescription& m, std::ostringstream& os) {
  os << "m=" << m.media_name << " " << m.port << " " << m.protocol;
  if (m.is_rtp()) {
    for (const cricket::Codec& c : m.codecs) os << " " << c.id;
  } else {
    for (const std::string& f : m.formats) os << " " << f;
  }
  os << kCrlf;
  os << "c=" << (m.connection.empty() ? "IN IP4 0.0.0.0" : m.connection) << kCrlf;
  if (m.bandwidth_as >= 0) os << "b=AS:" << m.bandwidth_as << kCrlf;
  if (!m.rtcp.empty()) os << "a=rtcp:" << m.rtcp << kCrlf;
  for (const cricket::Candidate& c : m.candidates) {
    os << "a=" << WriteCandidateAttribute(c) << kCrlf;
  }
  if (m.end_of_candidates) os << "a=end-of-candidates" << kCrlf;
  WriteTransport(m.transport, os);
  if (!m.mid.empty()) os << "a=mid:" << m.mid << kCrlf;
  for (const RtpExtension& e : m.extensions) {
    os << "a=extmap:" << e.id;
    if (!e.direction.empty()) os << "/" << e.direction;
    os << " " << e.uri;
    if (!e.attributes.empty()) os << " " << e.attributes;
    os << kCrlf;
  }
  if (m.extmap_allow_mixed) os << "a=extmap-allow-mixed" << kCrlf;
  if (m.is_rtp()) {
    os << "a=" << DirectionName(m.direction) << kCrlf;
    if (m.has_msid) {
      os << "a=msid:" << m.msid_stream_id;
      if (!m.msid_track_id.empty()) os << " " << m.msid_track_id;
      os << kCrlf;
    }
    if (m.rtcp_mux) os << "a=rtcp-mux" << kCrlf;
    if (m.rtcp_reduced_size) os << "a=rtcp-rsize" << kCrlf;
    WriteCodecs(m, os);
    for (const cricket::RidDescription& r : m.rids) {
      os << "a=rid:" << r.rid << " "
         << (r.direction == cricket::RidDirection::kSend ? "send" : "recv");
      if (!r.restrictions.empty()) os << " " << r.restrictions;
      os << kCrlf;
    }
    if (!m.simulcast.empty()) os << "a=simulcast:" << sdp::WriteSimulcast(m.simulcast) << kCrlf;
    WriteStreams(m, os);
  }
  // The older "DTLS/SCTP" form names the port in its kept sctpmap line.
  if (m.sctp_port > 0 && m.protocol.compare(0, 9, "DTLS/SCTP") != 0) {
    os << "a=sctp-port:" << m.sctp_port << kCrlf;
  }
  if (m.max_message_size > 0) os << "a=max-message-size:" << m.max_message_size << kCrlf;
  for (const std::string& line : m.unknown_lines) os << line << kCrlf;
}

}  // namespace

std::string SdpSerialize(const cricket::SessionDescription& desc) {
  std::ostringstream os;
  os << "v=0" << kCrlf;
  os << "o=" << desc.origin_username << " " << desc.session_id << " " << desc.session_version
     << " " << desc.origin_address << kCrlf;
  os << "s=" << desc.session_name << kCrlf;
  if (!desc.connection.empty()) os << "c=" << desc.connection << kCrlf;
  for (const std::string& line : desc.info_lines) os << line << kCrlf;
  os << "t=" << desc.timing << kCrlf;
  for (const cricket::ContentGroup& g : desc.groups()) {
    os << "a=group:" << g.semantics;
    for (const std::string& n : g.content_names) os << " " << n;
    os << kCrlf;
  }
  if (desc.ice_lite) os << "a=ice-lite" << kCrlf;
  if (desc.extmap_allow_mixed) os << "a=extmap-allow-mixed" << kCrlf;
  if (desc.has_msid_semantic) os << "a=msid-semantic: " << desc.msid_semantic << kCrlf;
  for (const std::string& line : desc.unknown_lines) os << line << kCrlf;
  for (const MediaContentDescription& m : desc.contents()) WriteMedia(m, os);
  return os.str();
}

}  // namespace webrtc
