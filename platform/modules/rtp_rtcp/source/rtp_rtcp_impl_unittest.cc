/*
 * Two `Peer` objects, each holding a module and a simulated pipe to the other end, exchange real
 * RTP and RTCP bytes, and the tests check what comes out of each side's observers, counters and
 * received packets. `Make` builds and connects the pair, and `Run` advances the fake clock in
 * small steps and ticks both ends, so a result appears only after enough time has been run for the
 * pipe delay and the report interval. The paced tests leave the pair out and drive one module
 * through a real pacer queue and a packet router, which is why their transport takes a lock. The
 * last test gives the module a thread of its own and checks that its periodic work ends with it.
 */
#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "gtest/gtest.h"
#include "modules/pacing/packet_router.h"
#include "modules/pacing/task_queue_paced_sender.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtx_packet.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"
#include "test/network/simulated_packet_pipe.h"

namespace webrtc {
namespace {

constexpr uint32_t kSenderSsrc = 0x11112222;
constexpr uint32_t kSenderRtxSsrc = 0x11113333;
constexpr uint32_t kReceiverSsrc = 0x44445555;
constexpr uint8_t kPayloadType = 100;
constexpr uint8_t kRtxPayloadType = 101;
constexpr size_t kPayloadSize = 300;

// Tells RTCP from RTP on the shared pipe by the second byte. In RTP that byte is the marker bit
// plus the payload type: type 100 gives 100, or 228 with the marker, and 101 gives 101 or 229, all
// outside 192..223. A test payload type in 64..95 sent with the marker would be taken for RTCP.
bool IsRtcp(const std::vector<uint8_t>& packet) {
  return packet.size() >= 2 && packet[1] >= 192 && packet[1] <= 223;
}

// Stores callbacks in arrival order, with no lock. A `Peer` has two of these, one as the stream's
// observer and one as the transport's, so a test can check which of them an event was routed to.
class Recorder : public RtcpReceiverObserver {
 public:
  void OnNack(uint32_t ssrc, const std::vector<uint16_t>& seqs) override {
    nacks.push_back({ssrc, seqs});
  }
  void OnKeyFrameRequest(uint32_t ssrc) override { key_frame_requests.push_back(ssrc); }
  void OnRemb(uint64_t bitrate_bps, const std::vector<uint32_t>&) override {
    rembs.push_back(bitrate_bps);
  }
  void OnTransportFeedback(const rtcp::TransportFeedback& feedback) override {
    feedbacks.push_back(feedback);
  }
  // `rtts` grows by one per call but `report_blocks` by one per block, so the two vectors need not
  // line up by index.
  void OnReportBlocks(const std::vector<rtcp::ReportBlock>& blocks, int64_t rtt_ms) override {
    for (const auto& block : blocks)
      report_blocks.push_back(block);
    rtts.push_back(rtt_ms);
  }

  std::vector<std::pair<uint32_t, std::vector<uint16_t>>> nacks;
  std::vector<uint32_t> key_frame_requests;
  std::vector<uint64_t> rembs;
  std::vector<rtcp::TransportFeedback> feedbacks;
  std::vector<rtcp::ReportBlock> report_blocks;
  std::vector<int64_t> rtts;
};

// One end of the link: its module, what it received, and a pipe to the
// other end. Every call happens on the test thread.
class Peer : public Transport {
 public:
  // The pipe's callback reads `peer_` at delivery time, so the two ends can be built first and
  // connected later; what arrives before `ConnectTo` is discarded. The module gets raw pointers to
  // the statistics and both recorders, which are declared ahead of it and therefore outlive it.
  Peer(uint32_t ssrc, uint32_t remote_ssrc, bool with_rtx, const BuiltInNetworkBehaviorConfig& link,
       uint64_t seed)
      : receive_statistics_(ReceiveStatistics::Create()),
        pipe_(link, seed, [this](std::vector<uint8_t> packet, int64_t arrival_us) {
          if (peer_ != nullptr)
            peer_->Receive(std::move(packet), arrival_us);
        }) {
    ModuleRtpRtcpImpl::Configuration config;
    config.local_media_ssrc = ssrc;
    config.remote_ssrc = remote_ssrc;
    config.cname = "peer" + std::to_string(ssrc);
    config.outgoing_transport = this;
    config.receive_statistics = receive_statistics_.get();
    config.rtcp_observer = &stream_events;
    config.transport_feedback_observer = &transport_events;
    config.packet_history_size = 500;
    config.rtcp_report_interval_ms = 500;
    config.extensions = {RtpExtension(kUriTransportSequenceNumber, 3)};
    // With RTX on, resends of payload type 100 leave as type 101 on `kSenderRtxSsrc`, and
    // `Receive` recognises them by that SSRC.
    if (with_rtx) {
      config.rtx_send_ssrc = kSenderRtxSsrc;
      config.rtx_payload_types[kPayloadType] = kRtxPayloadType;
    }
    module = std::make_unique<ModuleRtpRtcpImpl>(config);
    // The id must equal the one in `config.extensions`, since this map is what `Receive` uses to
    // parse the other end's packets.
    extensions_.RegisterByUri(3, kUriTransportSequenceNumber);
  }

  void ConnectTo(Peer* peer) { peer_ = peer; }

  // A dropped packet also returns true, so the module sees no send failure, as with a real loss on
  // the network. It is left out of `sent_options`, which lists what entered the pipe.
  bool SendRtp(const uint8_t* data, size_t size, const PacketOptions& options) override {
    if (drop_ && drop_(data, size))
      return true;  // lost on the way
    sent_options.push_back(options);
    pipe_.Send(data, size);
    return true;
  }
  // The drop rule is not asked here, so it can lose media but not reports or NACKs.
  bool SendRtcp(const uint8_t* data, size_t size) override {
    pipe_.Send(data, size);
    ++rtcp_sent;
    return true;
  }

  // Sorts an arriving packet three ways: RTCP goes to the module, RTX is set aside, and media goes
  // to the statistics and the `received` containers. Arrival time comes in microseconds and the
  // packet takes milliseconds.
  void Receive(std::vector<uint8_t> bytes, int64_t arrival_us) {
    if (IsRtcp(bytes)) {
      module->IncomingRtcpPacket(bytes.data(), bytes.size());
      return;
    }
    RtpPacketReceived packet(&extensions_, arrival_us / 1000);
    ASSERT_TRUE(packet.Parse(bytes));
    // RTX has its own sequence numbers. Keeping it out of `received_seqs` and the statistics means
    // that set holds media SSRC numbers alone, which the NACK test counts.
    if (packet.Ssrc() == kSenderRtxSsrc) {
      rtx_received.push_back(packet);
      return;
    }
    receive_statistics_->OnRtpPacket(packet, 90000, false);
    received_seqs.insert(packet.SequenceNumber());
    received.push_back(packet);
  }

  // A packet of `index` on the media SSRC, kept for retransmission.
  void SendMedia(int index) {
    auto packet = module->RtpSender()->AllocatePacket();
    packet->SetPayloadType(kPayloadType);
    // A step of 3000 ticks is about 33 ms at the 90 kHz video clock, whatever time really passes
    // between calls.
    packet->SetTimestamp(module->RtpSender()->RtpTimestamp(index * 3000));
    packet->SetMarker(true);
    packet->set_capture_time_ms(rtc::TimeMillis());
    packet->set_allow_retransmission(true);
    uint8_t* payload = packet->AllocatePayload(kPayloadSize);
    // Byte i is index + i modulo 256, so the first payload byte identifies the packet: packet 7
    // starts with 7. The NACK test relies on this to see that a recovered payload belongs to its
    // sequence number.
    for (size_t i = 0; i < kPayloadSize; ++i)
      payload[i] = static_cast<uint8_t>(index + i);
    std::vector<std::unique_ptr<RtpPacketToSend>> packets;
    packets.push_back(std::move(packet));
    ASSERT_TRUE(module->SendToNetwork(std::move(packets)));
  }

  // The module runs first, so a report it produces now is in the pipe before the pipe is
  // processed.
  void Tick() {
    module->Process();
    pipe_.Process();
  }

  void DropWhen(std::function<bool(const uint8_t*, size_t)> drop) { drop_ = std::move(drop); }

  std::unique_ptr<ReceiveStatistics> receive_statistics_;
  Recorder stream_events;
  Recorder transport_events;
  std::unique_ptr<ModuleRtpRtcpImpl> module;
  std::set<uint16_t> received_seqs;
  std::vector<RtpPacketReceived> received;
  std::vector<RtpPacketReceived> rtx_received;
  std::vector<PacketOptions> sent_options;
  // Counts `SendRtcp` calls, that is whole datagrams, not the RTCP blocks inside them.
  size_t rtcp_sent = 0;

 private:
  RtpHeaderExtensionMap extensions_;
  SimulatedPacketPipe pipe_;
  Peer* peer_ = nullptr;
  std::function<bool(const uint8_t*, size_t)> drop_;
};

// Settings other than the delay stay at their defaults.
BuiltInNetworkBehaviorConfig Delay(int ms) {
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = ms;
  return config;
}

// The clock is the first member, so the fake time is in place before the peers are made and lasts
// until they are gone. `Make` has to run before anything else in a test.
class RtpRtcpImplTest : public ::testing::Test {
 protected:
  // Both directions get the same delay, each through its own pipe, so a round trip is twice
  // `one_way_delay_ms`. RTX is configured at the sending end alone, and only that end is switched
  // to sending.
  void Make(bool with_rtx, int one_way_delay_ms) {
    sender_ = std::make_unique<Peer>(kSenderSsrc, kReceiverSsrc, with_rtx, Delay(one_way_delay_ms), 1);
    receiver_ = std::make_unique<Peer>(kReceiverSsrc, kSenderSsrc, false, Delay(one_way_delay_ms), 2);
    sender_->ConnectTo(receiver_.get());
    receiver_->ConnectTo(sender_.get());
    sender_->module->SetSendingStatus(true);
  }

  // Moves time in steps of `step_ms`, running both ends.
  void Run(int total_ms, int step_ms = 5) {
    // Time moves before the ticks, and a total that is not a multiple of the step is rounded up:
    // 12 ms in steps of 5 runs 15. The sender ticks first, so what its pipe delivers is already
    // with the receiver when the receiver's module runs in the same step.
    for (int t = 0; t < total_ms; t += step_ms) {
      clock_.AdvanceTime(step_ms);
      sender_->Tick();
      receiver_->Tick();
    }
  }

  // The cast wraps like RTP does: with `first_seq_` 65534, index 3 is sequence number 1. A test
  // must set `first_seq_` before it sends, as the module's starting number may be random.
  uint16_t SeqOf(size_t index) const { return static_cast<uint16_t>(first_seq_ + index); }

  rtc::ScopedFakeClock clock_;
  std::unique_ptr<Peer> sender_;
  std::unique_ptr<Peer> receiver_;
  uint16_t first_seq_ = 0;
  std::set<uint16_t> dropped_;
};

// The media lasts 50 x 20 ms, and the 3 s after it leave room for several 500 ms report intervals,
// so the last reports cover the whole stream.
TEST_F(RtpRtcpImplTest, SenderAndReceiverReportsGiveTheRoundTripTime) {
  Make(false, 40);
  for (int i = 0; i < 50; ++i) {
    sender_->SendMedia(i);
    Run(20);
  }
  Run(3000);
  // Receiver -> sender: RR with a block about the sender's SSRC; its RTT
  // is twice the one-way delay.
  std::optional<int64_t> rtt = sender_->module->Rtt();
  ASSERT_TRUE(rtt.has_value());
  // Two hops of 40 ms make 80. The lower bound allows 1 ms of rounding, and the upper one allows
  // each hop to be handled up to one 5 ms step late.
  EXPECT_GE(*rtt, 79);
  EXPECT_LE(*rtt, 90);
  ASSERT_FALSE(sender_->stream_events.report_blocks.empty());
  const rtcp::ReportBlock& block = sender_->stream_events.report_blocks.back();
  EXPECT_EQ(block.source_ssrc(), kSenderSsrc);
  EXPECT_EQ(block.cumulative_lost(), 0);
  // The transport's observer gets the same blocks.
  EXPECT_EQ(sender_->transport_events.report_blocks.size(),
            sender_->stream_events.report_blocks.size());

  // Sender -> receiver: SRs counting what was sent.
  std::optional<ReceivedSenderReport> sr = receiver_->module->RemoteSenderReport();
  ASSERT_TRUE(sr.has_value());
  EXPECT_EQ(sr->packet_count, 50u);
  // An SR counts payload bytes without headers or padding, hence 50 x 300 = 15000.
  EXPECT_EQ(sr->octet_count, 50u * kPayloadSize);
  EXPECT_EQ(receiver_->module->RemoteCname(), "peer" + std::to_string(kSenderSsrc));

  ModuleRtpRtcpImpl::Stats stats = sender_->module->GetStats();
  EXPECT_EQ(stats.media.packets, 50u);
  ASSERT_TRUE(stats.last_report_block.has_value());
  EXPECT_GT(stats.rtcp_packets_sent, 0u);
  EXPECT_GT(stats.rtcp_packets_received, 0u);
}

TEST_F(RtpRtcpImplTest, SenderReportMapsCaptureTimeNotSendTime) {
  Make(false, 10);
  // Frames leave 150 ms after capture (an encoder, a pacer queue): the SR
  // must still tie RTP time to the capture clock, or lip sync is off by
  // that much.
  constexpr int64_t kSendDelayMs = 150;
  uint32_t last_timestamp = 0;
  int64_t last_capture_ms = 0;
  for (int i = 0; i < 20; ++i) {
    const int64_t capture_ms = rtc::TimeMillis() - kSendDelayMs;
    auto packet = sender_->module->RtpSender()->AllocatePacket();
    packet->SetPayloadType(kPayloadType);
    // The timestamp is the capture time in 90 kHz ticks plus the sender's offset, cut to 32 bits,
    // so one millisecond of capture time is 90 ticks.
    last_timestamp = sender_->module->RtpSender()->RtpTimestamp(
        static_cast<uint32_t>(capture_ms * 90));
    packet->SetTimestamp(last_timestamp);
    packet->set_capture_time_ms(capture_ms);
    packet->AllocatePayload(kPayloadSize);
    last_capture_ms = capture_ms;
    std::vector<std::unique_ptr<RtpPacketToSend>> packets;
    packets.push_back(std::move(packet));
    ASSERT_TRUE(sender_->module->SendToNetwork(std::move(packets)));
    Run(20);
  }
  std::optional<ReceivedSenderReport> sr = receiver_->module->RemoteSenderReport();
  ASSERT_TRUE(sr.has_value());
  // Wall clock of the SR on the monotonic clock the capture times use.
  const int64_t utc_offset_ms = rtc::TimeUTCMillis() - rtc::TimeMillis();
  // The SR carries wall clock time while the capture times are monotonic, so the offset between
  // the two clocks is taken off before they are compared.
  const int64_t sr_ms = sr->ntp.ToUnixMs() - utc_offset_ms;
  // Extends the last frame's timestamp to the moment of the SR. An SR made 5 ms after the last
  // send is 155 ms after its capture, so it should read 155 x 90 = 13950 ticks more.
  const int64_t expected = static_cast<int64_t>(last_timestamp) + (sr_ms - last_capture_ms) * 90;
  // The signed 32-bit difference stays small even if the timestamps wrapped. The tolerance is 2
  // ms, or 180 ticks, while mapping the send time instead would be off by 150 x 90 = 13500.
  EXPECT_NEAR(static_cast<double>(static_cast<int32_t>(sr->rtp_timestamp - static_cast<uint32_t>(expected))),
              0.0, 2 * 90.0);
}

TEST_F(RtpRtcpImplTest, NotSendingRefusesMedia) {
  Make(false, 10);
  // Undoes what `Make` switched on, so the refusal can come from the sending status rather than
  // from a module that was never started.
  sender_->module->SetSendingStatus(false);
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  packets.push_back(sender_->module->RtpSender()->AllocatePacket());
  EXPECT_FALSE(sender_->module->SendToNetwork(std::move(packets)));
  EXPECT_TRUE(sender_->sent_options.empty());
}

// `name` becomes the suffix of the generated test's name, so it must be unique among the cases and
// made of letters, digits or underscores.
struct NackCase {
  const char* name;
  bool with_rtx;
};

class RtpRtcpImplNackTest : public RtpRtcpImplTest,
                            public ::testing::WithParamInterface<NackCase> {};

// Loses three of ten packets, requests them in one NACK and checks that they come back, either
// wrapped on the RTX SSRC or as they were on the media SSRC.
TEST_P(RtpRtcpImplNackTest, NackIsAnsweredFromTheHistory) {
  Make(GetParam().with_rtx, 20);
  first_seq_ = sender_->module->RtpSender()->SequenceNumber();
  const std::set<uint16_t> lost = {SeqOf(3), SeqOf(4), SeqOf(7)};
  sender_->DropWhen([&](const uint8_t* data, size_t size) {
    // Below 12 bytes there is no full RTP header to read. Bytes 8 to 11 hold the SSRC and bytes 2
    // and 3 the sequence number; RTX packets have another SSRC and so are let through.
    if (size < 12 || ReadBe32(data + 8) != kSenderSsrc)
      return false;
    uint16_t seq = ReadBe16(data + 2);
    // Only the first copy is lost; a resend on the media SSRC passes.
    return lost.count(seq) != 0 && !dropped_.count(seq) && dropped_.insert(seq).second;
  });
  for (int i = 0; i < 10; ++i)
    sender_->SendMedia(i);
  // Longer than the 20 ms the packets need to arrive, because the history does not resend a packet
  // sent less than an RTT ago. With a 40 ms round trip and the 5 ms margin added on a NACK, 45 ms
  // have to pass.
  Run(100);
  EXPECT_EQ(receiver_->received_seqs.size(), 7u);

  receiver_->module->SendNack({SeqOf(3), SeqOf(4), SeqOf(7)});
  Run(200);

  ASSERT_EQ(sender_->stream_events.nacks.size(), 1u);
  EXPECT_EQ(sender_->stream_events.nacks[0].first, kSenderSsrc);
  ModuleRtpRtcpImpl::Stats stats = sender_->module->GetStats();
  // The three numbers lie close enough for one NACK item, with 3 as the base and 4 and 7 in its
  // bit mask: one packet, three requests.
  EXPECT_EQ(stats.nack_packets_received, 1u);
  EXPECT_EQ(stats.nack_requests_received, 3u);
  EXPECT_EQ(stats.retransmitted.packets, 3u);

  if (GetParam().with_rtx) {
    ASSERT_EQ(receiver_->rtx_received.size(), 3u);
    std::set<uint16_t> recovered;
    for (const RtpPacketReceived& rtx : receiver_->rtx_received) {
      EXPECT_EQ(rtx.PayloadType(), kRtxPayloadType);
      RtpPacketReceived media;
      ASSERT_TRUE(UnwrapRtxPacket(rtx, {{kRtxPayloadType, kPayloadType}}, kSenderSsrc, &media));
      EXPECT_EQ(media.PayloadType(), kPayloadType);
      ASSERT_EQ(media.payload_size(), kPayloadSize);
      // Subtracting in 16 bits gives the right index even if the numbers wrapped after
      // `first_seq_`.
      int index = static_cast<uint16_t>(media.SequenceNumber() - first_seq_);
      EXPECT_EQ(media.payload()[0], static_cast<uint8_t>(index));
      recovered.insert(media.SequenceNumber());
    }
    EXPECT_EQ(recovered, lost);
  } else {
    // Without RTX the resends keep their SSRC and sequence numbers, so they fill the gaps in
    // `received_seqs` and bring it from 7 to 10.
    EXPECT_TRUE(receiver_->rtx_received.empty());
    EXPECT_EQ(receiver_->received_seqs.size(), 10u);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RtpRtcpImplNackTest,
                         ::testing::Values(NackCase{"Rtx", true}, NackCase{"MediaSsrc", false}),
                         [](const ::testing::TestParamInfo<NackCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(RtpRtcpImplTest, NackForUnknownPacketsSendsNothing) {
  Make(true, 10);
  sender_->SendMedia(0);
  Run(50);
  // `SequenceNumber()` is the next number to be used, so 100 past it has never been sent. RTX is
  // on so that a mistaken resend would show up in `rtx_received`.
  receiver_->module->SendNack({static_cast<uint16_t>(sender_->module->RtpSender()->SequenceNumber() + 100)});
  Run(100);
  EXPECT_EQ(sender_->module->GetStats().retransmitted.packets, 0u);
  EXPECT_TRUE(receiver_->rtx_received.empty());
}

// One request goes out as a PLI and one as a FIR. The receiving side reports both through the same
// callback and adds them up, while the requesting side counts them apart.
TEST_F(RtpRtcpImplTest, KeyFrameRequestsReachTheStreamObserver) {
  Make(false, 10);
  receiver_->module->RequestKeyFrame();
  receiver_->module->SendFullIntraRequest();
  Run(50);
  EXPECT_EQ(sender_->stream_events.key_frame_requests,
            (std::vector<uint32_t>{kSenderSsrc, kSenderSsrc}));
  // Not the transport's business.
  EXPECT_TRUE(sender_->transport_events.key_frame_requests.empty());
  EXPECT_EQ(sender_->module->GetStats().key_frame_requests_received, 2u);
  EXPECT_EQ(receiver_->module->GetStats().plis_sent, 1u);
  EXPECT_EQ(receiver_->module->GetStats().firs_sent, 1u);
}

TEST_F(RtpRtcpImplTest, RembAndTransportFeedbackReachTheTransportObserver) {
  Make(false, 10);
  receiver_->module->SetRemb(450000, {kSenderSsrc});
  rtcp::TransportFeedback feedback;
  feedback.SetMediaSsrc(kSenderSsrc);
  feedback.SetBase(10, 1000000);
  ASSERT_TRUE(feedback.AddReceivedPacket(10, 1000000));
  // Packet 11 is skipped on purpose: numbers 10 to 12 take three statuses, of which two are
  // received.
  ASSERT_TRUE(feedback.AddReceivedPacket(12, 1010000));
  ASSERT_TRUE(receiver_->module->SendTransportFeedback(feedback));
  Run(50);
  // How many REMBs arrive is left open; the test looks at the first one.
  ASSERT_FALSE(sender_->transport_events.rembs.empty());
  EXPECT_EQ(sender_->transport_events.rembs[0], 450000u);
  ASSERT_EQ(sender_->transport_events.feedbacks.size(), 1u);
  EXPECT_EQ(sender_->transport_events.feedbacks[0].GetBaseSequence(), 10);
  EXPECT_EQ(sender_->transport_events.feedbacks[0].GetPacketStatusCount(), 3u);
  EXPECT_EQ(sender_->transport_events.feedbacks[0].GetReceivedPackets().size(), 2u);
  EXPECT_TRUE(sender_->stream_events.feedbacks.empty());
}

TEST_F(RtpRtcpImplTest, MalformedRtcpIsCountedAndDropped) {
  Make(false, 10);
  // An RTCP length field counts 32-bit words after the first, so 0x0A promises 44 bytes where 8
  // are given. In the last entry the length of 4 does match its 20 bytes, and what is wrong is the
  // count of 65535 statuses with no bytes left to hold them.
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {0x80},
      {0x80, 201, 0x00},
      // RR claiming 10 words with 1 present.
      {0x81, 201, 0x00, 0x0A, 1, 2, 3, 4},
      // Version 1.
      {0x41, 201, 0x00, 0x01, 1, 2, 3, 4},
      // Transport feedback with a status count past its end.
      {0x8F, 205, 0x00, 0x04, 1, 2, 3, 4, 0x11, 0x11, 0x22, 0x22, 0x00, 0x01, 0xFF, 0xFF,
       0, 0, 0, 0},
  };
  for (const auto& packet : bad)
    sender_->module->IncomingRtcpPacket(packet.data(), packet.size());
  ModuleRtpRtcpImpl::Stats stats = sender_->module->GetStats();
  // Six inputs go in and five must be counted, so the test does not insist that each of them, the
  // empty one for instance, is counted as malformed.
  EXPECT_GE(stats.rtcp_malformed_packets, 5u);
  EXPECT_TRUE(sender_->transport_events.feedbacks.empty());
  EXPECT_TRUE(sender_->stream_events.nacks.empty());
  // Still works afterwards.
  receiver_->module->RequestKeyFrame();
  Run(50);
  EXPECT_EQ(sender_->stream_events.key_frame_requests.size(), 1u);
}

TEST_F(RtpRtcpImplTest, RegularReportsFollowTheInterval) {
  Make(false, 10);
  Run(5000);
  // 500 ms interval randomised to 0.5..1.5 of it: about 10 in 5 s.
  EXPECT_GE(receiver_->rtcp_sent, 5u);
  EXPECT_LE(receiver_->rtcp_sent, 21u);
}

// The Call's path: a real pacer on its own queue and the packet router,
// which numbers packets transport-wide; the module registers itself and
// reports each numbered packet.
class CountingTransport : public Transport,
                          public SendPacketObserver,
                          public RtcpReceiverObserver {
 public:
  bool SendRtp(const uint8_t*, size_t, const PacketOptions& options) override {
    // `SendRtp` runs on the pacer's queue while the test thread polls `ids()`, so both vectors are
    // used under the lock.
    MutexLock lock(&lock_);
    ids_.push_back(options.packet_id);
    return true;
  }
  bool SendRtcp(const uint8_t*, size_t) override { return true; }
  void OnSendPacket(uint16_t seq, size_t size, int64_t) override {
    MutexLock lock(&lock_);
    observed_.push_back(seq);
    // The reported size covers more than the payload, so it has to exceed 300.
    EXPECT_GT(size, kPayloadSize);
  }
  // Returns a copy, so the caller can compare it while the queue goes on appending.
  std::vector<int64_t> ids() const {
    MutexLock lock(&lock_);
    return ids_;
  }
  std::vector<uint16_t> observed() const {
    MutexLock lock(&lock_);
    return observed_;
  }

 private:
  mutable Mutex lock_;
  std::vector<int64_t> ids_;
  std::vector<uint16_t> observed_;
};

// The sent packets go to the observer given, or else to the transport's
// feedback observer when it takes them.
class RtpRtcpImplPacedTest : public ::testing::TestWithParam<bool> {};

TEST_P(RtpRtcpImplPacedTest, PacedPacketsAreNumberedAndReported) {
  rtc::ScopedFakeClock clock;
  std::unique_ptr<TaskQueueFactory> factory = CreateDefaultTaskQueueFactory();
  PacketRouter router(/*start_transport_seq=*/100);
  CountingTransport transport;
  // Declared after the router and the factory it uses, so it is destroyed before them.
  TaskQueuePacedSender pacer(&router, factory.get());
  pacer.SetPacingRates(2000000, 0);
  {
    // The inner scope destroys the module while the transport, pacer and router it points to still
    // exist.
    ModuleRtpRtcpImpl::Configuration config;
    config.local_media_ssrc = kSenderSsrc;
    config.outgoing_transport = &transport;
    config.paced_sender = &pacer;
    config.packet_router = &router;
    // `CountingTransport` implements both interfaces, so in the second case the same object can be
    // found through the feedback observer, and the expected results are identical.
    if (GetParam())
      config.send_packet_observer = &transport;
    else
      config.transport_feedback_observer = &transport;
    config.extensions = {RtpExtension(kUriTransportSequenceNumber, 5)};
    ModuleRtpRtcpImpl module(config);
    module.SetSendingStatus(true);
    for (int i = 0; i < 5; ++i) {
      auto packet = module.RtpSender()->AllocatePacket();
      packet->SetPayloadType(kPayloadType);
      packet->AllocatePayload(kPayloadSize);
      std::vector<std::unique_ptr<RtpPacketToSend>> packets;
      packets.push_back(std::move(packet));
      ASSERT_TRUE(module.SendToNetwork(std::move(packets)));
    }
    // The pacer works on its own queue, so the test moves the fake clock until all five packets
    // have come out, for at most 2000 ms.
    ASSERT_TRUE(rtc::WaitWithFakeClock(clock, [&] { return transport.ids().size() == 5; }, 2000));
  }
  EXPECT_EQ(transport.ids(), (std::vector<int64_t>{100, 101, 102, 103, 104}));
  EXPECT_EQ(transport.observed(), (std::vector<uint16_t>{100, 101, 102, 103, 104}));
  EXPECT_EQ(router.dropped_packets(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Observers, RtpRtcpImplPacedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Explicit" : "FromFeedbackObserver");
                         });

TEST(RtpRtcpImplThreadTest, ProcessRunsOnTheGivenThread) {
  rtc::ScopedFakeClock clock;
  std::unique_ptr<rtc::Thread> thread = rtc::Thread::Create();
  thread->Start();
  CountingTransport transport;
  // The counter is atomic because the module's thread increments it while the test thread reads
  // it.
  class RtcpCounter : public Transport {
   public:
    bool SendRtp(const uint8_t*, size_t, const PacketOptions&) override { return true; }
    bool SendRtcp(const uint8_t*, size_t) override {
      count++;
      return true;
    }
    std::atomic<int> count{0};
  } rtcp;
  // The module is created on the thread it will run on, and destroyed there below, so its
  // construction, periodic work and destruction do not overlap.
  auto module = thread->Invoke<std::unique_ptr<ModuleRtpRtcpImpl>>(RTC_FROM_HERE, [&] {
    ModuleRtpRtcpImpl::Configuration config;
    config.local_media_ssrc = kReceiverSsrc;
    config.remote_ssrc = kSenderSsrc;
    config.outgoing_transport = &rtcp;
    config.rtcp_report_interval_ms = 200;
    config.process_thread = thread.get();
    return std::make_unique<ModuleRtpRtcpImpl>(config);
  });
  // At a 200 ms interval randomised to 100..300 ms, three reports take at most about 900 ms, well
  // inside the limit.
  EXPECT_TRUE(rtc::WaitWithFakeClock(clock, [&] { return rtcp.count >= 3; }, 3000));
  thread->Invoke<void>(RTC_FROM_HERE, [&] { module.reset(); });
  // Read after the module is gone, so anything it sent while closing is already included. The next
  // 2 s would hold several more intervals, and a periodic task left behind would raise the count.
  int after = rtcp.count;
  clock.AdvanceTime(2000);
  EXPECT_EQ(rtcp.count, after);
  thread->Stop();
}

}  // namespace
}  // namespace webrtc
