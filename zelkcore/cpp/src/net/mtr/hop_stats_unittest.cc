#include "net/mtr/hop_stats.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(HopStatsTest, EmptyHopReportsZeros) {
  HopStats hop;
  HopSummary s = hop.Summary();
  EXPECT_EQ("Request timed out", s.host);
  EXPECT_EQ(0, s.loss_percent);
  EXPECT_EQ(0, s.sent);
  EXPECT_EQ(0, s.avg);
  EXPECT_EQ(0, s.best);
  EXPECT_EQ(0, s.worst);
  EXPECT_EQ(0, s.stdev);
}

TEST(HopStatsTest, HopThatNeverAnswersIsFullLossWithZeroTimes) {
  HopStats hop;
  for (int i = 0; i < 3; ++i) {
    hop.OnProbeSent();
    hop.OnProbeTimedOut();
  }
  HopSummary s = hop.Summary();
  EXPECT_EQ("Request timed out", s.host);
  EXPECT_EQ(100, s.loss_percent);
  EXPECT_EQ(3, s.sent);
  EXPECT_EQ(0, s.avg);
  EXPECT_EQ(0, s.best);  // not an "infinite" unset best
  EXPECT_EQ(0, s.worst);
  EXPECT_EQ(0, s.stdev);
}

TEST(HopStatsTest, BestIsSetWhenProbesOverlap) {
  // The second probe goes out before the first answer comes back.
  HopStats hop;
  hop.OnProbeSent();
  hop.OnProbeSent();
  hop.OnProbeAnswered(30, "10.0.0.1");
  hop.OnProbeAnswered(20, "10.0.0.1");
  EXPECT_EQ(20, hop.Best());
  EXPECT_EQ(30, hop.Worst());
  EXPECT_EQ(20, hop.Summary().last);
  EXPECT_EQ(25, hop.Avg());
  EXPECT_EQ(5, hop.StDev());
  EXPECT_EQ(0, hop.LossPercent());
}

TEST(HopStatsTest, AnsweredNeverExceedsSent) {
  HopStats hop;
  hop.OnProbeSent();
  hop.OnProbeAnswered(10, "h");
  hop.OnProbeAnswered(10, "h");
  EXPECT_EQ(1, hop.answered());
  EXPECT_EQ(0, hop.LossPercent());
}

struct LossCase {
  int sent;
  int answered;
  int want_loss;
};

TEST(HopStatsTest, LossIsRoundedPercentOfUnanswered) {
  const LossCase cases[] = {
      {1, 1, 0}, {2, 1, 50}, {3, 1, 67}, {3, 2, 33}, {10, 9, 10}, {4, 0, 100},
  };
  for (const LossCase& c : cases) {
    HopStats hop;
    for (int i = 0; i < c.sent; ++i)
      hop.OnProbeSent();
    for (int i = 0; i < c.answered; ++i)
      hop.OnProbeAnswered(5, "h");
    EXPECT_EQ(c.want_loss, hop.LossPercent())
        << c.answered << " of " << c.sent;
  }
}

TEST(HopStatsTest, EqualSamplesGiveZeroDeviationNotNan) {
  // Squares above 2^24 are not exact in single precision, where
  // sum of squares / n - mean^2 comes out below zero for equal samples.
  HopStats hop;
  for (int i = 0; i < 7; ++i) {
    hop.OnProbeSent();
    hop.OnProbeAnswered(4097, "h");
  }
  EXPECT_EQ(0, hop.StDev());
  EXPECT_EQ(4097, hop.Avg());
}

TEST(HopStatsTest, NegativeRoundTripCountsAsZero) {
  HopStats hop;
  hop.OnProbeSent();
  hop.OnProbeAnswered(-5, "h");
  EXPECT_EQ(0, hop.Best());
  EXPECT_EQ(0, hop.Avg());
}

TEST(HopStatsTest, AnswerReplacesTimedOutName) {
  HopStats hop;
  hop.OnProbeSent();
  hop.OnProbeTimedOut();
  EXPECT_EQ("Request timed out", hop.host());
  hop.OnProbeSent();
  hop.OnProbeAnswered(3, "192.168.7.1");
  EXPECT_EQ("192.168.7.1", hop.host());
  EXPECT_EQ(50, hop.LossPercent());
}

TEST(HopStatsTest, WithdrawnProbeIsNeitherSentNorLost) {
  HopStats hop;
  hop.OnProbeSent();
  hop.OnProbeAnswered(3, "h");
  hop.OnProbeSent();
  hop.OnProbeWithdrawn();
  EXPECT_EQ(1, hop.sent());
  EXPECT_EQ(0, hop.LossPercent());
}

}  // namespace
}  // namespace zelk
