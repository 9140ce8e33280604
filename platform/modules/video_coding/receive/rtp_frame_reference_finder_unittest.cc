#include "modules/video_coding/receive/rtp_frame_reference_finder.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

class Collector : public RtpFrameReferenceFinder::OnCompleteFrameCallback {
 public:
  void OnCompleteFrame(std::unique_ptr<RtpFrameObject> frame) override {
    order.push_back(frame->id);
    refs[frame->id] = frame->references;
  }
  std::vector<int64_t> order;
  std::map<int64_t, std::vector<int64_t>> refs;
};

// A VP8 frame: picture id, and optionally TL0PICIDX, temporal index, sync.
std::unique_ptr<RtpFrameObject> Vp8(uint16_t seq, int16_t pid, bool key, int16_t tl0 = kNoTl0PicIdx,
                                    uint8_t tid = kNoTemporalIdx, bool sync = false) {
  auto frame = std::make_unique<RtpFrameObject>();
  frame->codec = kVideoCodecVP8;
  frame->first_seq_num = frame->last_seq_num = seq;
  frame->frame_type = key ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
  frame->vp8.pictureId = pid;
  frame->vp8.tl0PicIdx = tl0;
  frame->vp8.temporalIdx = tid;
  frame->vp8.layerSync = sync;
  return frame;
}

class ReferenceFinderTest : public ::testing::Test {
 protected:
  rtc::ScopedFakeClock clock_;
  Collector out_;
  RtpFrameReferenceFinder finder_{&out_, false};
};

TEST_F(ReferenceFinderTest, Vp8WithoutLayersRefersToPreviousPicture) {
  finder_.ManageFrame(Vp8(1, 100, true));
  finder_.ManageFrame(Vp8(2, 101, false));
  finder_.ManageFrame(Vp8(3, 102, false));
  EXPECT_EQ(out_.order, (std::vector<int64_t>{100, 101, 102}));
  EXPECT_TRUE(out_.refs[100].empty());
  EXPECT_EQ(out_.refs[102], std::vector<int64_t>{101});
}

TEST_F(ReferenceFinderTest, Vp8DeltaBeforeKeyWaits) {
  finder_.ManageFrame(Vp8(2, 101, false));
  EXPECT_TRUE(out_.order.empty());
  finder_.ManageFrame(Vp8(1, 100, true));
  EXPECT_EQ(out_.order, (std::vector<int64_t>{100, 101}));
}

TEST_F(ReferenceFinderTest, Vp8PictureIdWraps) {
  finder_.ManageFrame(Vp8(1, 0x7FFF, true));
  finder_.ManageFrame(Vp8(2, 0, false));
  ASSERT_EQ(out_.order.size(), 2u);
  EXPECT_EQ(out_.order[1], out_.order[0] + 1);
  EXPECT_EQ(out_.refs[out_.order[1]], std::vector<int64_t>{out_.order[0]});
}

TEST_F(ReferenceFinderTest, Vp8ShortPictureIdWraps) {
  finder_.ManageFrame(Vp8(1, 126, true));
  finder_.ManageFrame(Vp8(2, 127, false));
  finder_.ManageFrame(Vp8(3, 0, false));
  finder_.ManageFrame(Vp8(4, 1, false));
  ASSERT_EQ(out_.order.size(), 4u);
  EXPECT_EQ(out_.order[3], out_.order[0] + 3);
  EXPECT_EQ(out_.refs[out_.order[2]], std::vector<int64_t>{out_.order[1]});
}

TEST_F(ReferenceFinderTest, Vp8LongPictureIdsStartingLow) {
  finder_.ManageFrame(Vp8(1, 126, true));
  finder_.ManageFrame(Vp8(2, 127, false));
  finder_.ManageFrame(Vp8(3, 128, false));
  finder_.ManageFrame(Vp8(4, 129, false));
  EXPECT_EQ(out_.order, (std::vector<int64_t>{126, 127, 128, 129}));
}

TEST_F(ReferenceFinderTest, Vp8OldFrameAfterKeyIsDropped) {
  finder_.ManageFrame(Vp8(10, 200, true));
  finder_.ManageFrame(Vp8(5, 199, false));
  EXPECT_EQ(out_.order, std::vector<int64_t>{200});
}

// Three temporal layers, pattern 0 2 1 2 per TL0PICIDX.
TEST_F(ReferenceFinderTest, Vp8TemporalLayers) {
  finder_.ManageFrame(Vp8(1, 10, true, 0, 0));
  finder_.ManageFrame(Vp8(2, 11, false, 0, 2, true));
  finder_.ManageFrame(Vp8(3, 12, false, 0, 1, true));
  finder_.ManageFrame(Vp8(4, 13, false, 0, 2));
  finder_.ManageFrame(Vp8(5, 14, false, 1, 0));
  EXPECT_EQ(out_.order, (std::vector<int64_t>{10, 11, 12, 13, 14}));
  EXPECT_EQ(out_.refs[11], std::vector<int64_t>{10});
  EXPECT_EQ(out_.refs[12], std::vector<int64_t>{10});
  EXPECT_EQ(out_.refs[13], (std::vector<int64_t>{10, 12, 11}));
  EXPECT_EQ(out_.refs[14], std::vector<int64_t>{10});
}

TEST_F(ReferenceFinderTest, Vp8HigherLayerWaitsForMissingPicture) {
  finder_.ManageFrame(Vp8(1, 10, true, 0, 0));
  // Picture 11 is late; 12 (layer 1, not sync) may predict from it.
  finder_.ManageFrame(Vp8(3, 12, false, 0, 1));
  EXPECT_EQ(out_.order, std::vector<int64_t>{10});
  finder_.ManageFrame(Vp8(2, 11, false, 0, 2, true));
  EXPECT_EQ(out_.order, (std::vector<int64_t>{10, 11, 12}));
}

TEST_F(ReferenceFinderTest, Vp8BaseLayerWaitsForPreviousBase) {
  finder_.ManageFrame(Vp8(1, 10, true, 0, 0));
  finder_.ManageFrame(Vp8(9, 18, false, 2, 0));
  EXPECT_EQ(out_.order, std::vector<int64_t>{10});
  finder_.ManageFrame(Vp8(5, 14, false, 1, 0));
  EXPECT_EQ(out_.order, (std::vector<int64_t>{10, 14, 18}));
  EXPECT_EQ(out_.refs[18], std::vector<int64_t>{14});
}

TEST_F(ReferenceFinderTest, H264GoesBySequenceNumbers) {
  auto key = std::make_unique<RtpFrameObject>();
  key->codec = kVideoCodecH264;
  key->first_seq_num = 1;
  key->last_seq_num = 2;
  key->frame_type = VideoFrameType::kVideoFrameKey;
  auto delta = std::make_unique<RtpFrameObject>();
  delta->codec = kVideoCodecH264;
  delta->first_seq_num = 3;
  delta->last_seq_num = 3;
  finder_.ManageFrame(std::move(delta));
  finder_.ManageFrame(std::move(key));
  EXPECT_EQ(out_.order, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(out_.refs[3], std::vector<int64_t>{2});
}

TEST_F(ReferenceFinderTest, RttReachesSeqNumFinderOnlyWhenInUse) {
  finder_.ManageFrame(Vp8(1, 10, true));
  finder_.UpdateRtt(120);
  EXPECT_EQ(finder_.seq_num_finder().rtt_ms(), 0);
  auto key = std::make_unique<RtpFrameObject>();
  key->codec = kVideoCodecH264;
  key->frame_type = VideoFrameType::kVideoFrameKey;
  finder_.ManageFrame(std::move(key));
  finder_.UpdateRtt(120);
  EXPECT_EQ(finder_.seq_num_finder().rtt_ms(), 120);
}

}  // namespace
}  // namespace webrtc
