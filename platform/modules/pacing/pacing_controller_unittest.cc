#include "modules/pacing/pacing_controller.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/field_trial.h"

namespace webrtc {
namespace {

constexpr size_t kPacketSize = 1000;

struct Sent {
  RtpPacketMediaType type;
  uint16_t seq;
  size_t size;
  int64_t time_ms;
};

class RecordingSender : public PacingController::PacketSender {
 public:
  void SendPacket(std::unique_ptr<RtpPacketToSend> packet, const PacedPacketInfo&) override {
    sent.push_back({*packet->packet_type(), packet->SequenceNumber(), packet->size(),
                    rtc::TimeMillis()});
  }
  std::vector<std::unique_ptr<RtpPacketToSend>> GeneratePadding(size_t target) override {
    ++padding_requests;
    std::vector<std::unique_ptr<RtpPacketToSend>> out;
    // Bounded; each packet is at least one byte.
    for (size_t made = 0; made < target && out.size() < 100;) {
      auto packet = std::make_unique<RtpPacketToSend>(nullptr);
      packet->SetPadding(std::min<size_t>(target - made, 255));
      packet->set_packet_type(RtpPacketMediaType::kPadding);
      made += packet->size();
      out.push_back(std::move(packet));
    }
    return out;
  }
  size_t Count(RtpPacketMediaType type) const {
    size_t n = 0;
    for (const Sent& s : sent)
      n += s.type == type;
    return n;
  }
  int64_t Bytes(RtpPacketMediaType type, int64_t from_ms, int64_t to_ms) const {
    int64_t n = 0;
    for (const Sent& s : sent) {
      if (s.type == type && s.time_ms >= from_ms && s.time_ms < to_ms)
        n += static_cast<int64_t>(s.size);
    }
    return n;
  }
  std::vector<Sent> sent;
  int padding_requests = 0;
};

std::unique_ptr<RtpPacketToSend> Packet(RtpPacketMediaType type, uint16_t seq,
                                        size_t size = kPacketSize) {
  auto packet = std::make_unique<RtpPacketToSend>(nullptr);
  packet->SetSequenceNumber(seq);
  packet->AllocatePayload(size - kRtpHeaderSize);
  packet->set_packet_type(type);
  return packet;
}

class PacingControllerTest : public ::testing::Test {
 protected:
  ~PacingControllerTest() override { field_trial::InitFieldTrialsFromString(nullptr); }

  // Runs the controller at its own pace for `duration_ms`.
  void RunFor(PacingController* pacer, int64_t duration_ms) {
    const int64_t end_ms = rtc::TimeMillis() + duration_ms;
    for (int i = 0; i < 100000 && rtc::TimeMillis() < end_ms; ++i) {
      const int64_t next = std::min(std::max(pacer->NextSendTime(), rtc::TimeMillis()), end_ms);
      clock_.AdvanceTime(next - rtc::TimeMillis());
      if (pacer->NextSendTime() <= rtc::TimeMillis())
        pacer->ProcessPackets();
      else if (next == end_ms)
        break;
    }
  }

  rtc::ScopedFakeClock clock_;
  RecordingSender sender_;
};

TEST_F(PacingControllerTest, OutputRateMatchesThePacingRate) {
  for (int64_t rate_bps : {300000, 800000, 2500000}) {
    SCOPED_TRACE(rate_bps);
    sender_.sent.clear();
    PacingController pacer(&sender_);
    pacer.SetPacingRates(rate_bps, 0);
    // A second and a half's worth, queued at once (within the queue's
    // time limit, so the rate alone paces it).
    const size_t count = static_cast<size_t>(3 * rate_bps / 2 / 8 / kPacketSize);
    for (size_t i = 0; i < count; ++i)
      pacer.EnqueuePacket(Packet(RtpPacketMediaType::kVideo, static_cast<uint16_t>(i)));
    const int64_t start_ms = rtc::TimeMillis();
    const int64_t expected_ms = static_cast<int64_t>(count * kPacketSize * 8 * 1000) / rate_bps;
    EXPECT_EQ(pacer.ExpectedQueueTimeMs(), expected_ms);
    RunFor(&pacer, 2500);
    ASSERT_EQ(sender_.Count(RtpPacketMediaType::kVideo), count);
    const int64_t duration_ms = sender_.sent.back().time_ms - start_ms;
    EXPECT_NEAR(duration_ms, expected_ms, 60);
    EXPECT_EQ(pacer.media_rate_bps(), rate_bps);
    // Steady within every half second, too.
    for (int s = 0; s < 3; ++s) {
      const int64_t bytes = sender_.Bytes(RtpPacketMediaType::kVideo, start_ms + s * 500,
                                          start_ms + (s + 1) * 500);
      EXPECT_NEAR(static_cast<double>(bytes * 8 * 2), static_cast<double>(rate_bps),
                  0.03 * static_cast<double>(rate_bps) + 16 * kPacketSize);
    }
    EXPECT_EQ(sender_.Count(RtpPacketMediaType::kPadding), 0u);
  }
}

TEST_F(PacingControllerTest, AudioThenRetransmissionsThenVideo) {
  PacingController pacer(&sender_);
  pacer.SetPacingRates(80000, 0);  // 10 bytes per ms: one packet per 100 ms
  for (uint16_t i = 0; i < 5; ++i)
    pacer.EnqueuePacket(Packet(RtpPacketMediaType::kVideo, 100 + i));
  pacer.EnqueuePacket(Packet(RtpPacketMediaType::kForwardErrorCorrection, 200));
  for (uint16_t i = 0; i < 3; ++i)
    pacer.EnqueuePacket(Packet(RtpPacketMediaType::kRetransmission, 300 + i));
  for (uint16_t i = 0; i < 2; ++i)
    pacer.EnqueuePacket(Packet(RtpPacketMediaType::kAudio, 400 + i, 100));
  RunFor(&pacer, 2000);
  std::vector<uint16_t> order;
  for (const Sent& s : sender_.sent)
    order.push_back(s.seq);
  const std::vector<uint16_t> expected = {400, 401, 300, 301, 302, 100, 101, 102, 103, 104, 200};
  EXPECT_EQ(order, expected);
  // Audio went at once, without waiting for budget.
  EXPECT_EQ(sender_.sent[0].time_ms, sender_.sent[1].time_ms);
}

TEST_F(PacingControllerTest, AudioIsNotHeldBackByTheBudget) {
  PacingController pacer(&sender_);
  pacer.SetPacingRates(8000, 0);
  pacer.EnqueuePacket(Packet(RtpPacketMediaType::kVideo, 1));
  RunFor(&pacer, 10);
  ASSERT_EQ(sender_.sent.size(), 1u);  // the budget is now overdrawn
  const int64_t before = rtc::TimeMillis();
  for (uint16_t i = 0; i < 5; ++i)
    pacer.EnqueuePacket(Packet(RtpPacketMediaType::kAudio, 10 + i, 120));
  pacer.EnqueuePacket(Packet(RtpPacketMediaType::kVideo, 2));
  EXPECT_LE(pacer.NextSendTime(), before);
  pacer.ProcessPackets();
  EXPECT_EQ(sender_.Count(RtpPacketMediaType::kAudio), 5u);
  EXPECT_EQ(sender_.Count(RtpPacketMediaType::kVideo), 1u);
}

TEST_F(PacingControllerTest, PaddingOnlyWhenAsked) {
  struct Case {
    const char* name;
    const char* trials;
    int64_t padding_bps;
    bool send_media_first;
    bool expect_padding;
  };
  const Case cases[] = {
      {"no padding rate", "", 0, true, false},
      {"padding rate after media", "", 400000, true, true},
      {"no padding before media", "", 400000, false, false},
      {"pad in silence pads before media", "WebRTC-Pacer-PadInSilence/Enabled/", 400000, false,
       true},
      {"pad in silence without a rate", "WebRTC-Pacer-PadInSilence/Enabled/", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field_trial::InitFieldTrialsFromString(c.trials);
    sender_.sent.clear();
    PacingController pacer(&sender_);
    EXPECT_EQ(pacer.pad_in_silence(), std::string(c.trials).size() > 0);
    pacer.SetPacingRates(1000000, c.padding_bps);
    if (c.send_media_first) {
      pacer.EnqueuePacket(Packet(RtpPacketMediaType::kVideo, 1));
      RunFor(&pacer, 10);
    }
    const int64_t start_ms = rtc::TimeMillis();
    RunFor(&pacer, 2000);
    const int64_t padding_bytes =
        sender_.Bytes(RtpPacketMediaType::kPadding, start_ms, start_ms + 2000);
    if (!c.expect_padding) {
      EXPECT_EQ(padding_bytes, 0);
      continue;
    }
    // Two seconds at the padding rate.
    EXPECT_NEAR(static_cast<double>(padding_bytes * 8), 2.0 * c.padding_bps,
                0.05 * 2.0 * c.padding_bps);
  }
}

TEST_F(PacingControllerTest, NoPaddingWhileMediaIsQueued) {
  PacingController pacer(&sender_);
  pacer.SetPacingRates(400000, 400000);
  for (uint16_t i = 0; i < 100; ++i)
    pacer.EnqueuePacket(Packet(RtpPacketMediaType::kVideo, i));
  // 100 kB at 50 kB/s: two seconds of media, padding only after.
  RunFor(&pacer, 3000);
  ASSERT_EQ(sender_.Count(RtpPacketMediaType::kVideo), 100u);
  int64_t last_video_ms = 0;
  for (const Sent& s : sender_.sent) {
    if (s.type == RtpPacketMediaType::kVideo)
      last_video_ms = s.time_ms;
  }
  for (const Sent& s : sender_.sent) {
    if (s.type == RtpPacketMediaType::kPadding) {
      EXPECT_GE(s.time_ms, last_video_ms);
    }
  }
  EXPECT_GT(sender_.Count(RtpPacketMediaType::kPadding), 0u);
}

TEST_F(PacingControllerTest, CongestionWindowIsOffByDefaultAndHoldsWhenSet) {
  PacingController pacer(&sender_);
  EXPECT_FALSE(pacer.Congested());
  pacer.SetPacingRates(8000000, 0);
  pacer.UpdateOutstandingData(1 << 30);  // ignored without a window
  for (uint16_t i = 0; i < 10; ++i)
    pacer.EnqueuePacket(Packet(RtpPacketMediaType::kVideo, i));
  RunFor(&pacer, 50);
  EXPECT_EQ(sender_.sent.size(), 10u);

  pacer.SetCongestionWindow(3000);
  pacer.UpdateOutstandingData(0);
  for (uint16_t i = 0; i < 10; ++i)
    pacer.EnqueuePacket(Packet(RtpPacketMediaType::kVideo, 20 + i));
  RunFor(&pacer, 1000);
  EXPECT_EQ(sender_.sent.size(), 13u);  // three fill the window
  EXPECT_TRUE(pacer.Congested());
  pacer.UpdateOutstandingData(0);  // feedback: all delivered
  RunFor(&pacer, 50);
  EXPECT_EQ(sender_.sent.size(), 16u);
  pacer.SetCongestionWindow(std::nullopt);
  RunFor(&pacer, 50);
  EXPECT_EQ(sender_.sent.size(), 20u);
}

TEST_F(PacingControllerTest, PausedSendsNothingButKeepAlivePaddingInSilence) {
  for (bool pad_in_silence : {false, true}) {
    SCOPED_TRACE(pad_in_silence);
    field_trial::InitFieldTrialsFromString(pad_in_silence ? "WebRTC-Pacer-PadInSilence/Enabled/"
                                                          : "");
    sender_.sent.clear();
    PacingController pacer(&sender_);
    pacer.SetPacingRates(1000000, 100000);
    pacer.Pause();
    pacer.EnqueuePacket(Packet(RtpPacketMediaType::kAudio, 1));
    pacer.EnqueuePacket(Packet(RtpPacketMediaType::kVideo, 2));
    RunFor(&pacer, 2000);
    EXPECT_EQ(sender_.Count(RtpPacketMediaType::kVideo) + sender_.Count(RtpPacketMediaType::kAudio),
              0u);
    const size_t keep_alives = sender_.Count(RtpPacketMediaType::kPadding);
    if (pad_in_silence) {
      EXPECT_GE(keep_alives, 3u);
      EXPECT_LE(keep_alives, 5u);
    } else {
      EXPECT_EQ(keep_alives, 0u);
    }
    pacer.Resume();
    RunFor(&pacer, 20);
    EXPECT_EQ(sender_.Count(RtpPacketMediaType::kVideo), 1u);
    EXPECT_EQ(sender_.Count(RtpPacketMediaType::kAudio), 1u);
    EXPECT_EQ(sender_.sent[keep_alives].type, RtpPacketMediaType::kAudio);
  }
}

TEST_F(PacingControllerTest, QueueTimeStaysBoundedWhenMediaOutrunsThePacingRate) {
  struct Case {
    const char* name;
    int64_t pacing_bps;
    int64_t media_bps;     // a steady flow of video packets, for `flow_ms`
    int64_t flow_ms;
    size_t burst_packets;  // queued at once at the start
    int64_t min_max_wait_ms;  // the longest wait is at least this (still paced)
    int64_t max_max_wait_ms;  // and at most this
    bool rate_raised;
  };
  const Case cases[] = {
      {"media at ten times the rate", 100000, 1000000, 8000, 0, 1500, 2000, true},
      {"media at twice the rate", 500000, 1000000, 8000, 0, 1000, 2000, true},
      // The tail of a queue this late is spread over the pacer's 50 ms.
      {"ten seconds' worth at once", 200000, 0, 0, 250, 1900, 2050, true},
      {"a second's worth at once", 200000, 0, 0, 25, 900, 1000, false},
      {"media below the rate", 1000000, 500000, 4000, 0, 0, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sender_.sent.clear();
    PacingController pacer(&sender_);
    pacer.SetPacingRates(c.pacing_bps, 0);
    std::vector<int64_t> enqueued_ms;
    auto enqueue = [&] {
      pacer.EnqueuePacket(
          Packet(RtpPacketMediaType::kVideo, static_cast<uint16_t>(enqueued_ms.size())));
      enqueued_ms.push_back(rtc::TimeMillis());
    };
    for (size_t i = 0; i < c.burst_packets; ++i)
      enqueue();
    const int64_t start_ms = rtc::TimeMillis();
    const int64_t interval_ms =
        c.media_bps > 0 ? static_cast<int64_t>(kPacketSize * 8 * 1000) / c.media_bps : 0;
    int64_t next_media_ms = start_ms;
    bool raised = false;
    // The flow, then time for the queue to drain.
    const int64_t end_ms = start_ms + c.flow_ms + PacingController::kMaxQueueTimeMs + 500;
    for (int i = 0; i < 200000 && rtc::TimeMillis() < end_ms; ++i) {
      const bool flowing = interval_ms > 0 && next_media_ms < start_ms + c.flow_ms;
      int64_t next = std::max(pacer.NextSendTime(), rtc::TimeMillis());
      if (flowing)
        next = std::min(next, next_media_ms);
      clock_.AdvanceTime(std::min(next, end_ms) - rtc::TimeMillis());
      if (flowing && rtc::TimeMillis() >= next_media_ms) {
        enqueue();
        next_media_ms += interval_ms;
      }
      if (pacer.NextSendTime() <= rtc::TimeMillis()) {
        pacer.ProcessPackets();
        raised = raised || pacer.media_rate_bps() > c.pacing_bps;
      }
    }
    // Nothing dropped, nothing reordered.
    ASSERT_EQ(sender_.sent.size(), enqueued_ms.size());
    int64_t max_wait_ms = 0;
    for (size_t i = 0; i < sender_.sent.size(); ++i) {
      ASSERT_EQ(sender_.sent[i].seq, static_cast<uint16_t>(i));
      max_wait_ms = std::max(max_wait_ms, sender_.sent[i].time_ms - enqueued_ms[i]);
    }
    EXPECT_GE(max_wait_ms, c.min_max_wait_ms);
    EXPECT_LE(max_wait_ms, c.max_max_wait_ms);
    EXPECT_EQ(raised, c.rate_raised);
    EXPECT_EQ(pacer.QueueSizePackets(), 0u);
  }
}

}  // namespace
}  // namespace webrtc
