#include "sdk/zcore_webrtc/mrl_sdp_utils.h"

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_string_split.h"
#include "system_wrappers/field_trial.h"

namespace zelk {
namespace {

constexpr char kCrlf[] = "\r\n";
constexpr char kSvcModeKey[] = "scalability-mode=";
constexpr char kIcePwd[] = "a=ice-pwd:";

const char* MediaLine(bool audio) { return audio ? "m=audio" : "m=video"; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(const std::string& a, size_t pos, const std::string& b) {
  if (pos > a.size() || a.size() - pos < b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    if (Lower(a[pos + i]) != Lower(b[i])) return false;
  }
  return true;
}

// End of the line that holds `pos`, before its CR LF (or LF, or the end).
size_t LineEnd(const std::string& sdp, size_t pos) {
  size_t lf = sdp.find('\n', pos);
  if (lf == std::string::npos) return sdp.size();
  return (lf > pos && sdp[lf - 1] == '\r') ? lf - 1 : lf;
}

// Start of the line after the one that holds `pos` (the end of the text
// when it is the last line).
size_t NextLine(const std::string& sdp, size_t pos) {
  size_t lf = sdp.find('\n', pos);
  return lf == std::string::npos ? sdp.size() : lf + 1;
}

// Inserts `line` + CRLF at a line start; at the end of a text whose last
// line has no line end, that line is ended first.
void InsertLine(std::string* sdp, size_t pos, const std::string& line) {
  std::string text = line + kCrlf;
  if (pos == sdp->size() && !sdp->empty() && sdp->back() != '\n') text = kCrlf + text;
  sdp->insert(pos, text);
}

// One m= section: [begin, end), begin at its "m=" line.
struct Section {
  size_t begin = std::string::npos;
  size_t end = std::string::npos;
  bool found() const { return begin != std::string::npos; }
};

Section FindSection(const std::string& sdp, bool audio, size_t start) {
  const std::string needle = std::string("\n") + MediaLine(audio) + " ";
  Section s;
  size_t lf = sdp.find(needle, start == 0 ? 0 : start - 1);
  if (lf == std::string::npos) return s;
  s.begin = lf + 1;
  size_t next = sdp.find("\nm=", s.begin);
  s.end = next == std::string::npos ? sdp.size() : next + 1;
  return s;
}

// The first line of the section that starts with `prefix`.
size_t FindLineIn(const std::string& sdp, const Section& s, const std::string& prefix) {
  size_t pos = s.begin;
  while (pos < s.end) {
    if (sdp.compare(pos, prefix.size(), prefix) == 0) return pos;
    pos = NextLine(sdp, pos);
  }
  return std::string::npos;
}

// The section's line "<attr><pt>" followed by a space or the line end, so
// payload type 11 never takes the line of 111.
size_t FindPayloadLine(const std::string& sdp, const Section& s, const std::string& attr,
                       const std::string& pt) {
  const std::string prefix = attr + pt;
  size_t pos = s.begin;
  while (pos < s.end) {
    if (sdp.compare(pos, prefix.size(), prefix) == 0) {
      size_t after = pos + prefix.size();
      if (after == LineEnd(sdp, pos) || sdp[after] == ' ') return pos;
    }
    pos = NextLine(sdp, pos);
  }
  return std::string::npos;
}

bool FindCodec(const std::string& sdp, const std::string& codec, bool audio, Section* section,
               std::string* pt) {
  size_t mline = 0;
  std::string error;
  if (!FindPerferCodecIdAndIndex(sdp, codec, audio, 0, pt, &mline, &error)) return false;
  *section = FindSection(sdp, audio, mline + 1);
  return section->found();
}

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

}  // namespace

std::vector<CandidateLine> ParseCandidates(const std::string& sdp) {
  static const std::string kCandidate = "a=candidate:";
  std::vector<CandidateLine> out;
  size_t pos = sdp.find(kCandidate);
  while (pos != std::string::npos) {
    size_t end = sdp.find(kCrlf, pos);
    if (end == std::string::npos) end = LineEnd(sdp, pos);
    CandidateLine c;
    c.line = sdp.substr(pos, end - pos);
    std::vector<std::string> pieces;
    SplitString(c.line, ' ', &pieces);
    if (pieces.size() >= 8) {
      c.address = pieces[4];
      c.udp = pieces[2] == "udp";
      out.push_back(std::move(c));
    } else {
      ZLOG(LS_WARNING) << "skipped short candidate line: " << c.line;
    }
    pos = sdp.find(kCandidate, end);
  }
  return out;
}

bool RemoveLine(std::string* sdp, const std::string& line) {
  if (line.empty()) return false;
  size_t pos = sdp->find(line);
  while (pos != std::string::npos) {
    size_t after = pos + line.size();
    bool at_start = pos == 0 || (*sdp)[pos - 1] == '\n';
    bool whole = after == sdp->size() || sdp->compare(after, 2, kCrlf) == 0;
    if (at_start && whole) {
      size_t len = line.size() + (after == sdp->size() ? 0 : 2);
      sdp->erase(pos, len);
      return true;
    }
    pos = sdp->find(line, pos + 1);
  }
  ZLOG(LS_WARNING) << "sdp: no have " << line;
  return false;
}

bool HasBandwidthLine(const std::string& sdp, bool audio) {
  Section s = FindSection(sdp, audio, 0);
  return s.found() && FindLineIn(sdp, s, "b=AS:") != std::string::npos;
}

bool FindPerferCodecIdAndIndex(const std::string& sdp, const std::string& codec, bool audio,
                               size_t start, std::string* payload_type, size_t* mline_index,
                               std::string* error) {
  Section s = FindSection(sdp, audio, start);
  std::string message;
  if (!s.found()) {
    message = std::string("sdp: No ") + MediaLine(audio) + " so can't prefer " + codec;
  } else {
    static const std::string kRtpmap = "a=rtpmap:";
    for (size_t pos = s.begin; pos < s.end && !codec.empty(); pos = NextLine(sdp, pos)) {
      if (sdp.compare(pos, kRtpmap.size(), kRtpmap) != 0) continue;
      size_t end = LineEnd(sdp, pos);
      size_t p = pos + kRtpmap.size();
      size_t digits = p;
      while (p < end && sdp[p] >= '0' && sdp[p] <= '9') ++p;
      if (p == digits || p >= end || sdp[p] != ' ') continue;
      size_t name = p + 1;
      if (name + codec.size() > end || !EqualsIgnoreCase(sdp, name, codec)) continue;
      size_t after = name + codec.size();
      // The whole encoding name: "opus/48000/2" is opus, "rtx" is not "rt".
      if (after != end && sdp[after] != '/') continue;
      *payload_type = sdp.substr(digits, p - digits);
      *mline_index = s.begin - 1;
      return true;
    }
    message = "No rtpmap for " + codec;
  }
  if (error) *error = message;
  ZLOG(LS_WARNING) << message;
  return false;
}

bool PreferCodec(std::string* sdp, const std::string& codec, bool audio) {
  std::string pt;
  size_t mline = 0;
  if (!FindPerferCodecIdAndIndex(*sdp, codec, audio, 0, &pt, &mline)) return false;
  size_t begin = mline + 1;
  size_t end = LineEnd(*sdp, begin);
  std::vector<std::string> fields;
  SplitString(sdp->substr(begin, end - begin), ' ', &fields);
  bool listed = false;
  for (size_t i = 3; i < fields.size(); ++i) listed = listed || fields[i] == pt;
  if (!listed) {
    ZLOG(LS_WARNING) << "payload type " << pt << " is not in " << MediaLine(audio);
    return false;
  }
  std::string line = fields[0] + " " + fields[1] + " " + fields[2] + " " + pt;
  for (size_t i = 3; i < fields.size(); ++i) {
    if (fields[i] != pt) line += " " + fields[i];
  }
  sdp->replace(begin, end - begin, line);
  return true;
}

bool AddSessionLine(std::string* sdp, const std::string& line) {
  size_t lf = sdp->find("\nm=");
  if (lf == std::string::npos) {
    ZLOG(LS_WARNING) << "sdp: no have " << "m=";
    return false;
  }
  InsertLine(sdp, lf + 1, line);
  return true;
}

bool AddExtensionLine(std::string* sdp, const std::string& line, bool audio) {
  Section s = FindSection(*sdp, audio, 0);
  if (!s.found()) {
    ZLOG(LS_WARNING) << "sdp: no have " << MediaLine(audio);
    return false;
  }
  InsertLine(sdp, NextLine(*sdp, s.begin), line);
  return true;
}

bool AddVideoExtensionLine(std::string* sdp, const std::string& line) {
  if (sdp->empty() || line.empty()) return false;
  if (!FindSection(*sdp, false, 0).found()) {
    ZLOG(LS_WARNING) << "sdp: video no have " << "m=video";
    return false;
  }
  InsertLine(sdp, sdp->size(), line);
  return true;
}

bool AddEndExtensionLine(std::string* sdp, const std::string& line) {
  if (sdp->empty() || line.empty()) {
    ZLOG(LS_WARNING) << "sdp or extension is empty";
    return false;
  }
  InsertLine(sdp, sdp->size(), line);
  return true;
}

bool DeleteSvcMode(std::string* sdp) {
  const std::string key = kSvcModeKey;
  size_t pos = sdp->find(key);
  if (pos == std::string::npos) {
    ZLOG(LS_INFO) << "sdp: no have " << key;
    return false;
  }
  while (pos != std::string::npos) {
    size_t line_start = sdp->rfind('\n', pos);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    size_t end = sdp->find_first_of("; \r\n", pos);
    if (end == std::string::npos) end = sdp->size();
    size_t begin = pos;
    // Take one separator along so no ";;" or trailing ";" stays behind.
    if (begin > line_start && (*sdp)[begin - 1] == ';') {
      --begin;
    } else if (end < sdp->size() && (*sdp)[end] == ';') {
      ++end;
    }
    sdp->erase(begin, end - begin);
    // An fmtp line left without parameters goes as a whole.
    size_t line_end = LineEnd(*sdp, line_start);
    std::string rest = sdp->substr(line_start, line_end - line_start);
    if (rest.compare(0, 7, "a=fmtp:") == 0 && Trim(rest).find(' ') == std::string::npos) {
      sdp->erase(line_start, NextLine(*sdp, line_start) - line_start);
    }
    pos = sdp->find(key, line_start);
  }
  return true;
}

bool SetCodecParam(std::string* sdp, const std::string& codec, bool audio,
                   const std::string& key, const std::string& value) {
  Section s;
  std::string pt;
  if (!FindCodec(*sdp, codec, audio, &s, &pt)) return false;
  const std::string param = key + "=" + value;
  size_t fmtp = FindPayloadLine(*sdp, s, "a=fmtp:", pt);
  if (fmtp == std::string::npos) {
    size_t rtpmap = FindPayloadLine(*sdp, s, "a=rtpmap:", pt);
    if (rtpmap == std::string::npos) {
      ZLOG(LS_WARNING) << "No rtpmap for " << codec;
      return false;
    }
    InsertLine(sdp, NextLine(*sdp, rtpmap), "a=fmtp:" + pt + " " + param);
    return true;
  }
  size_t end = LineEnd(*sdp, fmtp);
  const std::string header = "a=fmtp:" + pt;
  std::vector<std::string> params;
  SplitString(sdp->substr(fmtp + header.size(), end - fmtp - header.size()), ';', &params);
  bool replaced = false;
  std::string line = header + " ";
  size_t kept = 0;
  for (std::string& p : params) {
    p = Trim(p);
    if (p.empty()) continue;
    // The parameter's own name, so "stereo" never overwrites "sprop-stereo".
    if (!replaced && p.substr(0, p.find('=')) == key) {
      p = param;
      replaced = true;
    }
    line += (kept++ ? ";" : "") + p;
  }
  if (!replaced) line += (kept ? ";" : "") + param;
  sdp->replace(fmtp, end - fmtp, line);
  return true;
}

bool AddCodecNack(std::string* sdp, const std::string& codec, bool audio) {
  Section s;
  std::string pt;
  if (!FindCodec(*sdp, codec, audio, &s, &pt)) return false;
  size_t rtpmap = FindPayloadLine(*sdp, s, "a=rtpmap:", pt);
  if (rtpmap == std::string::npos) return false;
  const std::string line = "a=rtcp-fb:" + pt + " nack";
  for (size_t pos = s.begin; pos < s.end; pos = NextLine(*sdp, pos)) {
    if (sdp->substr(pos, LineEnd(*sdp, pos) - pos) == line) return true;
  }
  InsertLine(sdp, NextLine(*sdp, rtpmap), line);
  return true;
}

bool AddUdpBlackList(std::string* sdp, const std::string& list) {
  size_t group = sdp->find("a=group:");
  if (group == std::string::npos) {
    ZLOG(LS_WARNING) << "sdp: no have " << "a=group:";
    return false;
  }
  InsertLine(sdp, NextLine(*sdp, group), "a=udp-blacklist: " + list);
  return true;
}

bool HasFmtpParam(const std::string& sdp, const std::string& codec, const std::string& param) {
  Section s;
  std::string pt;
  if (!FindCodec(sdp, codec, true, &s, &pt)) return false;
  size_t fmtp = FindPayloadLine(sdp, s, "a=fmtp:", pt);
  if (fmtp == std::string::npos) return false;
  return sdp.substr(fmtp, LineEnd(sdp, fmtp) - fmtp).find(param) != std::string::npos;
}

bool IsOpusCodec(const std::string& name) {
  return name.size() == 4 && EqualsIgnoreCase(name, 0, "opus");
}

std::string GetFieldTrialValue(const std::string& trial, const std::string& key) {
  std::string value = webrtc::field_trial::FindFullName(trial);
  if (key.empty() || value.find(key) == std::string::npos) return std::string();
  size_t colon = value.rfind(':');
  return colon == std::string::npos ? value : value.substr(colon + 1);
}

std::string SdpForLog(const std::string& sdp) {
  std::string out = sdp;
  const std::string key = kIcePwd;
  size_t pos = out.find(key);
  while (pos != std::string::npos) {
    size_t value = pos + key.size();
    size_t end = LineEnd(out, value);
    out.replace(value, end - value, "***");
    pos = out.find(key, value);
  }
  return out;
}

std::string MakeBandwidthLine(int kbps) { return "b=AS:" + std::to_string(kbps); }
std::string MakeAdaptionLine(bool on) { return std::string("a=adaption:") + (on ? "1" : "0"); }
std::string MakeVideoCanBeClosedLine(bool on) {
  return std::string("a=zelkvideocanbeclosed:") + (on ? "1" : "0");
}
std::string MakeVersionLine(bool tcc) {
  return tcc ? "a=zelkversion:2.0" : "a=zelkversion:0.0";
}
std::string MakeFecRedundancyLine(bool on) {
  return std::string("a=zelkfecredundancy:") + (on ? "1" : "0");
}
std::string MakeVideoNegoLine(bool on) {
  return std::string("a=zelkvideonego: ") + (on ? "1" : "0");
}

}  // namespace zelk
