// The round-trip time a video receive stream works with: its own RTP
// module only sends receiver reports and never learns one, so it takes the
// Call's, measured on the Call's send streams.

#include <memory>
#include <ostream>
#include <optional>

#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/thread.h"
#include "video/video_receive_stream.h"

namespace webrtc {
namespace {

// Reports success for every packet and drops it, so the stream under test can send its receiver
// reports without a network.
class NullTransport : public Transport {
 public:
  bool SendRtp(const uint8_t*, size_t, const PacketOptions&) override { return true; }
  bool SendRtcp(const uint8_t*, size_t) override { return true; }
};

// The one thing a receive stream asks of the send side.
class RttOnlyTransportController : public RtpTransportControllerSendInterface {
 public:
  PacketRouter* packet_router() override { return nullptr; }
  RtpPacketSender* packet_sender() override { return nullptr; }
  BitrateAllocator* bitrate_allocator() override { return nullptr; }
  RtcpReceiverObserver* transport_feedback_observer() override { return nullptr; }
  SendPacketObserver* send_packet_observer() override { return nullptr; }
  void OnSentPacket(int64_t, int64_t) override {}
  void OnNetworkAvailability(bool) override {}
  void OnTransportOverheadChanged(size_t) override {}
  int64_t GetTargetBitrateBps() const override { return 0; }
  // Hands back whatever the test stored in the field below; an empty value stands for a send side
  // that has not measured a round trip yet.
  std::optional<int64_t> GetRttMs() const override { return rtt_ms; }
  std::optional<int64_t> rtt_ms;
};

// One row of the table. The send side is absent when with_send_side is false, and call_rtt_ms then
// goes unused by the stream. In want_rtt_ms, -1 means unknown.
struct Case {
  const char* name;
  bool with_send_side;
  std::optional<int64_t> call_rtt_ms;
  int64_t want_rtt_ms;
};

// Found by gtest through overload lookup, so a failing row is printed by its name instead of as
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReceiveStreamRttTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReceiveStreamRttTest, TakesTheCallsRtt) {
  const Case& c = GetParam();
  rtc::ScopedFakeClock clock;
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  worker->Start();
  std::unique_ptr<VideoDecoderFactory> decoders = CreateBuiltinVideoDecoderFactory();
  NullTransport transport;
  RttOnlyTransportController controller;
  controller.rtt_ms = c.call_rtt_ms;
  webrtc::VideoReceiveStream::Config config(&transport);
  config.rtp.remote_ssrc = 1234;
  config.rtp.local_ssrc = 1;
  config.rtp.nack.rtp_history_ms = 1000;
  config.decoder_factory = decoders.get();
  CallStreamDependencies deps;
  deps.worker_thread = worker.get();
  // A null transport is how a Call that only receives looks to the stream.
  deps.transport = c.with_send_side ? &controller : nullptr;
  std::unique_ptr<internal::VideoReceiveStream> stream;
  // The stream belongs to the worker thread, so it is created, started, queried and destroyed
  // through blocking calls there.
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    stream = std::make_unique<internal::VideoReceiveStream>(std::move(config), deps);
    stream->Start();
  });
  // The clock is fake and moves only here. The empty blocking call gives the worker a turn after
  // each step, so timers that came due can run before time moves on.
  for (int i = 0; i < 10; ++i) {
    clock.AdvanceTime(NackModule::kProcessIntervalMs);
    worker->Invoke<void>(RTC_FROM_HERE, [] {});
  }
  const int64_t rtt = worker->Invoke<int64_t>(RTC_FROM_HERE, [&] { return stream->GetStats().rtt_ms; });
  EXPECT_EQ(c.want_rtt_ms, rtt);
  // Must come before the worker stops: the stream has to be destroyed on its own thread while that
  // thread still serves calls.
  worker->Invoke<void>(RTC_FROM_HERE, [&] { stream.reset(); });
  worker->Stop();
}

const Case kCases[] = {
    {"CallAlsoSends", true, 80, 80},
    {"CallSendsButNoReportYet", true, std::nullopt, -1},
    {"ReceiveOnlyCall", false, std::nullopt, -1},
};

INSTANTIATE_TEST_SUITE_P(Table, ReceiveStreamRttTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // gtest appends this to the test name, so case names must be unique and
                           // consist of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// The loss NACK is given is that of the last report interval: a lossy
// start must not weigh on a clean link later.
TEST(ReceiveStatisticsIntervalLossTest, FollowsTheLastReportInterval) {
  rtc::ScopedFakeClock clock;
  std::unique_ptr<ReceiveStatistics> statistics = ReceiveStatistics::Create();
  // Feeds one packet stamped with the fake time, then moves the clock on by 10 ms.
  auto receive = [&](uint16_t seq) {
    RtpPacketReceived packet;
    packet.SetSsrc(77);
    packet.SetSequenceNumber(seq);
    packet.SetTimestamp(seq * 3000u);
    packet.set_arrival_time_ms(rtc::TimeMillis());
    statistics->OnRtpPacket(packet, 90000, false);
    clock.AdvanceTime(10);
  };
  receive(0);
  const StreamStatistician* s = statistics->GetStatistician(77);
  ASSERT_NE(s, nullptr);
  // Before the first report there is no interval to speak of: the value is absent, which differs
  // from a loss of 0.
  EXPECT_FALSE(s->LastReportLossPercent());
  // 1..100 with every fifth lost: 20 of 100 expected.
  for (uint16_t seq = 1; seq <= 100; ++seq)
    if (seq % 5 != 0) receive(seq);
  // Number 100 is itself one of the lost packets, so a later one must arrive before the gap
  // counts. That makes 20 lost out of slightly more than 100 expected, just under 20 percent,
  // which truncates to 19.
  receive(101);
  // Called for its side effect of closing the report interval; the returned blocks are not needed.
  statistics->RtcpReportBlocks(4);
  ASSERT_TRUE(s->LastReportLossPercent());
  EXPECT_EQ(19, *s->LastReportLossPercent());
  // A clean interval.
  for (uint16_t seq = 102; seq <= 200; ++seq) receive(seq);
  // 102 to 200 arrived without a gap, so this interval shows 0 although the stream's total still
  // contains the 20 earlier losses.
  statistics->RtcpReportBlocks(4);
  EXPECT_EQ(0, *s->LastReportLossPercent());
}

}  // namespace
}  // namespace webrtc
