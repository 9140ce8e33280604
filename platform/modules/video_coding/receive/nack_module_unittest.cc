#include "modules/video_coding/receive/nack_module.h"

#include <gtest/gtest.h>

#include <vector>

#include "rtc_base/fake_clock.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

class NackModuleTest : public ::testing::Test, public NackSender, public KeyFrameRequestSender {
 protected:
  void SendNack(const std::vector<uint16_t>& seqs, bool) override {
    sent_.insert(sent_.end(), seqs.begin(), seqs.end());
    ++batches_;
  }
  void RequestKeyFrame() override { ++keyframe_requests_; }

  // Runs Process() as the owner's timer would, for `ms`.
  void RunFor(int64_t ms) {
    for (int64_t t = 0; t < ms; t += NackModule::kProcessIntervalMs) {
      clock_.AdvanceTime(NackModule::kProcessIntervalMs);
      nack_.Process();
    }
  }

  rtc::ScopedFakeClock clock_;
  std::vector<uint16_t> sent_;
  int batches_ = 0;
  int keyframe_requests_ = 0;
  NackModule nack_{this, this, int64_t{0}};
};

struct GapCase {
  const char* name;
  std::vector<uint16_t> arrivals;
  std::vector<uint16_t> nacked;   // sent at once
  std::vector<uint16_t> missing;  // still listed afterwards
};

class NackGapTest : public NackModuleTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(NackGapTest, ListsGaps) {
  const GapCase& c = GetParam();
  for (uint16_t seq : c.arrivals) nack_.OnReceivedPacket(seq, false);
  EXPECT_EQ(sent_, c.nacked);
  EXPECT_EQ(nack_.MissingPackets(), c.missing);
}

const GapCase kGapCases[] = {
    {"InOrder", {1, 2, 3, 4}, {}, {}},
    {"OneGap", {1, 2, 5}, {3, 4}, {3, 4}},
    {"GapFilledByReordering", {1, 3, 2}, {2}, {}},
    {"Duplicate", {1, 2, 2, 3}, {}, {}},
    {"Wrap", {65534, 1}, {65535, 0}, {65535, 0}},
    {"OldPacketIgnored", {10, 11, 5}, {}, {}},
    {"TwoGaps", {1, 3, 6}, {2, 4, 5}, {2, 4, 5}},
};

INSTANTIATE_TEST_SUITE_P(Table, NackGapTest, ::testing::ValuesIn(kGapCases),
                         [](const ::testing::TestParamInfo<GapCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(NackModuleTest, RetransmissionReportsTimesNacked) {
  nack_.OnReceivedPacket(1, false);
  nack_.OnReceivedPacket(3, false);
  RunFor(NackModule::kDefaultRttMs);
  EXPECT_EQ(nack_.OnReceivedPacket(2, false), 2);
  EXPECT_EQ(nack_.OnReceivedPacket(2, false), 0);
}

TEST_F(NackModuleTest, ResendSpacedByRtt) {
  nack_.UpdateRtt(100, 5);
  nack_.OnReceivedPacket(1, false);
  nack_.OnReceivedPacket(3, false);
  ASSERT_EQ(sent_, std::vector<uint16_t>{2});
  RunFor(80);
  EXPECT_EQ(sent_.size(), 1u);
  RunFor(20);
  EXPECT_EQ(sent_.size(), 2u);
  RunFor(100);
  EXPECT_EQ(sent_.size(), 3u);
}

TEST_F(NackModuleTest, GivesUpAfterMaxRetries) {
  nack_.UpdateRtt(40, 5);
  nack_.OnReceivedPacket(1, false);
  nack_.OnReceivedPacket(3, false);
  RunFor(40 * (NackModule::kMaxNackRetries + 5));
  EXPECT_EQ(sent_.size(), static_cast<size_t>(NackModule::kMaxNackRetries));
  EXPECT_TRUE(nack_.MissingPackets().empty());
}

struct RttCase {
  int64_t rtt;
  int loss;
  int64_t stored_rtt;
  int stored_loss;
};

TEST_F(NackModuleTest, RttUsedOnlyWithLoss) {
  const RttCase cases[] = {{80, 1, 0, 0}, {80, 3, 80, 3}, {80, 2, 80, 2}, {150, 0, 0, 0}};
  for (const RttCase& c : cases) {
    nack_.UpdateRtt(c.rtt, c.loss);
    EXPECT_EQ(nack_.rtt_ms(), c.stored_rtt) << c.loss;
    EXPECT_EQ(nack_.loss_percent(), c.stored_loss) << c.loss;
  }
}

TEST_F(NackModuleTest, OverflowCutsBackToKeyFrame) {
  nack_.OnReceivedPacket(0, false);
  nack_.OnReceivedPacket(500, true);    // 1..499 missing
  nack_.OnReceivedPacket(1100, false);  // 501..1099 too: more than the limit
  EXPECT_EQ(keyframe_requests_, 0);
  std::vector<uint16_t> missing = nack_.MissingPackets();
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(missing.front(), 501);
  EXPECT_EQ(missing.size(), 599u);
}

TEST_F(NackModuleTest, OverflowWithoutKeyFrameRequestsOne) {
  nack_.OnReceivedPacket(0, false);
  nack_.OnReceivedPacket(600, false);
  nack_.OnReceivedPacket(1300, false);
  EXPECT_EQ(keyframe_requests_, 1);
  EXPECT_TRUE(nack_.MissingPackets().empty());
}

TEST_F(NackModuleTest, RecoveredPacketsAreNotAskedFor) {
  nack_.OnReceivedPacket(1, false);
  nack_.OnReceivedPacket(3, false, /*is_recovered=*/true);
  EXPECT_TRUE(sent_.empty());
  nack_.OnReceivedPacket(4, false);
  EXPECT_EQ(sent_, std::vector<uint16_t>{2});
}

TEST_F(NackModuleTest, ClearUpToForgets) {
  nack_.OnReceivedPacket(1, false);
  nack_.OnReceivedPacket(10, false);
  nack_.ClearUpTo(6);
  EXPECT_EQ(nack_.MissingPackets(), (std::vector<uint16_t>{6, 7, 8, 9}));
}

TEST(NackModuleDelayTest, TrialDelaysFirstRequest) {
  struct Row {
    const char* trials;
    int64_t delay;
  };
  const Row rows[] = {{"WebRTC-SendNackDelayMs/40/", 40},
                      {"WebRTC-SendNackDelayMs/abc/", 0},
                      {"WebRTC-SendNackDelayMs/-5/", 0},
                      {"WebRTC-SendNackDelayMs/20000/", 0},
                      {"", 0}};
  for (const Row& row : rows) {
    field_trial::InitFieldTrialsFromString(row.trials);
    struct Sink : NackSender, KeyFrameRequestSender {
      void SendNack(const std::vector<uint16_t>& s, bool) override { sent += s.size(); }
      void RequestKeyFrame() override {}
      size_t sent = 0;
    } sink;
    rtc::ScopedFakeClock clock;
    NackModule nack(&sink, &sink);
    EXPECT_EQ(nack.send_nack_delay_ms(), row.delay) << row.trials;
    nack.OnReceivedPacket(1, false);
    nack.OnReceivedPacket(3, false);
    EXPECT_EQ(sink.sent, row.delay == 0 ? 1u : 0u) << row.trials;
    if (row.delay > 0) {
      clock.AdvanceTime(row.delay - NackModule::kProcessIntervalMs);
      nack.Process();
      EXPECT_EQ(sink.sent, 0u);
      clock.AdvanceTime(NackModule::kProcessIntervalMs);
      nack.Process();
      EXPECT_EQ(sink.sent, 1u);
    }
  }
  field_trial::InitFieldTrialsFromString(nullptr);
}

}  // namespace
}  // namespace webrtc
