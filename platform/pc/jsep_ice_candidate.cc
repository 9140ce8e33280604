#include "pc/jsep_ice_candidate.h"

#include <memory>

namespace webrtc {

std::unique_ptr<IceCandidateInterface> CreateIceCandidate(const std::string& sdp_mid,
                                                          int sdp_mline_index,
                                                          const std::string& sdp,
                                                          SdpParseError* error) {
  cricket::Candidate candidate;
  std::string why;
  if (!ParseCandidateAttribute(sdp, &candidate, &why)) {
    if (error) {
      error->line = sdp;
      error->description = why;
    }
    return nullptr;
  }
  return std::make_unique<JsepIceCandidate>(sdp_mid, sdp_mline_index, candidate);
}

}  // namespace webrtc
