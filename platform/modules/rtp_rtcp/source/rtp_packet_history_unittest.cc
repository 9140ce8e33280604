#include "modules/rtp_rtcp/source/rtp_packet_history.h"

#include <memory>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/audio_retransmit_extension.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 0x1234;

std::unique_ptr<RtpPacketToSend> Packet(uint16_t seq, bool retransmittable = true) {
  auto packet = std::make_unique<RtpPacketToSend>();
  packet->SetSsrc(kSsrc);
  packet->SetSequenceNumber(seq);
  packet->set_capture_time_ms(rtc::TimeMillis());
  packet->set_allow_retransmission(retransmittable);
  packet->AllocatePayload(100);
  return packet;
}

class RtpPacketHistoryTest : public ::testing::Test {
 protected:
  RtpPacketHistoryTest() { history_.SetStorePackets(RtpPacketHistory::StorageMode::kStoreAndCull, 100); }

  void PutSent(uint16_t seq) { history_.PutRtpPacket(Packet(seq), rtc::TimeMillis()); }

  rtc::ScopedFakeClock clock_;
  RtpPacketHistory history_;
};

TEST_F(RtpPacketHistoryTest, ResendWaitsOneRttAndIsCounted) {
  history_.SetRtt(100);
  PutSent(10);
  EXPECT_EQ(history_.GetPacketAndMarkAsPending(10), nullptr);  // sent just now
  EXPECT_FALSE(history_.GetPacketState(10).has_value());
  clock_.AdvanceTime(151);
  std::unique_ptr<RtpPacketToSend> copy = history_.GetPacketAndMarkAsPending(10);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->SequenceNumber(), 10);
  EXPECT_EQ(copy->payload_size(), 100u);
  // Queued in the pacer: a second NACK does not queue it again.
  EXPECT_EQ(history_.GetPacketAndMarkAsPending(10), nullptr);
  EXPECT_TRUE(history_.GetPacketState(10)->pending_transmission);
  history_.MarkPacketAsSent(10);
  clock_.AdvanceTime(100);
  std::optional<RtpPacketHistory::PacketState> state = history_.GetPacketState(10);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->times_retransmitted, 1u);
  EXPECT_FALSE(state->pending_transmission);
  EXPECT_EQ(state->ssrc, kSsrc);
  EXPECT_EQ(state->send_time_ms, rtc::TimeMillis() - 100);
}

TEST_F(RtpPacketHistoryTest, UnknownRttAllowsAtOnce) {
  PutSent(1);
  EXPECT_TRUE(history_.GetPacketState(1).has_value());
  EXPECT_NE(history_.GetPacketAndMarkAsPending(1), nullptr);
}

// When a resend is handed out: one RTT after the packet's last send, however
// recently it was captured and however often it was resent. A receiver that
// asks once for a packet lost on a short path gets it at once.
TEST_F(RtpPacketHistoryTest, HandOutRule) {
  struct Case {
    int64_t since_send_ms;
    int64_t rtt_ms;  // 0: unknown
    int earlier_resends;
    bool handed_out;
  };
  const Case cases[] = {
      {5, 1, 0, true},    {2, 1, 0, true},   {0, 0, 0, true},    {59, 60, 0, false},
      {60, 60, 0, true},  {100, 60, 0, true}, {0, 120, 0, false}, {120, 120, 0, true},
      {59, 60, 4, false}, {60, 60, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "since send " << c.since_send_ms << " rtt " << c.rtt_ms
                                    << " resends " << c.earlier_resends);
    RtpPacketHistory history;
    history.SetStorePackets(RtpPacketHistory::StorageMode::kStoreAndCull, 100);
    auto packet = Packet(1);
    packet->set_capture_time_ms(rtc::TimeMillis());
    history.PutRtpPacket(std::move(packet), rtc::TimeMillis());
    for (int i = 0; i < c.earlier_resends; ++i) {
      ASSERT_NE(history.GetPacketAndMarkAsPending(1), nullptr);
      history.MarkPacketAsSent(1);
    }
    history.SetRtt(c.rtt_ms);
    clock_.AdvanceTime(c.since_send_ms);
    EXPECT_EQ(history.GetPacketAndMarkAsPending(1) != nullptr, c.handed_out);
  }
}

TEST_F(RtpPacketHistoryTest, EncapsulatorDecidesTheCopy) {
  PutSent(5);
  clock_.AdvanceTime(151);
  EXPECT_EQ(history_.GetPacketAndMarkAsPending(
                5, [](const RtpPacketToSend&) { return std::unique_ptr<RtpPacketToSend>(); }),
            nullptr);
  EXPECT_FALSE(history_.GetPacketState(5)->pending_transmission);
  auto rtx = history_.GetPacketAndMarkAsPending(5, [](const RtpPacketToSend& p) {
    auto out = std::make_unique<RtpPacketToSend>(p);
    out->SetSsrc(99);
    return out;
  });
  ASSERT_NE(rtx, nullptr);
  EXPECT_EQ(rtx->Ssrc(), 99u);
}

TEST_F(RtpPacketHistoryTest, MarkingTheResentCopyLeavesTheStoredPacket) {
  // An audio resend carries the retransmit flag 1; the stored packet keeps 0.
  RtpHeaderExtensionMap map;
  map.Register<AudioRetransmitExtension>(5);
  auto audio = std::make_unique<RtpPacketToSend>(&map);
  audio->SetSequenceNumber(3);
  audio->set_allow_retransmission(true);
  ASSERT_TRUE(audio->SetExtension<AudioRetransmitExtension>(false));
  history_.PutRtpPacket(std::move(audio), rtc::TimeMillis());
  clock_.AdvanceTime(151);
  std::unique_ptr<RtpPacketToSend> resend = history_.GetPacketAndMarkAsPending(3);
  ASSERT_NE(resend, nullptr);
  ASSERT_TRUE(resend->SetExtension<AudioRetransmitExtension>(true));
  history_.MarkPacketAsSent(3);
  std::unique_ptr<RtpPacketToSend> again = history_.GetPacketAndMarkAsPending(3);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetExtension<AudioRetransmitExtension>(), false);
  EXPECT_EQ(resend->GetExtension<AudioRetransmitExtension>(), true);
}

TEST_F(RtpPacketHistoryTest, KeepsOnlyWhatMayBeResent) {
  history_.PutRtpPacket(Packet(1, false), rtc::TimeMillis());
  EXPECT_FALSE(history_.GetPacketState(1).has_value());
  RtpPacketHistory disabled;
  disabled.PutRtpPacket(Packet(1), rtc::TimeMillis());
  EXPECT_EQ(disabled.stored_packets(), 0u);
  EXPECT_EQ(disabled.GetPacketAndMarkAsPending(1), nullptr);
}

TEST_F(RtpPacketHistoryTest, SequenceNumbersWrap) {
  for (uint16_t seq : {uint16_t{65534}, uint16_t{65535}, uint16_t{0}, uint16_t{1}})
    PutSent(seq);
  for (uint16_t seq : {uint16_t{65534}, uint16_t{65535}, uint16_t{0}, uint16_t{1}})
    EXPECT_TRUE(history_.GetPacketState(seq).has_value()) << seq;
  EXPECT_EQ(history_.stored_packets(), 4u);
  // Older than the first stored packet: not kept.
  history_.PutRtpPacket(Packet(65000), rtc::TimeMillis());
  EXPECT_FALSE(history_.GetPacketState(65000).has_value());
}

TEST_F(RtpPacketHistoryTest, CullsToTheCount) {
  history_.SetStorePackets(RtpPacketHistory::StorageMode::kStoreAndCull, 10);
  for (uint16_t seq = 0; seq < 20; ++seq)
    PutSent(seq);
  EXPECT_EQ(history_.stored_packets(), 10u);
  EXPECT_FALSE(history_.GetPacketState(9).has_value());
  EXPECT_TRUE(history_.GetPacketState(10).has_value());
}

TEST_F(RtpPacketHistoryTest, CullsByAge) {
  PutSent(1);
  clock_.AdvanceTime(RtpPacketHistory::kPacketCullingDelayFactor *
                         RtpPacketHistory::kMinPacketDurationMs + 1);
  PutSent(2);
  EXPECT_FALSE(history_.GetPacketState(1).has_value());
  EXPECT_TRUE(history_.GetPacketState(2).has_value());
}

TEST_F(RtpPacketHistoryTest, SetStorePacketsCapsAndKeeps) {
  PutSent(1);
  history_.SetStorePackets(20000);
  EXPECT_EQ(history_.number_to_store(), RtpPacketHistory::kMaxCapacity);
  EXPECT_EQ(history_.GetStorageMode(), RtpPacketHistory::StorageMode::kStoreAndCull);
  EXPECT_TRUE(history_.GetPacketState(1).has_value());
  history_.SetStorePackets(RtpPacketHistory::StorageMode::kDisabled, 0);
  EXPECT_EQ(history_.stored_packets(), 0u);
}

TEST_F(RtpPacketHistoryTest, JumpInSequenceNumbersStartsAfresh) {
  PutSent(1);
  PutSent(30000);
  EXPECT_FALSE(history_.GetPacketState(1).has_value());
  EXPECT_TRUE(history_.GetPacketState(30000).has_value());
  EXPECT_EQ(history_.stored_packets(), 1u);
}

TEST_F(RtpPacketHistoryTest, AcknowledgedPacketsGo) {
  for (uint16_t seq = 0; seq < 5; ++seq)
    PutSent(seq);
  history_.CullAcknowledgedPackets({0, 1, 3});
  EXPECT_EQ(history_.stored_packets(), 2u);
  EXPECT_FALSE(history_.GetPacketState(3).has_value());
  EXPECT_TRUE(history_.GetPacketState(4).has_value());
}

TEST_F(RtpPacketHistoryTest, QueuedPacketGetsItsSendTimeFromThePacer) {
  history_.PutRtpPacket(Packet(7), std::nullopt);
  EXPECT_FALSE(history_.GetPacketState(7)->send_time_ms.has_value());
  clock_.AdvanceTime(5);
  ASSERT_NE(history_.GetPacketAndSetSendTime(7), nullptr);
  EXPECT_EQ(history_.GetPacketState(7)->send_time_ms, rtc::TimeMillis());
  EXPECT_EQ(history_.GetPacketState(7)->times_retransmitted, 0u);
}

}  // namespace
}  // namespace webrtc
