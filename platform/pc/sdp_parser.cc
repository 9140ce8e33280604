#include <exception>
#include <set>

#include "pc/sdp_attributes.h"
#include "pc/sdp_candidate.h"
#include "pc/sdp_serializer.h"
#include "pc/sdp_text.h"

namespace webrtc {

namespace {

using cricket::MediaContentDescription;
using cricket::SessionDescription;
using cricket::TransportDescription;

// Peer text is bounded so that a hostile description cannot make us build
// an unbounded model.
constexpr size_t kMaxSdpSize = 1 << 20;
constexpr size_t kMaxMediaSections = 256;

struct LineError {
  std::string line;
  std::string why;
};

bool SplitLines(const std::string& text, std::vector<std::string>* lines) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
    pos = end + 1;
  }
  // Blank lines at the end are tolerated; elsewhere they are errors.
  while (!lines->empty() && lines->back().empty()) lines->pop_back();
  return true;
}

bool IsRtpProtocol(const std::string& protocol) {
  return protocol.find("RTP/") != std::string::npos;
}

const char* StaticPayloadName(int pt, int* clockrate) {
  *clockrate = 8000;
  switch (pt) {
    case 0:
      return "PCMU";
    case 8:
      return "PCMA";
    case 9:
      return "G722";
    case 13:
      return "CN";
    default:
      return nullptr;
  }
}

// Transport lines shared by the session level and the media level.
// Returns 1 when handled, 0 when not a transport line, -1 on error.
int ParseTransportLine(const std::string& name, const std::string& value, bool has_value,
                       TransportDescription* t, std::string* why) {
  if (name == "ice-ufrag") {
    if (!has_value || value.empty()) return *why = "Empty ice-ufrag", -1;
    t->ice_ufrag = value;
    return 1;
  }
  if (name == "ice-pwd") {
    if (!has_value || value.empty()) return *why = "Empty ice-pwd", -1;
    t->ice_pwd = value;
    return 1;
  }
  if (name == "ice-options") {
    t->transport_options = sdp::Split(value, ' ');
    return 1;
  }
  if (name == "ice-lite") {
    t->ice_lite = true;
    return 1;
  }
  if (name == "fingerprint") {
    return sdp::ParseFingerprint(value, &t->identity_fingerprint, why) ? 1 : -1;
  }
  if (name == "setup") {
    if (!cricket::StringToConnectionRole(value, &t->connection_role)) {
      return *why = "Invalid setup role", -1;
    }
    return 1;
  }
  return 0;
}

class Parser {
 public:
  bool Run(const std::string& text, SessionDescription* out, LineError* err);

 private:
  bool ParseSessionLine(const std::string& line, std::string* why);
  bool ParseMediaLine(const std::string& line, MediaContentDescription* media,
                      std::string* why);
  bool ParseMediaAttribute(const std::string& line, MediaContentDescription* media,
                           std::string* why);
  bool Finish(std::string* why);
  bool FinishMedia(MediaContentDescription* media, std::string* why);

  SessionDescription desc_;
  TransportDescription session_transport_;
  std::string session_connection_;
  bool has_origin_ = false;
  bool has_name_ = false;
  // Per section, filled while the section is read.
  std::vector<sdp::SsrcAttribute> ssrc_attrs_;
  std::vector<cricket::SsrcGroup> ssrc_groups_;
};

bool Parser::Run(const std::string& text, SessionDescription* out, LineError* err) {
  if (text.size() > kMaxSdpSize) {
    err->why = "SDP too large";
    return false;
  }
  std::vector<std::string> lines;
  SplitLines(text, &lines);
  if (lines.empty() || lines[0] != "v=0") {
    err->line = lines.empty() ? "" : lines[0];
    err->why = "Expect line: v=0";
    return false;
  }
  MediaContentDescription* media = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string why;
    bool ok = true;
    if (line.size() < 2 || line[1] != '=' || line[0] < 'a' || line[0] > 'z') {
      why = "Invalid SDP line.";
      ok = false;
    } else if (line[0] == 'm') {
      if (media && !FinishMedia(media, &why)) {
        err->line = line;
        err->why = why;
        return false;
      }
      if (desc_.contents().size() >= kMaxMediaSections) {
        why = "Too many media sections";
        ok = false;
      } else {
        desc_.contents().emplace_back();
        media = &desc_.contents().back();
        ok = ParseMediaLine(line, media, &why);
      }
    } else if (!media) {
      ok = ParseSessionLine(line, &why);
    } else {
      ok = ParseMediaAttribute(line, media, &why);
    }
    if (!ok) {
      err->line = line;
      err->why = why;
      return false;
    }
  }
  std::string why;
  if ((media && !FinishMedia(media, &why)) || !Finish(&why)) {
    err->why = why;
    return false;
  }
  *out = desc_;
  return true;
}

bool Parser::ParseSessionLine(const std::string& line, std::string* why) {
  const char type = line[0];
  const std::string value = line.substr(2);
  switch (type) {
    case 'v':
      *why = "Duplicate v= line";
      return false;
    case 'o': {
      std::vector<std::string> f = sdp::Split(value, ' ');
      if (f.size() != 6) {
        *why = "Expect line: o=<user> <sess-id> <sess-version> <nettype> <addrtype> <addr>";
        return false;
      }
      desc_.origin_username = f[0];
      desc_.session_id = f[1];
      desc_.session_version = f[2];
      desc_.origin_address = f[3] + " " + f[4] + " " + f[5];
      has_origin_ = true;
      return true;
    }
    case 's':
      desc_.session_name = value;
      has_name_ = true;
      return true;
    case 't':
      desc_.timing = value;
      return true;
    case 'c':
      session_connection_ = value;
      desc_.connection = value;
      return true;
    case 'a':
      break;
    case 'i':
    case 'u':
    case 'e':
    case 'p':
    case 'b':
      desc_.info_lines.push_back(line);
      return true;
    default:
      desc_.unknown_lines.push_back(line);
      return true;
  }
  std::string name, attr;
  bool has_value = sdp::SplitOnce(value, ':', &name, &attr);
  if (!has_value) name = value;
  if (name == "group") {
    cricket::ContentGroup group;
    if (!sdp::ParseGroup(attr, &group, why)) return false;
    desc_.AddGroup(group);
    return true;
  }
  if (name == "msid-semantic") {
    desc_.has_msid_semantic = true;
    desc_.msid_semantic = attr;
    size_t b = desc_.msid_semantic.find_first_not_of(' ');
    desc_.msid_semantic = b == std::string::npos ? "" : desc_.msid_semantic.substr(b);
    return true;
  }
  if (name == "extmap-allow-mixed") {
    desc_.extmap_allow_mixed = true;
    return true;
  }
  int r = ParseTransportLine(name, attr, has_value, &session_transport_, why);
  if (r < 0) return false;
  if (r > 0) {
    if (name == "ice-lite") desc_.ice_lite = true;
    return true;
  }
  desc_.unknown_lines.push_back(line);
  return true;
}

bool Parser::ParseMediaLine(const std::string& line, MediaContentDescription* media,
                            std::string* why) {
  ssrc_attrs_.clear();
  ssrc_groups_.clear();
  std::vector<std::string> f = sdp::Split(line.substr(2), ' ');
  if (f.size() < 4) {
    *why = "Expect line: m=<media> <port> <proto> <fmt> ...";
    return false;
  }
  media->media_name = f[0];
  std::string port_text = f[1], count;
  sdp::SplitOnce(f[1], '/', &port_text, &count);
  int64_t port;
  if (!sdp::ParseInt(port_text, 0, 65535, &port)) {
    *why = "Invalid port in m= line";
    return false;
  }
  media->port = static_cast<int>(port);
  media->protocol = f[2];
  bool rtp = IsRtpProtocol(f[2]);
  if (rtp && f[0] == "audio") {
    media->type = cricket::MEDIA_TYPE_AUDIO;
  } else if (rtp && f[0] == "video") {
    media->type = cricket::MEDIA_TYPE_VIDEO;
  } else if (f[0] == "application" && f[2].find("SCTP") != std::string::npos) {
    media->type = cricket::MEDIA_TYPE_DATA;
  } else {
    media->type = cricket::MEDIA_TYPE_UNSUPPORTED;
  }
  for (size_t i = 3; i < f.size(); ++i) {
    if (!media->is_rtp()) {
      media->formats.push_back(f[i]);
      continue;
    }
    int64_t pt;
    if (!sdp::ParseInt(f[i], 0, 127, &pt)) {
      *why = "Invalid payload type in m= line";
      return false;
    }
    if (media->FindCodec(static_cast<int>(pt))) continue;  // listed twice
    cricket::Codec codec;
    codec.id = static_cast<int>(pt);
    if (const char* name = StaticPayloadName(codec.id, &codec.clockrate)) {
      codec.name = name;
    } else {
      codec.clockrate = 0;
    }
    media->codecs.push_back(codec);
  }
  return true;
}

bool Parser::ParseMediaAttribute(const std::string& line, MediaContentDescription* media,
                                 std::string* why) {
  const char type = line[0];
  const std::string value = line.substr(2);
  if (type == 'c') {
    media->connection = value;
    return true;
  }
  if (type == 'b') {
    std::string kind, amount;
    if (sdp::SplitOnce(value, ':', &kind, &amount) && kind == "AS") {
      int64_t kbps;
      if (!sdp::ParseInt(amount, 0, 0x7FFFFFFF, &kbps)) {
        *why = "Invalid b=AS value";
        return false;
      }
      media->bandwidth_as = static_cast<int>(kbps);
      return true;
    }
    media->unknown_lines.push_back(line);
    return true;
  }
  if (type != 'a') {
    media->unknown_lines.push_back(line);
    return true;
  }
  std::string name, attr;
  bool has_value = sdp::SplitOnce(value, ':', &name, &attr);
  if (!has_value) name = value;

  int r = ParseTransportLine(name, attr, has_value, &media->transport, why);
  if (r != 0) return r > 0;
  if (name == "mid") {
    if (attr.empty()) return *why = "Empty mid", false;
    media->mid = attr;
    return true;
  }
  if (name == "candidate") {
    cricket::Candidate c;
    if (!ParseCandidateAttribute(value, &c, why)) return false;
    media->candidates.push_back(c);
    return true;
  }
  if (name == "end-of-candidates") {
    media->end_of_candidates = true;
    return true;
  }
  if (name == "max-message-size") {
    int64_t v;
    if (!sdp::ParseInt(attr, 1, 0x7FFFFFFF, &v)) return *why = "Invalid max-message-size", false;
    media->max_message_size = static_cast<int>(v);
    return true;
  }
  if (name == "sctp-port") {
    int64_t v;
    if (!sdp::ParseInt(attr, 1, 65535, &v)) return *why = "Invalid sctp-port", false;
    media->sctp_port = static_cast<int>(v);
    return true;
  }
  if (name == "sctpmap") {
    // The older form "5000 webrtc-datachannel 1024" names the port.
    std::vector<std::string> f = sdp::Split(attr, ' ');
    int64_t v;
    if (f.empty() || !sdp::ParseInt(f[0], 1, 65535, &v)) return *why = "Invalid sctpmap", false;
    if (media->sctp_port < 0) media->sctp_port = static_cast<int>(v);
    media->unknown_lines.push_back(line);
    return true;
  }
  if (!media->is_rtp()) {
    media->unknown_lines.push_back(line);
    return true;
  }
  // RTP sections from here on.
  using webrtc::RtpTransceiverDirection;
  if (name == "sendrecv" || name == "sendonly" || name == "recvonly" || name == "inactive") {
    media->direction = name == "sendrecv"   ? RtpTransceiverDirection::kSendRecv
                       : name == "sendonly" ? RtpTransceiverDirection::kSendOnly
                       : name == "recvonly" ? RtpTransceiverDirection::kRecvOnly
                                            : RtpTransceiverDirection::kInactive;
    return true;
  }
  if (name == "rtcp-mux") return media->rtcp_mux = true;
  if (name == "rtcp-rsize") return media->rtcp_reduced_size = true;
  if (name == "extmap-allow-mixed") return media->extmap_allow_mixed = true;
  if (name == "rtcp") {
    media->rtcp = attr;
    return true;
  }
  if (name == "rtpmap") return sdp::ParseRtpmap(attr, media, why);
  if (name == "fmtp") return sdp::ParseFmtp(attr, media, why);
  if (name == "rtcp-fb") return sdp::ParseRtcpFb(attr, media, why);
  if (name == "extmap") {
    RtpExtension ext;
    if (!sdp::ParseExtmap(attr, &ext, why)) return false;
    for (const RtpExtension& e : media->extensions) {
      if (e.id == ext.id) return *why = "Duplicate extmap id", false;
    }
    media->extensions.push_back(ext);
    return true;
  }
  if (name == "ssrc") {
    sdp::SsrcAttribute a;
    if (!sdp::ParseSsrc(attr, &a, why)) return false;
    if (a.name == "msid") media->ssrc_level_msid = true;
    if (a.name != "cname" && a.name != "msid") media->unknown_lines.push_back(line);
    ssrc_attrs_.push_back(a);
    return true;
  }
  if (name == "ssrc-group") {
    cricket::SsrcGroup g;
    if (!sdp::ParseSsrcGroup(attr, &g, why)) return false;
    ssrc_groups_.push_back(g);
    return true;
  }
  if (name == "msid") {
    std::vector<std::string> f = sdp::Split(attr, ' ');
    if (f.empty() || f.size() > 2) return *why = "Expect line: a=msid:<stream id> <track id>", false;
    media->has_msid = true;
    media->msid_stream_id = f[0];
    media->msid_track_id = f.size() == 2 ? f[1] : "";
    return true;
  }
  if (name == "rid") {
    cricket::RidDescription rid;
    if (!sdp::ParseRid(attr, &rid, why)) return false;
    media->rids.push_back(rid);
    return true;
  }
  if (name == "simulcast") {
    if (!media->simulcast.empty()) return *why = "Duplicate simulcast line", false;
    return sdp::ParseSimulcast(attr, &media->simulcast, why);
  }
  media->unknown_lines.push_back(line);
  return true;
}

bool Parser::FinishMedia(MediaContentDescription* media, std::string* why) {
  if (media->is_rtp()) {
    media->streams = sdp::BuildStreams(ssrc_attrs_, ssrc_groups_, *media);
    if (!media->simulcast.empty()) {
      // Every rid the simulcast line names must be declared by an a=rid line.
      for (const auto* list : {&media->simulcast.send_layers, &media->simulcast.receive_layers}) {
        for (const auto& alternatives : *list) {
          for (const auto& layer : alternatives) {
            bool found = false;
            for (const auto& rid : media->rids) found |= rid.rid == layer.rid;
            if (!found) return *why = "Simulcast names an undeclared rid: " + layer.rid, false;
          }
        }
      }
    }
  }
  ssrc_attrs_.clear();
  ssrc_groups_.clear();
  return true;
}

bool Parser::Finish(std::string* why) {
  if (!has_origin_) return *why = "Expect line: o=", false;
  if (!has_name_) return *why = "Expect line: s=", false;
  std::set<std::string> mids;
  for (MediaContentDescription& m : desc_.contents()) {
    if (!m.mid.empty() && !mids.insert(m.mid).second) {
      return *why = "Duplicate a=mid value: " + m.mid, false;
    }
    // Session-level values are defaults for every section.
    TransportDescription& t = m.transport;
    if (t.ice_ufrag.empty()) t.ice_ufrag = session_transport_.ice_ufrag;
    if (t.ice_pwd.empty()) t.ice_pwd = session_transport_.ice_pwd;
    if (t.transport_options.empty()) t.transport_options = session_transport_.transport_options;
    if (!t.identity_fingerprint && session_transport_.identity_fingerprint) {
      t.identity_fingerprint =
          std::make_unique<rtc::SSLFingerprint>(*session_transport_.identity_fingerprint);
    }
    if (t.connection_role == cricket::CONNECTIONROLE_NONE) {
      t.connection_role = session_transport_.connection_role;
    }
    t.ice_lite = t.ice_lite || session_transport_.ice_lite;
    if (m.connection.empty()) m.connection = session_connection_;
  }
  for (const cricket::ContentGroup& g : desc_.groups()) {
    for (const std::string& name : g.content_names) {
      if (!mids.count(name)) return *why = "Group names an unknown mid: " + name, false;
    }
  }
  return true;
}

}  // namespace

bool SdpDeserialize(const std::string& text, cricket::SessionDescription* out,
                    SdpParseError* error) {
  Parser parser;
  LineError err;
  bool ok = false;
  try {
    ok = parser.Run(text, out, &err);
  } catch (const std::exception& e) {
    // Peer text must never take the process down, whatever slipped through.
    err.line.clear();
    err.why = std::string("Internal parse error: ") + e.what();
  }
  if (!ok) {
    if (error) {
      error->line = err.line;
      error->description = err.why;
    }
    return false;
  }
  return true;
}

}  // namespace webrtc
