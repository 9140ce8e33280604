#include "pc/sdp_attributes.h"

#include <algorithm>
#include <map>
#include <set>

#include "pc/sdp_text.h"

namespace webrtc {
namespace sdp {

namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool ParsePayloadType(const std::string& text, int* out) {
  int64_t v;
  if (!ParseInt(text, 0, 127, &v)) return false;
  *out = static_cast<int>(v);
  return true;
}

bool IsDirection(const std::string& d) {
  return d == "sendonly" || d == "recvonly" || d == "sendrecv" || d == "inactive";
}

}  // namespace

bool ParseRtpmap(const std::string& value, cricket::MediaContentDescription* media,
                 std::string* error) {
  std::string pt_text, encoding;
  if (!SplitOnce(value, ' ', &pt_text, &encoding)) return Fail(error, "Invalid rtpmap");
  int pt;
  if (!ParsePayloadType(pt_text, &pt)) return Fail(error, "Invalid payload type in rtpmap");
  std::vector<std::string> parts = Split(encoding, '/');
  if (parts.size() < 2 || parts.size() > 3 || encoding.find(' ') != std::string::npos) {
    return Fail(error, "Invalid rtpmap encoding, expect name/clockrate[/channels]");
  }
  int64_t clockrate, channels = 0;
  if (!ParseInt(parts[1], 1, 0x7FFFFFFF, &clockrate)) return Fail(error, "Invalid clock rate");
  if (parts.size() == 3 && !ParseInt(parts[2], 1, 255, &channels)) {
    return Fail(error, "Invalid channel count");
  }
  cricket::Codec* codec = media->FindCodec(pt);
  if (!codec) return true;  // not offered in the m= line: ignored, as RFC 4566 allows
  codec->name = parts[0];
  codec->clockrate = static_cast<int>(clockrate);
  codec->channels = static_cast<int>(channels);
  return true;
}

bool ParseFmtp(const std::string& value, cricket::MediaContentDescription* media,
               std::string* error) {
  std::string pt_text, params;
  if (!SplitOnce(value, ' ', &pt_text, &params)) {
    pt_text = value;  // "a=fmtp:96" with no parameters
  }
  int pt;
  if (!ParsePayloadType(pt_text, &pt)) return Fail(error, "Invalid payload type in fmtp");
  cricket::Codec* codec = media->FindCodec(pt);
  if (!codec) return true;
  codec->fmtp = params;
  codec->has_fmtp = true;
  return true;
}

bool ParseRtcpFb(const std::string& value, cricket::MediaContentDescription* media,
                 std::string* error) {
  std::string pt_text, fb;
  if (!SplitOnce(value, ' ', &pt_text, &fb) || fb.empty()) {
    return Fail(error, "Invalid rtcp-fb, expect <payload type> <feedback>");
  }
  if (pt_text == "*") {
    for (cricket::Codec& c : media->codecs) c.feedback.push_back(fb);
    return true;
  }
  int pt;
  if (!ParsePayloadType(pt_text, &pt)) return Fail(error, "Invalid payload type in rtcp-fb");
  cricket::Codec* codec = media->FindCodec(pt);
  if (codec) codec->feedback.push_back(fb);
  return true;
}

bool ParseExtmap(const std::string& value, RtpExtension* out, std::string* error) {
  std::string id_text, rest;
  if (!SplitOnce(value, ' ', &id_text, &rest) || rest.empty()) {
    return Fail(error, "Invalid extmap, expect <id>[/direction] <uri>");
  }
  RtpExtension ext;
  std::string dir;
  if (SplitOnce(id_text, '/', &id_text, &dir)) {
    if (!IsDirection(dir)) return Fail(error, "Invalid extmap direction");
    ext.direction = dir;
  }
  int64_t id;
  if (!ParseInt(id_text, 1, 255, &id)) return Fail(error, "Invalid extmap id");
  ext.id = static_cast<int>(id);
  if (!SplitOnce(rest, ' ', &ext.uri, &ext.attributes)) ext.uri = rest;
  if (ext.uri.empty()) return Fail(error, "Invalid extmap uri");
  *out = ext;
  return true;
}

bool ParseSsrcGroup(const std::string& value, cricket::SsrcGroup* out, std::string* error) {
  std::vector<std::string> f = Split(value, ' ');
  if (f.size() < 2) return Fail(error, "Invalid ssrc-group, expect <semantics> <ssrc>...");
  cricket::SsrcGroup group;
  group.semantics = f[0];
  for (size_t i = 1; i < f.size(); ++i) {
    uint32_t ssrc;
    if (!ParseUint32(f[i], &ssrc)) return Fail(error, "Invalid SSRC in ssrc-group");
    group.ssrcs.push_back(ssrc);
  }
  *out = group;
  return true;
}

bool ParseGroup(const std::string& value, cricket::ContentGroup* out, std::string* error) {
  std::vector<std::string> f = Split(value, ' ');
  if (f.empty()) return Fail(error, "Invalid group, expect <semantics> <mid>...");
  cricket::ContentGroup group(f[0]);
  group.content_names.assign(f.begin() + 1, f.end());
  *out = group;
  return true;
}

bool ParseRid(const std::string& value, cricket::RidDescription* out, std::string* error) {
  std::vector<std::string> f = Split(value, ' ');
  if (f.size() < 2 || f.size() > 3) return Fail(error, "Invalid rid, expect <id> <direction>");
  if (!IsToken(f[0])) return Fail(error, "Invalid rid id");
  cricket::RidDescription rid;
  rid.rid = f[0];
  if (f[1] == "send") {
    rid.direction = cricket::RidDirection::kSend;
  } else if (f[1] == "recv") {
    rid.direction = cricket::RidDirection::kReceive;
  } else {
    return Fail(error, "Invalid rid direction");
  }
  if (f.size() == 3) rid.restrictions = f[2];
  *out = rid;
  return true;
}

namespace {

bool ParseLayerList(const std::string& text, cricket::SimulcastLayerList* out) {
  cricket::SimulcastLayerList list;
  for (const std::string& stream : Split(text, ';')) {
    std::vector<cricket::SimulcastLayer> alternatives;
    for (std::string rid : Split(stream, ',')) {
      bool paused = false;
      if (!rid.empty() && rid[0] == '~') {
        paused = true;
        rid = rid.substr(1);
      }
      if (!IsToken(rid)) return false;
      alternatives.emplace_back(rid, paused);
    }
    if (alternatives.empty()) return false;
    list.push_back(alternatives);
  }
  if (list.empty()) return false;
  *out = list;
  return true;
}

std::string WriteLayerList(const cricket::SimulcastLayerList& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ";";
    for (size_t j = 0; j < list[i].size(); ++j) {
      if (j) out += ",";
      if (list[i][j].is_paused) out += "~";
      out += list[i][j].rid;
    }
  }
  return out;
}

}  // namespace

bool ParseSimulcast(const std::string& value, cricket::SimulcastDescription* out,
                    std::string* error) {
  std::vector<std::string> f = Split(value, ' ');
  if (f.size() != 2 && f.size() != 4) {
    return Fail(error, "Invalid simulcast, expect send/recv followed by a rid list");
  }
  cricket::SimulcastDescription sim;
  for (size_t i = 0; i < f.size(); i += 2) {
    cricket::SimulcastLayerList* target;
    if (f[i] == "send") {
      target = &sim.send_layers;
    } else if (f[i] == "recv") {
      target = &sim.receive_layers;
    } else {
      return Fail(error, "Invalid simulcast direction");
    }
    if (!target->empty()) return Fail(error, "Simulcast direction given twice");
    if (!ParseLayerList(f[i + 1], target)) return Fail(error, "Invalid simulcast rid list");
  }
  *out = sim;
  return true;
}

std::string WriteSimulcast(const cricket::SimulcastDescription& sim) {
  std::string out;
  if (!sim.send_layers.empty()) out += "send " + WriteLayerList(sim.send_layers);
  if (!sim.receive_layers.empty()) {
    if (!out.empty()) out += " ";
    out += "recv " + WriteLayerList(sim.receive_layers);
  }
  return out;
}

bool ParseFingerprint(const std::string& value, std::unique_ptr<rtc::SSLFingerprint>* out,
                      std::string* error) {
  std::vector<std::string> f = Split(value, ' ');
  if (f.size() != 2) return Fail(error, "Invalid fingerprint, expect <algorithm> <digest>");
  auto fp = rtc::SSLFingerprint::CreateFromRfc4572(f[0], f[1]);
  if (!fp) return Fail(error, "Failed to create fingerprint from the digest");
  *out = std::move(fp);
  return true;
}

bool ParseSsrc(const std::string& value, SsrcAttribute* out, std::string* error) {
  std::string ssrc_text, attr;
  if (!SplitOnce(value, ' ', &ssrc_text, &attr) || attr.empty()) {
    return Fail(error, "Invalid ssrc, expect <ssrc> <attribute>[:<value>]");
  }
  SsrcAttribute a;
  if (!ParseUint32(ssrc_text, &a.ssrc)) return Fail(error, "Invalid SSRC");
  if (!SplitOnce(attr, ':', &a.name, &a.value)) a.name = attr;
  if (a.name.empty()) return Fail(error, "Invalid ssrc attribute");
  *out = a;
  return true;
}

std::vector<cricket::StreamParams> BuildStreams(const std::vector<SsrcAttribute>& attrs,
                                                const std::vector<cricket::SsrcGroup>& groups,
                                                const cricket::MediaContentDescription& media) {
  // Every SSRC in order of first mention, with the attributes it carries.
  std::vector<uint32_t> order;
  std::map<uint32_t, std::string> cname, msid;
  for (const SsrcAttribute& a : attrs) {
    if (std::find(order.begin(), order.end(), a.ssrc) == order.end()) order.push_back(a.ssrc);
    if (a.name == "cname") cname[a.ssrc] = a.value;
    if (a.name == "msid") msid[a.ssrc] = a.value;
  }
  for (const cricket::SsrcGroup& g : groups) {
    for (uint32_t s : g.ssrcs) {
      if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
    }
  }
  // Union of SSRCs that one group joins, keyed by the first SSRC seen.
  std::map<uint32_t, uint32_t> root;
  for (uint32_t s : order) root[s] = s;
  auto find = [&root](uint32_t s) {
    while (root[s] != s) s = root[s];
    return s;
  };
  for (const cricket::SsrcGroup& g : groups) {
    for (size_t i = 1; i < g.ssrcs.size(); ++i) root[find(g.ssrcs[i])] = find(g.ssrcs[0]);
  }
  // With a section-level msid (Unified Plan) the whole section is one sender.
  if (media.has_msid) {
    for (uint32_t s : order) root[find(s)] = find(order[0]);
  }
  // Plan B: SSRCs with the same msid belong together even without a group.
  std::map<std::string, uint32_t> by_msid;
  for (uint32_t s : order) {
    auto it = msid.find(s);
    if (it == msid.end()) continue;
    auto [pos, added] = by_msid.emplace(it->second, find(s));
    if (!added) root[find(s)] = find(pos->second);
  }

  std::vector<cricket::StreamParams> streams;
  std::map<uint32_t, size_t> index;
  for (uint32_t s : order) {
    uint32_t r = find(s);
    auto it = index.find(r);
    if (it == index.end()) {
      it = index.emplace(r, streams.size()).first;
      streams.emplace_back();
    }
    cricket::StreamParams& sp = streams[it->second];
    sp.ssrcs.push_back(s);
    if (sp.cname.empty() && cname.count(s)) sp.cname = cname[s];
    if (sp.stream_ids.empty() && msid.count(s)) {
      std::string stream_id, track_id;
      if (!SplitOnce(msid[s], ' ', &stream_id, &track_id)) stream_id = msid[s];
      sp.stream_ids.push_back(stream_id);
      sp.id = track_id;
    }
  }
  for (const cricket::SsrcGroup& g : groups) {
    if (g.ssrcs.empty()) continue;
    streams[index[find(g.ssrcs[0])]].ssrc_groups.push_back(g);
  }
  if (media.has_msid) {
    for (cricket::StreamParams& sp : streams) {
      sp.stream_ids.clear();
      if (media.msid_stream_id != "-") sp.stream_ids.push_back(media.msid_stream_id);
      sp.id = media.msid_track_id;
    }
  }
  return streams;
}

}  // namespace sdp
}  // namespace webrtc
