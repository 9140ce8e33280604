#include "api/stream_params.h"

#include <algorithm>

namespace cricket {

const char kFecSsrcGroupSemantics[] = "FEC";
const char kFecFrSsrcGroupSemantics[] = "FEC-FR";
const char kFidSsrcGroupSemantics[] = "FID";
const char kSimSsrcGroupSemantics[] = "SIM";

bool StreamParams::has_ssrc(uint32_t ssrc) const {
  return std::find(ssrcs.begin(), ssrcs.end(), ssrc) != ssrcs.end();
}

const SsrcGroup* StreamParams::get_ssrc_group(const std::string& semantics) const {
  for (const SsrcGroup& g : ssrc_groups) {
    if (g.semantics == semantics) return &g;
  }
  return nullptr;
}

}  // namespace cricket
