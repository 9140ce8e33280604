#ifndef NET_MTR_TRACE_STATE_H_
#define NET_MTR_TRACE_STATE_H_

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/mtr/hop_stats.h"

namespace zelk {

// Sends one echo request with the given hop limit and sequence number, for
// the round numbered `round`.
class ProbeSender {
 public:
  virtual ~ProbeSender() = default;
  virtual bool SendProbe(int hop_limit, int round, uint16_t sequence) = 0;
};

// The pacing of a trace. The defaults are the product's; tests shorten them.
struct TraceTimings {
  int64_t climb_interval_ms = 500;   // a round raises its hop limit this often
  int64_t round_interval_ms = 1000;  // a new round starts this often
  int64_t probe_timeout_ms = 2000;   // an unanswered probe is lost after this
  int64_t time_limit_per_test_ms = 15000;  // a trace ends after tests x this
};

// Rounds, probes and per-hop statistics of one trace, driven by the caller's
// clock: no sockets, no threads. Each round sends one probe per hop limit,
// climbing from 1 towards the destination (or 30 while it is unknown).
class TraceState {
 public:
  static constexpr int kMaxHopLimit = 30;
  static constexpr int kHopTableSize = 64;

  enum class AnswerResult {
    kAccepted,
    kUnknownProbe,  // a sequence number we never sent
    kDuplicate,     // that probe was answered already
    kLate,          // arrived after the probe had timed out
  };

  TraceState(int tests, const TraceTimings& timings);

  // One turn of the trace loop before it waits: climbs the rounds that are
  // due, starts a new round when one is due, and times out old probes.
  void Advance(int64_t now_ms, ProbeSender* sender);

  // How long after `now_ms` the next climb, round or time-out falls due
  // (0 when one is due already, `limit_ms` at most).
  int64_t TimeUntilNextDue(int64_t now_ms, int64_t limit_ms) const;

  // An answer to the probe with `sequence`, received at `receive_ms` (same
  // clock as Advance), from `host`. `from_destination` is set for an echo
  // reply, clear for a router's error.
  AnswerResult OnAnswer(uint16_t sequence,
                        int64_t receive_ms,
                        const std::string& host,
                        bool from_destination);

  // The termination rule: every round exists, and every round that reached
  // its end has all its probes settled. Rounds still climbing do not count.
  bool Done() const;

  // Ends the trace: probes still in flight are withdrawn from the figures,
  // since they were neither answered nor given their full time-out.
  void Finish();

  // Hops in the report: up to the one whose host is `target`, else up to the
  // destination hop, else up to the highest hop probed.
  int ReportedHopCount(const std::string& target) const;

  const HopStats& hop(int hop_limit) const { return hops_[hop_limit]; }
  int destination_hop() const { return destination_hop_; }
  int round_count() const { return static_cast<int>(rounds_.size()); }
  int round_hop_limit(int index) const { return rounds_[index].hop_limit; }
  size_t probe_count() const { return probes_.size(); }

 private:
  enum class ProbeState { kInFlight, kAnswered, kTimedOut, kWithdrawn };

  struct Probe {
    int hop_limit = 0;
    int round = 0;
    int64_t send_ms = 0;
    bool sent = false;  // false: the socket refused it
    ProbeState state = ProbeState::kInFlight;
  };

  struct Round {
    int number = 0;
    int hop_limit = 0;
    int64_t start_ms = 0;
    int64_t last_probe_ms = 0;
    std::array<int, kMaxHopLimit + 1> probe_by_hop;  // -1: none
  };

  void StartRound(int64_t now_ms, ProbeSender* sender);
  void SendProbe(Round* round, int64_t now_ms, ProbeSender* sender);
  bool RoundAtEnd(const Round& round) const;
  bool RoundClimbs(const Round& round) const;

  const int tests_;
  const TraceTimings timings_;
  std::array<HopStats, kHopTableSize> hops_;
  std::vector<Round> rounds_;
  std::vector<Probe> probes_;
  std::unordered_map<uint16_t, size_t> probe_by_sequence_;
  uint16_t next_sequence_ = 0;
  int destination_hop_ = 0;  // 0 until the target answers
};

}  // namespace zelk

#endif  // NET_MTR_TRACE_STATE_H_
