#ifndef PC_JSEP_ICE_CANDIDATE_H_
#define PC_JSEP_ICE_CANDIDATE_H_

#include <string>

#include "api/peer_connection_interface.h"
#include "pc/sdp_candidate.h"

namespace webrtc {

class JsepIceCandidate : public IceCandidateInterface {
 public:
  JsepIceCandidate(const std::string& mid, int mline_index, const cricket::Candidate& c)
      : mid_(mid), mline_index_(mline_index), candidate_(c) {}
  std::string sdp_mid() const override { return mid_; }
  int sdp_mline_index() const override { return mline_index_; }
  const cricket::Candidate& candidate() const override { return candidate_; }
  bool ToString(std::string* out) const override {
    *out = WriteCandidateAttribute(candidate_);
    return true;
  }

 private:
  std::string mid_;
  int mline_index_;
  cricket::Candidate candidate_;
};

}  // namespace webrtc

#endif  // PC_JSEP_ICE_CANDIDATE_H_
