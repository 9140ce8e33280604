#ifndef SDK_ZCORE_WEBRTC_MRL_SDP_UTILS_H_
#define SDK_ZCORE_WEBRTC_MRL_SDP_UTILS_H_

#include <cstddef>
#include <string>
#include <vector>

// Text edits on one SDP (CRLF line ends) that give the media server the
// description it expects. Every edit that misses its anchor logs under its
// own name and leaves the text unchanged. Codec look-ups stay inside the m=
// section they were asked for, and payload types match as whole tokens.
namespace zelk {

struct CandidateLine {
  std::string line;     // without CRLF
  std::string address;  // the fifth piece
  bool udp = false;     // the third piece is "udp"
};

// Every "a=candidate:" line with at least 8 space-separated pieces; shorter
// lines are skipped.
std::vector<CandidateLine> ParseCandidates(const std::string& sdp);
// Erases the first occurrence of `line` plus the CRLF after it.
bool RemoveLine(std::string* sdp, const std::string& line);
// A "b=AS:" line inside the audio (or video) section.
bool HasBandwidthLine(const std::string& sdp, bool audio);

// The payload type of `codec` (case-insensitive encoding name) among the
// rtpmap lines of the first audio (or video) section at or after `start`,
// and the offset of the line feed before that section's "m=" line.
bool FindPerferCodecIdAndIndex(const std::string& sdp, const std::string& codec, bool audio,
                               size_t start, std::string* payload_type, size_t* mline_index,
                               std::string* error = nullptr);
// Moves the codec's payload type to the front of the m= line's format list.
bool PreferCodec(std::string* sdp, const std::string& codec, bool audio);

// Before the first m= line.
bool AddSessionLine(std::string* sdp, const std::string& line);
// Right after the first audio (or video) m= line.
bool AddExtensionLine(std::string* sdp, const std::string& line, bool audio);
// At the end, when the SDP has a video section.
bool AddVideoExtensionLine(std::string* sdp, const std::string& line);
// At the end.
bool AddEndExtensionLine(std::string* sdp, const std::string& line);
// Removes every "scalability-mode=<mode>" parameter (with its separator).
bool DeleteSvcMode(std::string* sdp);
// Sets key=value in the codec's fmtp line, creating the line after the
// rtpmap line when there is none.
bool SetCodecParam(std::string* sdp, const std::string& codec, bool audio,
                   const std::string& key, const std::string& value);
// "a=rtcp-fb:<pt> nack" after the codec's rtpmap line (once).
bool AddCodecNack(std::string* sdp, const std::string& codec, bool audio);
// "a=udp-blacklist: <list>" after the first "a=group:" line.
bool AddUdpBlackList(std::string* sdp, const std::string& list);
// The audio codec's fmtp line contains `param` anywhere (so "sprop-stereo=1"
// counts as having "stereo", as the server side expects).
bool HasFmtpParam(const std::string& sdp, const std::string& codec, const std::string& param);
bool IsOpusCodec(const std::string& name);
// The trial's value after its last ':' when the value contains `key`.
std::string GetFieldTrialValue(const std::string& trial, const std::string& key);
// The text with every ice-pwd value replaced, for log lines.
std::string SdpForLog(const std::string& sdp);

std::string MakeBandwidthLine(int kbps);
std::string MakeAdaptionLine(bool on);
std::string MakeVideoCanBeClosedLine(bool on);
std::string MakeVersionLine(bool tcc);
std::string MakeFecRedundancyLine(bool on);
std::string MakeVideoNegoLine(bool on);

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_SDP_UTILS_H_
