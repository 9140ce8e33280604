#ifndef PC_SDP_CANDIDATE_H_
#define PC_SDP_CANDIDATE_H_

#include <string>

#include "p2p/base/candidate.h"

namespace webrtc {

// Parses "candidate:<foundation> <component> <transport> <priority> <address>
// <port> typ <type> [raddr <a> rport <p>] [tcptype <t>] [name value]...",
// with or without a leading "a=". On failure returns false with `error` set
// and leaves `out` untouched.
bool ParseCandidateAttribute(const std::string& text, cricket::Candidate* out,
                             std::string* error);

// "candidate:..." without "a=" and without a line end.
std::string WriteCandidateAttribute(const cricket::Candidate& candidate);

}  // namespace webrtc

#endif  // PC_SDP_CANDIDATE_H_
