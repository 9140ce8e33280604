#ifndef API_SDP_CODEC_H_
#define API_SDP_CODEC_H_

#include <string>
#include <utility>
#include <vector>

namespace cricket {

// One payload format of an RTP section: its rtpmap, fmtp and rtcp-fb lines.
struct Codec {
  int id = 0;
  std::string name;
  int clockrate = 0;
  int channels = 0;  // 0 when the rtpmap gives none
  // The fmtp parameter text as written ("minptime=10;useinbandfec=1"), kept
  // verbatim so that rewritten lines (a trailing ";") survive a round trip.
  std::string fmtp;
  bool has_fmtp = false;
  // The rtcp-fb values for this payload type ("nack", "nack pli", "transport-cc").
  std::vector<std::string> feedback;

  // The value of `key` in the fmtp text; false when absent.
  bool GetParam(const std::string& key, std::string* value) const;
  // Replaces or appends key=value in the fmtp text.
  void SetParam(const std::string& key, const std::string& value);
  std::vector<std::pair<std::string, std::string>> Params() const;
};

}  // namespace cricket

#endif  // API_SDP_CODEC_H_
