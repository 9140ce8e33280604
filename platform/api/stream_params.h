#ifndef API_STREAM_PARAMS_H_
#define API_STREAM_PARAMS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace cricket {

extern const char kFecSsrcGroupSemantics[];    // "FEC"
extern const char kFecFrSsrcGroupSemantics[];  // "FEC-FR"
extern const char kFidSsrcGroupSemantics[];    // "FID"
extern const char kSimSsrcGroupSemantics[];    // "SIM"

// One a=ssrc-group line.
struct SsrcGroup {
  SsrcGroup() = default;
  SsrcGroup(const std::string& semantics, const std::vector<uint32_t>& ssrcs)
      : semantics(semantics), ssrcs(ssrcs) {}
  bool operator==(const SsrcGroup& o) const {
    return semantics == o.semantics && ssrcs == o.ssrcs;
  }
  std::string semantics;
  std::vector<uint32_t> ssrcs;
};

// The sender of one track: its SSRCs and groups (from a=ssrc and
// a=ssrc-group), its cname, and the stream and track ids of its msid.
struct StreamParams {
  bool has_ssrc(uint32_t ssrc) const;
  uint32_t first_ssrc() const { return ssrcs.empty() ? 0 : ssrcs[0]; }
  bool has_ssrcs() const { return !ssrcs.empty(); }
  const SsrcGroup* get_ssrc_group(const std::string& semantics) const;

  std::string id;  // the track id
  std::vector<uint32_t> ssrcs;
  std::vector<SsrcGroup> ssrc_groups;
  std::string cname;
  std::vector<std::string> stream_ids;
  // Simulcast layers by rid, in the order of their primary SSRCs.
  std::vector<std::string> rids;
  // FEC of a remote stream, from its section's codecs: 2 FlexFEC
  // ("flexfec-03"), 3 CRs FEC ("crsfec"), 0 none.
  int fec_kind = 0;
};

}  // namespace cricket

#endif  // API_STREAM_PARAMS_H_
