#include "modules/video_coding/receive/rtp_seq_num_only_ref_finder.h"

#include <gtest/gtest.h>

#include <vector>

#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

struct Handed {
  int64_t id;
  std::vector<int64_t> references;
  bool operator==(const Handed& o) const { return id == o.id && references == o.references; }
};

std::ostream& operator<<(std::ostream& os, const Handed& h) {
  os << "{" << h.id << " ->";
  for (int64_t r : h.references) os << " " << r;
  return os << "}";
}

std::optional<FrameMarking> Marking(uint8_t tid, uint8_t tl0, bool sync = false) {
  FrameMarking m;
  m.temporal_id = tid;
  m.tl0_pic_idx = tl0;
  m.base_layer_sync = sync;
  return m;
}

std::unique_ptr<RtpFrameObject> Frame(uint16_t first, uint16_t last, bool key,
                                      std::optional<FrameMarking> marking = std::nullopt) {
  auto frame = std::make_unique<RtpFrameObject>();
  frame->first_seq_num = first;
  frame->last_seq_num = last;
  frame->frame_type = key ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
  frame->frame_marking = marking;
  return frame;
}

class SeqNumOnlyRefFinderTest : public ::testing::Test {
 protected:
  void Make(bool svc) {
    finder_ = std::make_unique<RtpSeqNumOnlyRefFinder>(
        [this](std::unique_ptr<RtpFrameObject> f) {
          handed_.push_back({f->id, f->references});
        },
        svc);
  }

  rtc::ScopedFakeClock clock_;
  std::unique_ptr<RtpSeqNumOnlyRefFinder> finder_;
  std::vector<Handed> handed_;
};

TEST_F(SeqNumOnlyRefFinderTest, KeyFrameThenContinuousDeltas) {
  Make(false);
  finder_->ManageFrame(Frame(1, 3, true));
  finder_->ManageFrame(Frame(4, 4, false));
  finder_->ManageFrame(Frame(5, 7, false));
  EXPECT_EQ(handed_, (std::vector<Handed>{{3, {}}, {4, {3}}, {7, {4}}}));
}

TEST_F(SeqNumOnlyRefFinderTest, GapWaitsUntilFilled) {
  Make(false);
  finder_->ManageFrame(Frame(1, 1, true));
  finder_->ManageFrame(Frame(4, 4, false));  // 2-3 missing
  EXPECT_EQ(handed_.size(), 1u);
  EXPECT_EQ(finder_->stashed_frames(), 1u);
  finder_->ManageFrame(Frame(2, 3, false));
  EXPECT_EQ(handed_, (std::vector<Handed>{{1, {}}, {3, {1}}, {4, {3}}}));
  EXPECT_EQ(finder_->stashed_frames(), 0u);
}

TEST_F(SeqNumOnlyRefFinderTest, PaddingFillsGap) {
  Make(false);
  finder_->ManageFrame(Frame(10, 10, true));
  finder_->ManageFrame(Frame(13, 13, false));
  finder_->PaddingReceived(12);
  EXPECT_EQ(handed_.size(), 1u);
  finder_->PaddingReceived(11);
  EXPECT_EQ(handed_, (std::vector<Handed>{{10, {}}, {13, {10}}}));
}

TEST_F(SeqNumOnlyRefFinderTest, IdsUnwrapAcrossSequenceWrap) {
  Make(false);
  finder_->ManageFrame(Frame(65534, 65535, true));
  finder_->ManageFrame(Frame(0, 1, false));
  ASSERT_EQ(handed_.size(), 2u);
  EXPECT_EQ(handed_[1].id, handed_[0].id + 2);
  EXPECT_EQ(handed_[1].references, std::vector<int64_t>{handed_[0].id});
}

TEST_F(SeqNumOnlyRefFinderTest, FrameOlderThanEveryGopIsDropped) {
  Make(false);
  finder_->ManageFrame(Frame(100, 100, true));
  finder_->ManageFrame(Frame(50, 50, false));
  EXPECT_EQ(handed_.size(), 1u);
  EXPECT_EQ(finder_->stashed_frames(), 0u);
}

TEST_F(SeqNumOnlyRefFinderTest, StashKeepsAtMostOneHundredAndOne) {
  Make(false);
  for (uint16_t i = 0; i < 102; ++i) finder_->ManageFrame(Frame(2 * i + 10, 2 * i + 10, false));
  EXPECT_EQ(finder_->stashed_frames(), RtpSeqNumOnlyRefFinder::kMaxStashed + 1);
  EXPECT_TRUE(handed_.empty());
}

TEST_F(SeqNumOnlyRefFinderTest, ClearToDropsStashedFrames) {
  Make(false);
  finder_->ManageFrame(Frame(1, 1, true));
  finder_->ManageFrame(Frame(5, 5, false));
  finder_->ManageFrame(Frame(9, 9, false));
  EXPECT_EQ(finder_->stashed_frames(), 2u);
  finder_->ClearTo(6);
  EXPECT_EQ(finder_->stashed_frames(), 1u);
}

TEST_F(SeqNumOnlyRefFinderTest, FrameRateMeasuredWithSvc) {
  Make(true);
  EXPECT_EQ(finder_->frame_rate(), 30);
  EXPECT_EQ(finder_->retry_interval_ms(), RtpSeqNumOnlyRefFinder::kInitialRetryIntervalMs);
  finder_->ManageFrame(Frame(0, 0, true, Marking(0, 1)));
  // Thirty frames in 1200 ms.
  for (uint16_t i = 1; i <= 30; ++i) {
    clock_.AdvanceTime(40);
    finder_->ManageFrame(Frame(i, i, false, Marking(0, static_cast<uint8_t>(1 + i))));
  }
  EXPECT_EQ(finder_->frame_rate(), 25);
  EXPECT_EQ(finder_->retry_interval_ms(), RtpSeqNumOnlyRefFinder::kSlowRetryIntervalMs);
  EXPECT_EQ(handed_.size(), 31u);
}

TEST_F(SeqNumOnlyRefFinderTest, FrameWithoutMarkingTurnsSvcOff) {
  Make(true);
  EXPECT_TRUE(finder_->svc_enabled());
  finder_->ManageFrame(Frame(0, 0, true, Marking(0, 1)));
  EXPECT_TRUE(finder_->svc_enabled());
  finder_->ManageFrame(Frame(1, 1, false));
  EXPECT_FALSE(finder_->svc_enabled());
  finder_->ManageFrame(Frame(2, 2, false, Marking(0, 2)));
  EXPECT_FALSE(finder_->svc_enabled());
}

TEST_F(SeqNumOnlyRefFinderTest, UpdateRttSlowsRetry) {
  Make(true);
  finder_->UpdateRtt(80);
  EXPECT_EQ(finder_->rtt_ms(), 80);
  EXPECT_EQ(finder_->retry_interval_ms(), RtpSeqNumOnlyRefFinder::kSlowRetryIntervalMs);
}

// Layer rules of the timed retry: a key frame (seq 1, TL0PICIDX 5), a lost
// frame at seq 2, and what follows.
struct LayerCase {
  const char* name;
  std::vector<std::pair<uint16_t, std::optional<FrameMarking>>> before_loss;  // after the key
  std::optional<FrameMarking> stuck;  // the frame after the loss
  bool released;
};

class LayerRuleTest : public SeqNumOnlyRefFinderTest,
                      public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerRuleTest, TimedRetry) {
  const LayerCase& c = GetParam();
  Make(true);
  finder_->ManageFrame(Frame(1, 1, true, Marking(0, 5)));
  uint16_t seq = 2;
  for (const auto& frame : c.before_loss) {
    finder_->ManageFrame(Frame(seq, seq, false, frame.second));
    ++seq;
  }
  const size_t handed_before = handed_.size();
  ++seq;  // lost
  const uint16_t stuck_seq = seq++;
  finder_->ManageFrame(Frame(stuck_seq, stuck_seq, false, c.stuck));
  EXPECT_EQ(handed_.size(), handed_before);
  // Nothing handed off for longer than the retry interval; the next frame
  // (a discardable one, itself waiting) triggers the timed retry.
  clock_.AdvanceTime(RtpSeqNumOnlyRefFinder::kInitialRetryIntervalMs + 1);
  finder_->ManageFrame(Frame(seq, seq, false, Marking(3, 99)));
  const bool released = handed_.size() > handed_before && handed_[handed_before].id == stuck_seq;
  EXPECT_EQ(released, c.released);
  if (c.released) {
    // The frame right after it is continuous and follows.
    ASSERT_EQ(handed_.size(), handed_before + 2);
    EXPECT_EQ(handed_.back().id, seq);
  }
}

const LayerCase kLayerCases[] = {
    {"Tid0NextTl0", {}, Marking(0, 6), true},
    {"Tid0SameTl0", {}, Marking(0, 5), false},
    {"Tid0SkippedTl0", {}, Marking(0, 7), false},
    {"SyncSameTl0", {}, Marking(1, 5, true), true},
    {"SyncOtherTl0", {}, Marking(1, 6, true), false},
    {"Tid2AfterTid1", {{2, Marking(1, 5)}}, Marking(2, 5), true},
    {"Tid2WithoutTid1", {}, Marking(2, 5), false},
    {"Tid2Tid1BeforeNewBase", {{2, Marking(1, 5)}, {3, Marking(0, 6)}}, Marking(2, 6), false},
    {"Tid1NeedsContinuity", {}, Marking(1, 5), false},
};

INSTANTIATE_TEST_SUITE_P(Table, LayerRuleTest, ::testing::ValuesIn(kLayerCases),
                         [](const ::testing::TestParamInfo<LayerCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SeqNumOnlyRefFinderTest, NoTimedRetryWithoutSvc) {
  Make(false);
  finder_->ManageFrame(Frame(1, 1, true));
  finder_->ManageFrame(Frame(3, 3, false));
  clock_.AdvanceTime(500);
  finder_->ManageFrame(Frame(5, 5, false));
  EXPECT_EQ(handed_.size(), 1u);
}

TEST_F(SeqNumOnlyRefFinderTest, FarPaddingRestartsGops) {
  Make(false);
  finder_->ManageFrame(Frame(1, 1, true));
  finder_->PaddingReceived(20000);
  // The group now starts at the padding: the next frame follows it.
  finder_->ManageFrame(Frame(20001, 20001, false));
  ASSERT_EQ(handed_.size(), 2u);
  EXPECT_EQ(handed_[1].id % 65536, 20001);
}

}  // namespace
}  // namespace webrtc
