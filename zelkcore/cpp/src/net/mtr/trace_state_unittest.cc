#include "net/mtr/trace_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zelk {
namespace {

constexpr char kTarget[] = "10.9.9.9";

std::string RouterAt(int hop) {
  return "10.0." + std::to_string(hop) + ".1";
}

// A simulated path: decides for each probe whether an answer comes back,
// after how long, and from whom.
struct Answer {
  bool arrives = false;
  int64_t delay_ms = 0;
  std::string host;
  bool from_destination = false;
  int copies = 1;
};
using Path = std::function<Answer(int hop_limit, int probe_index)>;

class SimulatedNetwork : public ProbeSender {
 public:
  explicit SimulatedNetwork(Path path) : path_(std::move(path)) {}

  bool SendProbe(int hop_limit, int, uint16_t sequence) override {
    sent_hops.push_back(hop_limit);
    if (fail_sends)
      return false;
    Answer answer = path_(hop_limit, static_cast<int>(sent_hops.size()) - 1);
    if (answer.arrives) {
      for (int i = 0; i < answer.copies; ++i)
        pending_.push_back({now_ + answer.delay_ms + i, sequence, answer});
    }
    return true;
  }

  // Runs the trace loop in 10 ms steps until done or `limit_ms`.
  int64_t Run(TraceState* trace, int64_t limit_ms) {
    for (now_ = 0; now_ <= limit_ms; now_ += 10) {
      trace->Advance(now_, this);
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->at_ms <= now_) {
          results.push_back(trace->OnAnswer(it->sequence, it->at_ms,
                                            it->answer.host,
                                            it->answer.from_destination));
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
      if (trace->Done())
        break;
    }
    trace->Finish();
    return now_;
  }

  std::vector<int> sent_hops;
  std::vector<TraceState::AnswerResult> results;
  bool fail_sends = false;

 private:
  struct Pending {
    int64_t at_ms;
    uint16_t sequence;
    Answer answer;
  };
  Path path_;
  int64_t now_ = 0;
  std::vector<Pending> pending_;
};

// Routers answer at hops below `destination`, the target at it and beyond.
Path StraightPath(int destination, int64_t delay_ms = 5) {
  return [=](int hop, int) {
    Answer a;
    a.arrives = true;
    a.delay_ms = delay_ms;
    a.from_destination = hop >= destination;
    a.host = a.from_destination ? kTarget : RouterAt(hop);
    return a;
  };
}

int MaxSentHop(const SimulatedNetwork& net) {
  int max = 0;
  for (int hop : net.sent_hops)
    max = std::max(max, hop);
  return max;
}

int Count(const SimulatedNetwork& net, TraceState::AnswerResult result) {
  int n = 0;
  for (auto r : net.results)
    n += r == result;
  return n;
}

TEST(TraceStateTest, StopsClimbingAtTheDestination) {
  TraceState trace(10, TraceTimings());
  SimulatedNetwork net(StraightPath(5));
  int64_t end = net.Run(&trace, 150000);
  EXPECT_TRUE(trace.Done());
  EXPECT_LT(end, 15000);
  EXPECT_EQ(5, trace.destination_hop());
  EXPECT_EQ(5, MaxSentHop(net));
  EXPECT_EQ(10, trace.round_count());
  EXPECT_EQ(5, trace.ReportedHopCount(kTarget));
  EXPECT_EQ(kTarget, trace.hop(5).host());
  EXPECT_EQ(RouterAt(4), trace.hop(4).host());
  for (int hop = 1; hop <= 5; ++hop) {
    EXPECT_EQ(0, trace.hop(hop).LossPercent()) << hop;
    EXPECT_EQ(5, trace.hop(hop).Avg()) << hop;
  }
}

TEST(TraceStateTest, RoundsClimbEveryClimbInterval) {
  TraceState trace(1, TraceTimings());
  SimulatedNetwork net(StraightPath(4));
  trace.Advance(0, &net);
  trace.Advance(499, &net);
  EXPECT_EQ(1, trace.round_hop_limit(0));
  trace.Advance(500, &net);
  EXPECT_EQ(2, trace.round_hop_limit(0));
  trace.Advance(900, &net);
  EXPECT_EQ(2, trace.round_hop_limit(0));
  EXPECT_EQ(1, trace.round_count());  // tests = 1: no second round
  trace.Advance(2000, &net);
  EXPECT_EQ(1, trace.round_count());
}

TEST(TraceStateTest, NewRoundEveryRoundInterval) {
  TraceState trace(3, TraceTimings());
  SimulatedNetwork net(StraightPath(4));
  trace.Advance(0, &net);
  trace.Advance(999, &net);
  EXPECT_EQ(1, trace.round_count());
  trace.Advance(1000, &net);
  EXPECT_EQ(2, trace.round_count());
  trace.Advance(2000, &net);
  trace.Advance(3000, &net);
  EXPECT_EQ(3, trace.round_count());
}

TEST(TraceStateTest, NextDueIsTheEarliestClimbRoundOrTimeout) {
  TraceState trace(2, TraceTimings());
  SimulatedNetwork net([](int, int) { return Answer(); });
  EXPECT_EQ(0, trace.TimeUntilNextDue(0, 250));  // nothing sent yet
  trace.Advance(0, &net);
  EXPECT_EQ(250, trace.TimeUntilNextDue(0, 250));  // capped
  EXPECT_EQ(100, trace.TimeUntilNextDue(400, 250));  // climb at 500
  trace.Advance(500, &net);
  EXPECT_EQ(500, trace.TimeUntilNextDue(500, 1000));  // new round at 1000
  trace.Advance(1000, &net);
  trace.Advance(1500, &net);
  trace.Advance(1900, &net);
  EXPECT_EQ(100, trace.TimeUntilNextDue(1900, 1000));  // climbs at 2000
  EXPECT_EQ(0, trace.TimeUntilNextDue(2500, 1000));  // overdue
}

TEST(TraceStateTest, SilentTargetClimbsToThirty) {
  TraceState trace(2, TraceTimings());
  SimulatedNetwork net([](int hop, int) {
    Answer a;
    a.arrives = hop <= 3;
    a.delay_ms = 3;
    a.host = RouterAt(hop);
    return a;
  });
  net.Run(&trace, 150000);
  EXPECT_TRUE(trace.Done());
  EXPECT_EQ(0, trace.destination_hop());
  EXPECT_EQ(30, MaxSentHop(net));
  EXPECT_EQ(30, trace.ReportedHopCount(kTarget));
  EXPECT_EQ("Request timed out", trace.hop(30).host());
  EXPECT_EQ(100, trace.hop(30).LossPercent());
  EXPECT_EQ(RouterAt(3), trace.hop(3).host());
}

TEST(TraceStateTest, NotDoneUntilTheLastRoundReachesThirty) {
  TraceState trace(1, TraceTimings());
  SimulatedNetwork net([](int, int) { return Answer(); });
  int64_t now = 0;
  for (; now < 100000 && !trace.Done(); now += 10)
    trace.Advance(now, &net);
  // 29 climbs of 500 ms, then the last probe's 2000 ms time-out.
  EXPECT_GE(now, 29 * 500 + 2000);
  EXPECT_EQ(30, trace.round_hop_limit(0));
}

TEST(TraceStateTest, DuplicateReplyIsCountedOnce) {
  TraceState trace(3, TraceTimings());
  Path path = StraightPath(2);
  SimulatedNetwork net([&](int hop, int index) {
    Answer a = path(hop, index);
    a.copies = 2;
    return a;
  });
  net.Run(&trace, 150000);
  EXPECT_GT(Count(net, TraceState::AnswerResult::kDuplicate), 0);
  for (int hop = 1; hop <= 2; ++hop) {
    EXPECT_EQ(trace.hop(hop).sent(), trace.hop(hop).answered()) << hop;
    EXPECT_EQ(0, trace.hop(hop).LossPercent()) << hop;
  }
}

TEST(TraceStateTest, ReplyAfterTimeoutIsIgnored) {
  TraceState trace(3, TraceTimings());
  SimulatedNetwork net([](int hop, int) {
    Answer a;
    a.arrives = true;
    a.delay_ms = hop == 2 ? 2500 : 5;  // hop 2 answers too late
    a.from_destination = hop == 3;
    a.host = hop == 3 ? kTarget : RouterAt(hop);
    return a;
  });
  net.Run(&trace, 150000);
  EXPECT_GE(Count(net, TraceState::AnswerResult::kLate), 1);
  EXPECT_EQ(0, trace.hop(2).answered());
  EXPECT_EQ(100, trace.hop(2).LossPercent());
  EXPECT_EQ("Request timed out", trace.hop(2).host());
  EXPECT_EQ(0, trace.hop(2).Avg());
  EXPECT_EQ(3, trace.ReportedHopCount(kTarget));
}

TEST(TraceStateTest, AnswerReceivedInTimeButReadLateCounts) {
  TraceState trace(1, TraceTimings());
  SimulatedNetwork net(StraightPath(3));
  trace.Advance(0, &net);   // hop 1, sequence 0, sent at 0
  trace.Advance(2100, &net);  // times it out before its answer is read
  EXPECT_EQ(TraceState::AnswerResult::kAccepted,
            trace.OnAnswer(0, 1900, RouterAt(1), false));
  EXPECT_EQ(1, trace.hop(1).answered());
  EXPECT_EQ(1900, trace.hop(1).Avg());
  EXPECT_EQ(RouterAt(1), trace.hop(1).host());
}

TEST(TraceStateTest, TimeoutMarksOnlyTheProbe) {
  TraceState trace(1, TraceTimings());
  SimulatedNetwork net([](int, int) { return Answer(); });
  trace.Advance(0, &net);
  trace.Advance(2000, &net);
  EXPECT_EQ(0, trace.hop(1).answered());
  EXPECT_EQ(100, trace.hop(1).LossPercent());
  EXPECT_EQ("Request timed out", trace.hop(1).host());
}

TEST(TraceStateTest, UnknownSequenceIsRejected) {
  TraceState trace(1, TraceTimings());
  SimulatedNetwork net(StraightPath(3));
  trace.Advance(0, &net);
  EXPECT_EQ(TraceState::AnswerResult::kUnknownProbe,
            trace.OnAnswer(77, 10, "x", true));
  EXPECT_EQ(0, trace.destination_hop());
}

TEST(TraceStateTest, ClimbingRoundsAreNotWaitedForAndTheirProbesWithdrawn) {
  // The first hop answers slowly: when the earlier rounds are complete, the
  // last round is still climbing with its first probe in flight.
  TraceState trace(4, TraceTimings());
  Path path = StraightPath(3);
  SimulatedNetwork net([&](int hop, int index) {
    Answer a = path(hop, index);
    a.delay_ms = hop == 1 ? 400 : 5;
    return a;
  });
  net.Run(&trace, 150000);
  EXPECT_TRUE(trace.Done());
  EXPECT_LT(trace.round_hop_limit(3), 3);
  EXPECT_LT(trace.hop(1).sent(), 4);  // round 4's first probe was withdrawn
  for (int hop = 1; hop <= 3; ++hop) {
    // In-flight probes at the end are not reported as lost.
    EXPECT_EQ(0, trace.hop(hop).LossPercent()) << hop;
    EXPECT_EQ(trace.hop(hop).sent(), trace.hop(hop).answered()) << hop;
  }
}

TEST(TraceStateTest, FailedSendIsLostAndKeepsTheSequence) {
  TraceState trace(1, TraceTimings());
  SimulatedNetwork net(StraightPath(3));
  net.fail_sends = true;
  trace.Advance(0, &net);
  EXPECT_EQ(1, trace.hop(1).sent());
  EXPECT_EQ(100, trace.hop(1).LossPercent());
  net.fail_sends = false;
  trace.Advance(500, &net);  // hop 2 takes sequence 0
  EXPECT_EQ(TraceState::AnswerResult::kAccepted,
            trace.OnAnswer(0, 510, RouterAt(2), false));
  EXPECT_EQ(1, trace.hop(2).answered());
}

TEST(TraceStateTest, DestinationIsTheLowestHopTheTargetAnswered) {
  TraceState trace(1, TraceTimings());
  SimulatedNetwork net([](int, int) { return Answer(); });
  trace.Advance(0, &net);    // seq 0, hop 1
  trace.Advance(500, &net);  // seq 1, hop 2
  trace.Advance(1000, &net); // seq 2, hop 3
  EXPECT_EQ(TraceState::AnswerResult::kAccepted,
            trace.OnAnswer(2, 1010, kTarget, true));
  EXPECT_EQ(3, trace.destination_hop());
  EXPECT_EQ(TraceState::AnswerResult::kAccepted,
            trace.OnAnswer(1, 1020, kTarget, true));
  EXPECT_EQ(2, trace.destination_hop());
  EXPECT_EQ(2, trace.ReportedHopCount(kTarget));
}

TEST(TraceStateTest, ReportedHopsFallBackToDestinationThenHighestProbed) {
  {
    TraceState trace(1, TraceTimings());
    SimulatedNetwork net(StraightPath(2));
    net.Run(&trace, 150000);
    // The caller's text of the target differs from the numeric one.
    EXPECT_EQ(2, trace.ReportedHopCount("target.example"));
  }
  {
    TraceState trace(1, TraceTimings());
    SimulatedNetwork net([](int, int) { return Answer(); });
    trace.Advance(0, &net);
    EXPECT_EQ(1, trace.ReportedHopCount(kTarget));
    trace.Advance(500, &net);
    trace.Advance(1000, &net);
    EXPECT_EQ(3, trace.ReportedHopCount(kTarget));
  }
}

TEST(TraceStateTest, ZeroTestsStillRunsOneRound) {
  TraceState trace(0, TraceTimings());
  SimulatedNetwork net(StraightPath(2));
  net.Run(&trace, 150000);
  EXPECT_TRUE(trace.Done());
  EXPECT_EQ(1, trace.round_count());
}

}  // namespace
}  // namespace zelk
