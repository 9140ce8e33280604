#include "net/mtr/trace_state.h"

#include <algorithm>

namespace zelk {

TraceState::TraceState(int tests, const TraceTimings& timings)
    : tests_(std::max(tests, 1)), timings_(timings) {}

void TraceState::Advance(int64_t now_ms, ProbeSender* sender) {
  if (rounds_.empty()) {
    StartRound(now_ms, sender);
  } else {
    for (Round& round : rounds_) {
      if (RoundClimbs(round) &&
          now_ms - round.last_probe_ms >= timings_.climb_interval_ms) {
        ++round.hop_limit;
        SendProbe(&round, now_ms, sender);
      }
    }
    if (static_cast<int>(rounds_.size()) < tests_ &&
        now_ms - rounds_.back().start_ms >= timings_.round_interval_ms) {
      StartRound(now_ms, sender);
    }
  }

  for (Probe& probe : probes_) {
    if (probe.state != ProbeState::kInFlight)
      continue;
    if (!probe.sent || now_ms - probe.send_ms >= timings_.probe_timeout_ms) {
      probe.state = ProbeState::kTimedOut;
      hops_[probe.hop_limit].OnProbeTimedOut();
    }
  }
}

void TraceState::StartRound(int64_t now_ms, ProbeSender* sender) {
  Round round;
  round.number = static_cast<int>(rounds_.size()) + 1;
  round.hop_limit = 1;
  round.start_ms = now_ms;
  round.probe_by_hop.fill(-1);
  rounds_.push_back(round);
  SendProbe(&rounds_.back(), now_ms, sender);
}

void TraceState::SendProbe(Round* round, int64_t now_ms, ProbeSender* sender) {
  Probe probe;
  probe.hop_limit = round->hop_limit;
  probe.round = round->number;
  probe.send_ms = now_ms;
  round->last_probe_ms = now_ms;
  hops_[probe.hop_limit].OnProbeSent();
  if (sender->SendProbe(probe.hop_limit, probe.round, next_sequence_)) {
    probe.sent = true;
    probe_by_sequence_[next_sequence_] = probes_.size();
    ++next_sequence_;
  }
  round->probe_by_hop[probe.hop_limit] = static_cast<int>(probes_.size());
  probes_.push_back(probe);
}

TraceState::AnswerResult TraceState::OnAnswer(uint16_t sequence,
                                              int64_t receive_ms,
                                              const std::string& host,
                                              bool from_destination) {
  auto it = probe_by_sequence_.find(sequence);
  if (it == probe_by_sequence_.end())
    return AnswerResult::kUnknownProbe;
  Probe& probe = probes_[it->second];
  int64_t rtt = std::max<int64_t>(receive_ms - probe.send_ms, 0);
  switch (probe.state) {
    case ProbeState::kAnswered:
      return AnswerResult::kDuplicate;
    case ProbeState::kWithdrawn:
      return AnswerResult::kLate;
    case ProbeState::kTimedOut:
      // The loop may time a probe out before it reads an answer that came in
      // time; the receive time decides.
      if (rtt > timings_.probe_timeout_ms)
        return AnswerResult::kLate;
      break;
    case ProbeState::kInFlight:
      break;
  }
  probe.state = ProbeState::kAnswered;
  hops_[probe.hop_limit].OnProbeAnswered(rtt, host);
  if (from_destination &&
      (destination_hop_ == 0 || probe.hop_limit < destination_hop_)) {
    destination_hop_ = probe.hop_limit;
  }
  return AnswerResult::kAccepted;
}

bool TraceState::RoundClimbs(const Round& round) const {
  return destination_hop_ == 0 ? round.hop_limit < kMaxHopLimit
                               : round.hop_limit < destination_hop_;
}

int64_t TraceState::TimeUntilNextDue(int64_t now_ms, int64_t limit_ms) const {
  int64_t next = now_ms + limit_ms;
  if (rounds_.empty())
    return 0;
  for (const Round& round : rounds_) {
    if (RoundClimbs(round))
      next = std::min(next, round.last_probe_ms + timings_.climb_interval_ms);
  }
  if (static_cast<int>(rounds_.size()) < tests_)
    next = std::min(next, rounds_.back().start_ms + timings_.round_interval_ms);
  for (const Probe& probe : probes_) {
    if (probe.state == ProbeState::kInFlight)
      next = std::min(next, probe.send_ms + timings_.probe_timeout_ms);
  }
  return std::clamp<int64_t>(next - now_ms, 0, limit_ms);
}

bool TraceState::RoundAtEnd(const Round& round) const {
  return destination_hop_ == 0 ? round.hop_limit >= kMaxHopLimit
                               : round.hop_limit >= destination_hop_;
}

bool TraceState::Done() const {
  int rounds = static_cast<int>(rounds_.size());
  if (rounds < tests_)
    return false;
  if (destination_hop_ == 0 && rounds_.back().hop_limit != kMaxHopLimit)
    return false;
  for (const Round& round : rounds_) {
    if (!RoundAtEnd(round))
      continue;
    for (int index : round.probe_by_hop) {
      if (index >= 0 && probes_[index].state == ProbeState::kInFlight)
        return false;
    }
  }
  return true;
}

void TraceState::Finish() {
  for (Probe& probe : probes_) {
    if (probe.state == ProbeState::kInFlight) {
      probe.state = ProbeState::kWithdrawn;
      hops_[probe.hop_limit].OnProbeWithdrawn();
    }
  }
}

int TraceState::ReportedHopCount(const std::string& target) const {
  for (int hop = 1; hop <= kMaxHopLimit; ++hop) {
    if (!target.empty() && hops_[hop].host() == target)
      return hop;
  }
  if (destination_hop_ > 0)
    return destination_hop_;
  for (int hop = kMaxHopLimit; hop >= 2; --hop) {
    if (hops_[hop].sent() > 0)
      return hop;
  }
  return 1;
}

}  // namespace zelk
