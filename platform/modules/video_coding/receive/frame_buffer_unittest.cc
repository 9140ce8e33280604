#include "modules/video_coding/receive/frame_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint32_t kTicksPerFrame = 3000;

std::unique_ptr<RtpFrameObject> Frame(int64_t id, bool key, std::vector<int64_t> refs,
                                      int64_t receive_ms = 0, int times_nacked = 0) {
  auto frame = std::make_unique<RtpFrameObject>();
  frame->id = id;
  frame->frame_type = key ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
  frame->references = std::move(refs);
  frame->timestamp = static_cast<uint32_t>(id * kTicksPerFrame);
  frame->first_packet_received_ms = frame->last_packet_received_ms = receive_ms;
  frame->times_nacked = times_nacked;
  frame->payload.assign(1000, 0);
  return frame;
}

class FrameBufferTest : public ::testing::Test {
 protected:
  FrameBufferTest() { timing_.SetPlayoutDelay(0, 0); }

  std::vector<int64_t> Drain(int64_t now_ms, bool keyframe_required = false) {
    std::vector<int64_t> ids;
    for (int i = 0; i < 100; ++i) {
      FrameBuffer::NextFrameResult next = buffer_.NextFrame(now_ms, keyframe_required);
      if (!next.frame) break;
      ids.push_back(next.frame->id);
    }
    return ids;
  }

  rtc::ScopedFakeClock clock_;
  VCMTiming timing_;
  FrameBuffer buffer_{&timing_, false};
};

TEST_F(FrameBufferTest, GivesFramesInDecodeOrder) {
  EXPECT_EQ(buffer_.InsertFrame(Frame(3, false, {2}), 0), -1);
  EXPECT_EQ(buffer_.InsertFrame(Frame(1, true, {}), 0), 1);
  EXPECT_EQ(buffer_.InsertFrame(Frame(2, false, {1}), 0), 3);
  EXPECT_EQ(Drain(0), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(buffer_.size(), 0u);
}

TEST_F(FrameBufferTest, LayeredReferences) {
  buffer_.InsertFrame(Frame(10, true, {}), 0);
  buffer_.InsertFrame(Frame(12, false, {10}), 0);
  buffer_.InsertFrame(Frame(13, false, {10, 12, 11}), 0);  // 11 still missing
  buffer_.InsertFrame(Frame(14, false, {10}), 0);
  // 13 needs 11; 12 and 14 do not.
  EXPECT_EQ(Drain(0), (std::vector<int64_t>{10, 12, 14}));
}

TEST_F(FrameBufferTest, MissingReferenceAsksForKeyFrameOncePerInterval) {
  buffer_.InsertFrame(Frame(1, true, {}), 0);
  buffer_.InsertFrame(Frame(3, false, {2}), 0);
  EXPECT_EQ(Drain(0), std::vector<int64_t>{1});
  EXPECT_FALSE(buffer_.NextFrame(FrameBuffer::kMaxWaitForFrameMs - 1, false).request_keyframe);
  EXPECT_TRUE(buffer_.NextFrame(FrameBuffer::kMaxWaitForFrameMs, false).request_keyframe);
  EXPECT_FALSE(buffer_.NextFrame(FrameBuffer::kMaxWaitForFrameMs + 10, false).request_keyframe);
  EXPECT_TRUE(buffer_.NextFrame(2 * FrameBuffer::kMaxWaitForFrameMs, false).request_keyframe);
  buffer_.InsertFrame(Frame(4, true, {}), 0);
  EXPECT_EQ(Drain(2 * FrameBuffer::kMaxWaitForFrameMs), std::vector<int64_t>{4});
}

TEST_F(FrameBufferTest, KeyFrameRequiredSkipsDeltas) {
  buffer_.InsertFrame(Frame(1, true, {}), 0);
  EXPECT_EQ(Drain(0), std::vector<int64_t>{1});
  buffer_.InsertFrame(Frame(2, false, {1}), 0);
  EXPECT_TRUE(Drain(0, /*keyframe_required=*/true).empty());
  EXPECT_TRUE(buffer_.NextFrame(FrameBuffer::kMaxWaitForKeyframeMs, true).request_keyframe);
  buffer_.InsertFrame(Frame(5, true, {}), 0);
  EXPECT_EQ(Drain(FrameBuffer::kMaxWaitForKeyframeMs, true), std::vector<int64_t>{5});
  EXPECT_EQ(buffer_.size(), 0u);
}

TEST_F(FrameBufferTest, RejectsBadFrames) {
  buffer_.InsertFrame(Frame(5, true, {}), 0);
  EXPECT_EQ(Drain(0), std::vector<int64_t>{5});
  struct Row {
    const char* name;
    std::unique_ptr<RtpFrameObject> frame;
  };
  Row rows[] = {
      {"refers to itself", Frame(7, false, {7})},
      {"refers ahead", Frame(8, false, {9})},
      {"too many references", Frame(9, false, {1, 2, 3, 4, 5, 6})},
      {"older than decoded", Frame(4, false, {})},
      {"no id", Frame(-1, true, {})},
  };
  for (Row& row : rows) {
    buffer_.InsertFrame(std::move(row.frame), 0);
    EXPECT_EQ(buffer_.size(), 0u) << row.name;
  }
  buffer_.InsertFrame(nullptr, 0);
  EXPECT_EQ(buffer_.size(), 0u);
}

TEST_F(FrameBufferTest, DuplicateIdIgnored) {
  buffer_.InsertFrame(Frame(1, true, {}), 0);
  buffer_.InsertFrame(Frame(1, true, {}), 0);
  EXPECT_EQ(buffer_.size(), 1u);
}

TEST_F(FrameBufferTest, FullBufferMakesRoomOnlyForKeyFrame) {
  for (int64_t id = 1; id <= static_cast<int64_t>(FrameBuffer::kMaxFramesBuffered); ++id)
    buffer_.InsertFrame(Frame(2 * id, false, {2 * id - 1}), 0);
  EXPECT_EQ(buffer_.size(), FrameBuffer::kMaxFramesBuffered);
  buffer_.InsertFrame(Frame(5000, false, {}), 0);
  EXPECT_EQ(buffer_.size(), FrameBuffer::kMaxFramesBuffered);
  EXPECT_EQ(buffer_.InsertFrame(Frame(6000, true, {}), 0), 6000);
  EXPECT_EQ(buffer_.size(), 1u);
  EXPECT_EQ(Drain(0), std::vector<int64_t>{6000});
}

class ReportSink : public rtc::LogSink {
 public:
  using rtc::LogSink::OnLogMessage;
  void OnLogMessage(const std::string& msg, rtc::LoggingSeverity, uint32_t module_flags,
                    uint32_t log_type, bool report) override {
    if (report) reports.push_back({msg, module_flags, log_type});
  }
  void OnLogMessage(const std::string&) override {}
  struct Report {
    std::string text;
    uint32_t module_flags;
    uint32_t log_type;
  };
  std::vector<Report> reports;
};

TEST_F(FrameBufferTest, ClearingForKeyFrameIsReported) {
  ReportSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
  for (int64_t id = 1; id <= static_cast<int64_t>(FrameBuffer::kMaxFramesBuffered); ++id)
    buffer_.InsertFrame(Frame(2 * id, false, {2 * id - 1}), 0);
  EXPECT_TRUE(sink.reports.empty());
  buffer_.InsertFrame(Frame(6000, true, {}), 0);
  rtc::LogMessage::RemoveLogToStream(&sink);
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_NE(sink.reports[0].text.find(
                "Inserting keyframe 6000 but buffer is full, clearing buffer and inserting the frame."),
            std::string::npos);
  EXPECT_EQ(sink.reports[0].module_flags, 0x40u);
  EXPECT_EQ(sink.reports[0].log_type, 4u);
}

TEST_F(FrameBufferTest, NewKeyFrameWithRestartedIdsClears) {
  buffer_.InsertFrame(Frame(100, true, {}), 0);
  EXPECT_EQ(Drain(0), std::vector<int64_t>{100});
  auto restarted = Frame(3, true, {});
  restarted->timestamp = 100 * kTicksPerFrame + 9000;
  buffer_.InsertFrame(std::move(restarted), 0);
  EXPECT_EQ(Drain(0), std::vector<int64_t>{3});
}

TEST_F(FrameBufferTest, WaitsUntilDueAndSkipsLateFrameWhenNewerIsReady) {
  timing_.SetPlayoutDelay(0, 10000);
  // 30 fps arriving on time; the render delay is the only delay.
  buffer_.InsertFrame(Frame(1, true, {}, 1000), 1000);
  buffer_.InsertFrame(Frame(2, false, {1}, 1033), 1033);
  FrameBuffer::NextFrameResult early = buffer_.NextFrame(900, false);
  EXPECT_FALSE(early.frame);
  EXPECT_GT(early.wait_ms, 0);
  // Long after: frame 1 is late but nothing newer is decodable yet: shown.
  EXPECT_EQ(Drain(5000), (std::vector<int64_t>{1, 2}));

  buffer_.InsertFrame(Frame(3, false, {2}, 1066), 1066);
  buffer_.InsertFrame(Frame(4, true, {}, 1100), 1100);
  // Frame 3 is late and key frame 4 is ready: 3 is skipped.
  EXPECT_EQ(Drain(5000), std::vector<int64_t>{4});
}

TEST_F(FrameBufferTest, RttMultiplierTable) {
  struct Row {
    bool fec2;
    VCMVideoProtection mode;
    double multiplier;
  };
  const Row rows[] = {{true, kProtectionNackFEC, 0.0},
                      {true, kProtectionNack, 1.0},
                      {false, kProtectionNackFEC, 1.0},
                      {false, kProtectionNack, 1.0}};
  for (const Row& row : rows) {
    VCMTiming timing;
    FrameBuffer buffer(&timing, row.fec2);
    buffer.SetProtectionMode(row.mode);
    EXPECT_EQ(buffer.rtt_multiplier(), row.multiplier) << row.fec2 << " " << row.mode;
  }
}

TEST_F(FrameBufferTest, RetransmittedFramesCountAsNackedUnlessFecVersion2) {
  for (bool fec2 : {false, true}) {
    VCMTiming timing;
    timing.SetPlayoutDelay(0, 0);
    FrameBuffer buffer(&timing, fec2);
    buffer.InsertFrame(Frame(1, true, {}, 0, /*times_nacked=*/1), 0);
    ASSERT_TRUE(buffer.NextFrame(0, false).frame);
    EXPECT_EQ(buffer.jitter_estimator().nack_count(), fec2 ? 0 : 1) << fec2;
  }
}

TEST_F(FrameBufferTest, JitterFeedsTiming) {
  timing_.SetPlayoutDelay(0, 10000);
  // Alternate frames arrive 40 ms late.
  for (int64_t id = 1; id <= 200; ++id) {
    clock_.AdvanceTime(33);
    const int64_t arrival = 1000 + id * 33 + (id % 2 ? 40 : 0);
    buffer_.InsertFrame(
        Frame(id, id == 1, id == 1 ? std::vector<int64_t>{} : std::vector<int64_t>{id - 1},
              arrival),
        arrival);
    buffer_.NextFrame(arrival + 1000, false);
  }
  EXPECT_GT(timing_.jitter_delay_ms(), 20);
  EXPECT_GE(timing_.current_delay_ms(), timing_.jitter_delay_ms());
}

}  // namespace
}  // namespace webrtc
