#ifndef P2P_BASE_CANDIDATE_PAIR_H_
#define P2P_BASE_CANDIDATE_PAIR_H_

#include <cstdint>
#include <string>

#include "p2p/base/candidate.h"

namespace cricket {

struct CandidatePair {
  const Candidate& local_candidate() const { return local; }
  const Candidate& remote_candidate() const { return remote; }
  Candidate local;
  Candidate remote;
};

// What the selected pair became, and why.
struct CandidatePairChangeEvent {
  CandidatePair selected_candidate_pair;
  int64_t last_data_received_ms = 0;
  std::string reason;
};

}  // namespace cricket

#endif  // P2P_BASE_CANDIDATE_PAIR_H_
