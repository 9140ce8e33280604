#include "modules/rtp_rtcp/source/rtp_sender.h"

#include <map>
#include <set>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"
#include "modules/rtp_rtcp/source/rtcp_packet/nack.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_sender_egress.h"
#include "modules/rtp_rtcp/source/rtx_packet.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/time_utils.h"
#include "test/network/simulated_packet_pipe.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 1111;
constexpr uint32_t kRtxSsrc = 2222;
constexpr uint8_t kPayloadType = 96;
constexpr uint8_t kRtxPayloadType = 97;
constexpr uint16_t kFirstSeq = 65500;  // runs across the wrap
constexpr uint32_t kTimestampOffset = 0x10000000;

// Stands in for the pacer: keeps what was queued and, when told, passes it
// straight on to the egress.
class ImmediatePacer : public RtpPacketSender {
 public:
  void EnqueuePackets(std::vector<std::unique_ptr<RtpPacketToSend>> packets) override {
    for (auto& packet : packets) {
      queued.push_back(std::make_unique<RtpPacketToSend>(*packet));
      if (egress != nullptr)
        egress->SendPacket(std::move(packet), PacedPacketInfo());
    }
  }
  RtpSenderEgress* egress = nullptr;
  std::vector<std::unique_ptr<RtpPacketToSend>> queued;
};

class CollectingTransport : public RtpEgressTransport {
 public:
  bool SendRtp(const uint8_t* data, size_t size, const RtpEgressPacketInfo&) override {
    if (pipe != nullptr)
      pipe->Send(data, size);
    else
      packets.emplace_back(data, data + size);
    return true;
  }
  SimulatedPacketPipe* pipe = nullptr;
  std::vector<std::vector<uint8_t>> packets;
};

// Makes one FEC packet after every protected media packet, sharing the
// media SSRC (as ULPFEC in RED does) or on its own.
class OneToOneFecGenerator : public VideoFecGenerator {
 public:
  explicit OneToOneFecGenerator(std::optional<uint32_t> ssrc) : ssrc_(ssrc) {}
  FecType GetFecType() const override { return FecType::kUlpFec; }
  std::optional<uint32_t> FecSsrc() override { return ssrc_; }
  size_t MaxPacketOverhead() const override { return 0; }
  uint32_t CurrentFecRate() const override { return 0; }
  void SetProtectionParameters(const FecProtectionParams&, const FecProtectionParams&) override {}
  void AddPacketAndGenerateFec(const RtpPacketToSend& packet) override {
    auto fec = std::make_unique<RtpPacketToSend>(nullptr);
    fec->SetPayloadType(100);
    fec->SetTimestamp(packet.Timestamp());
    if (ssrc_) {
      fec->SetSsrc(*ssrc_);
      fec->SetSequenceNumber(next_seq_++);
    }
    fec->AllocatePayload(10);
    pending_.push_back(std::move(fec));
    ++protected_packets;
  }
  std::vector<std::unique_ptr<RtpPacketToSend>> GetFecPackets() override {
    return std::move(pending_);
  }
  std::optional<RtpState> GetRtpState() override { return std::nullopt; }
  void SetFecEnabled(int, int) override {}
  int protected_packets = 0;

 private:
  std::optional<uint32_t> ssrc_;
  uint16_t next_seq_ = 1;
  std::vector<std::unique_ptr<RtpPacketToSend>> pending_;
};

class RtpSenderTest : public ::testing::Test {
 protected:
  RtpSenderTest() { history_.SetStorePackets(RtpPacketHistory::StorageMode::kStoreAndCull, 1000); }

  RTPSender::Config MakeConfig(bool audio = false, bool rtx = true) {
    RTPSender::Config config;
    config.audio = audio;
    config.ssrc = kSsrc;
    if (rtx) {
      config.rtx_ssrc = kRtxSsrc;
      config.rtx_payload_types[kPayloadType] = kRtxPayloadType;
    }
    config.initial_sequence_number = kFirstSeq;
    config.initial_rtx_sequence_number = 100;
    config.timestamp_offset = kTimestampOffset;
    config.paced_sender = &pacer_;
    config.packet_history = &history_;
    return config;
  }

  void MakeSender(const RTPSender::Config& config) {
    sender_ = std::make_unique<RTPSender>(config);
    RtpSenderEgress::Config egress_config;
    egress_config.audio = config.audio;
    egress_config.ssrc = config.ssrc;
    egress_config.rtx_ssrc = config.rtx_ssrc;
    egress_config.transport = &transport_;
    egress_config.packet_history = &history_;
    egress_ = std::make_unique<RtpSenderEgress>(egress_config);
    pacer_.egress = egress_.get();
  }

  // One media packet whose payload bytes follow from its index.
  std::unique_ptr<RtpPacketToSend> MediaPacket(uint32_t index, bool retransmittable = true) {
    auto packet = sender_->AllocatePacket();
    packet->SetPayloadType(kPayloadType);
    packet->SetTimestamp(sender_->RtpTimestamp(index * 3000));
    packet->SetMarker(true);
    packet->set_capture_time_ms(rtc::TimeMillis());
    packet->set_allow_retransmission(retransmittable);
    uint8_t* payload = packet->AllocatePayload(200);
    for (size_t i = 0; i < 200; ++i)
      payload[i] = static_cast<uint8_t>(index + i);
    return packet;
  }

  void Send(std::unique_ptr<RtpPacketToSend> packet) {
    std::vector<std::unique_ptr<RtpPacketToSend>> packets;
    packets.push_back(std::move(packet));
    ASSERT_TRUE(sender_->SendToPacer(std::move(packets)));
  }

  rtc::ScopedFakeClock clock_;
  RtpPacketHistory history_;
  ImmediatePacer pacer_;
  CollectingTransport transport_;
  std::unique_ptr<RTPSender> sender_;
  std::unique_ptr<RtpSenderEgress> egress_;
};

TEST_F(RtpSenderTest, StampsSequenceNumbersTimestampsAndExtensions) {
  RTPSender::Config config = MakeConfig();
  config.mid = "audio0";
  config.rid = "hi";
  MakeSender(config);
  ASSERT_TRUE(sender_->RegisterRtpHeaderExtension(kRtpExtensionAbsoluteSendTime, 1));
  ASSERT_TRUE(sender_->RegisterRtpHeaderExtension(kRtpExtensionTransportSequenceNumber, 2));
  ASSERT_TRUE(sender_->RegisterRtpHeaderExtension(kRtpExtensionMid, 3));
  ASSERT_TRUE(sender_->RegisterRtpHeaderExtension(kRtpExtensionRtpStreamId, 4));
  EXPECT_FALSE(sender_->RegisterRtpHeaderExtension(kRtpExtensionVideoRotation, 3));

  for (uint32_t i = 0; i < 50; ++i) {
    Send(MediaPacket(i));
    clock_.AdvanceTime(1);
  }
  ASSERT_EQ(transport_.packets.size(), 50u);
  RtpHeaderExtensionMap map;
  map.Register<AbsoluteSendTime>(1);
  map.Register<TransportSequenceNumber>(2);
  map.Register<RtpMid>(3);
  map.Register<RtpStreamId>(4);
  for (uint32_t i = 0; i < 50; ++i) {
    RtpPacketReceived packet(&map);
    ASSERT_TRUE(packet.Parse(transport_.packets[i]));
    EXPECT_EQ(packet.SequenceNumber(), static_cast<uint16_t>(kFirstSeq + i));
    EXPECT_EQ(packet.Timestamp(), kTimestampOffset + i * 3000);
    EXPECT_EQ(packet.Ssrc(), kSsrc);
    EXPECT_EQ(packet.GetExtension<RtpMid>(), "audio0");
    EXPECT_EQ(packet.GetExtension<RtpStreamId>(), "hi");
    EXPECT_EQ(packet.GetExtension<AbsoluteSendTime>(),
              AbsoluteSendTime::MsTo24Bits(rtc::FakeClock::kStartMs + i));
    EXPECT_TRUE(packet.HasExtension<TransportSequenceNumber>());
  }
  EXPECT_EQ(sender_->SequenceNumber(), static_cast<uint16_t>(kFirstSeq + 50));
  EXPECT_EQ(history_.stored_packets(), 50u);
}

TEST_F(RtpSenderTest, ResendAnswers) {
  MakeSender(MakeConfig(/*audio=*/false, /*rtx=*/false));
  Send(MediaPacket(0));
  const uint16_t seq = kFirstSeq;
  history_.SetRtt(50);

  // Sent less than an RTT ago, or unknown: ignored.
  EXPECT_EQ(sender_->ReSendPacket(seq), 0);
  EXPECT_EQ(sender_->ReSendPacket(seq + 1), 0);
  clock_.AdvanceTime(151);

  // A filter refusing leaves the packet available.
  int filter_calls = 0;
  sender_->SetRetransmissionFilter([&](const RtpPacketToSend& original,
                                       const RtpPacketHistory::PacketState& state,
                                       int times_requested) {
    EXPECT_EQ(original.SequenceNumber(), seq);
    EXPECT_EQ(state.rtp_sequence_number, seq);
    EXPECT_EQ(state.times_retransmitted, 0u);
    EXPECT_EQ(times_requested, ++filter_calls);
    // Served from the second request on.
    return times_requested > 1;
  });
  EXPECT_EQ(sender_->ReSendPacket(seq), 0);
  const int32_t size = sender_->ReSendPacket(seq);
  EXPECT_EQ(size, static_cast<int32_t>(transport_.packets[0].size()));
  ASSERT_EQ(transport_.packets.size(), 2u);
  // Without RTX, the same bytes again on the media SSRC.
  EXPECT_EQ(transport_.packets[1], transport_.packets[0]);
  EXPECT_EQ(history_.GetPacketState(seq), std::nullopt);  // just resent
  clock_.AdvanceTime(50);
  EXPECT_EQ(history_.GetPacketState(seq)->times_retransmitted, 1u);
}

TEST_F(RtpSenderTest, ResendWaitsForTheHistoryToHandThePacketOut) {
  MakeSender(MakeConfig(/*audio=*/false, /*rtx=*/false));
  Send(MediaPacket(0));
  history_.SetRtt(60);
  // Past the RTT, but captured too recently on a short path.
  clock_.AdvanceTime(100);
  EXPECT_EQ(sender_->ReSendPacket(kFirstSeq), -1);
  EXPECT_FALSE(history_.GetPacketState(kFirstSeq)->pending_transmission);
  clock_.AdvanceTime(51);
  EXPECT_GT(sender_->ReSendPacket(kFirstSeq), 0);
}

TEST_F(RtpSenderTest, ResendFailures) {
  // No pacer.
  RTPSender::Config config = MakeConfig();
  config.paced_sender = nullptr;
  RTPSender no_pacer(config);
  RtpHeaderExtensionMap map;
  auto stored = std::make_unique<RtpPacketToSend>(&map);
  stored->SetSsrc(kSsrc);
  stored->SetSequenceNumber(9);
  stored->SetPayloadType(kPayloadType);
  stored->AllocatePayload(500);
  stored->set_allow_retransmission(true);
  history_.PutRtpPacket(std::move(stored), rtc::TimeMillis());
  EXPECT_EQ(no_pacer.ReSendPacket(9), -1);
  EXPECT_FALSE(no_pacer.SendToPacer({}));

  // Over the retransmission rate: refused, and the packet is not left
  // pending, so it goes once the rate allows.
  RateLimiter limiter(1000, 8000);  // 1000 bytes a second
  config = MakeConfig();
  config.retransmission_rate_limiter = &limiter;
  MakeSender(config);
  ASSERT_TRUE(limiter.TryUseRate(600));
  EXPECT_EQ(sender_->ReSendPacket(9), -1);
  EXPECT_FALSE(history_.GetPacketState(9)->pending_transmission);
  clock_.AdvanceTime(1000);
  EXPECT_GT(sender_->ReSendPacket(9), 0);
  // The RTX sequence number was not used up by the refusal.
  RtpPacketReceived rtx;
  ASSERT_TRUE(rtx.Parse(transport_.packets.back()));
  EXPECT_EQ(rtx.SequenceNumber(), 100);
}

// A NACK listing a packet whose resend still waits in the pacer (asked for
// again before it went) goes on to the packets after it; only the rate limit
// stops the rest.
TEST_F(RtpSenderTest, NackGoesOnPastAPacketStillQueued) {
  struct Case {
    const char* name;
    int64_t limit_bytes_per_second;  // 0: no limiter
    size_t resends_queued;           // by the second NACK
  };
  const Case cases[] = {{"held back", 0, 2}, {"rate limit", 400, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RateLimiter limiter(1000, c.limit_bytes_per_second * 8);
    RTPSender::Config config = MakeConfig();
    if (c.limit_bytes_per_second > 0)
      config.retransmission_rate_limiter = &limiter;
    history_.Clear();
    pacer_.queued.clear();
    MakeSender(config);
    for (uint32_t i = 0; i < 3; ++i)
      Send(MediaPacket(i));
    clock_.AdvanceTime(151);
    // From now on the pacer holds what it gets: the first resend stays queued.
    pacer_.egress = nullptr;
    sender_->OnReceivedNack({kFirstSeq}, /*avg_rtt_ms=*/0);
    ASSERT_EQ(4u, pacer_.queued.size());
    sender_->OnReceivedNack({kFirstSeq, static_cast<uint16_t>(kFirstSeq + 1),
                             static_cast<uint16_t>(kFirstSeq + 2)},
                            /*avg_rtt_ms=*/0);
    EXPECT_EQ(4u + c.resends_queued, pacer_.queued.size());
  }
}

TEST_F(RtpSenderTest, RtxCarriesTheOriginalAndARepairedRid) {
  RTPSender::Config config = MakeConfig();
  config.rid = "lo";
  MakeSender(config);
  ASSERT_TRUE(sender_->RegisterRtpHeaderExtension(kRtpExtensionRtpStreamId, 5));
  ASSERT_TRUE(sender_->RegisterRtpHeaderExtension(kRtpExtensionRepairedRtpStreamId, 6));
  Send(MediaPacket(3));
  clock_.AdvanceTime(151);
  EXPECT_GT(sender_->ReSendPacket(kFirstSeq), 0);
  ASSERT_EQ(transport_.packets.size(), 2u);

  RtpHeaderExtensionMap map;
  map.Register<RtpStreamId>(5);
  map.Register<RepairedRtpStreamId>(6);
  RtpPacketReceived original(&map), rtx(&map), restored(&map);
  ASSERT_TRUE(original.Parse(transport_.packets[0]));
  ASSERT_TRUE(rtx.Parse(transport_.packets[1]));
  EXPECT_EQ(rtx.Ssrc(), kRtxSsrc);
  EXPECT_EQ(rtx.PayloadType(), kRtxPayloadType);
  EXPECT_EQ(rtx.SequenceNumber(), 100);
  EXPECT_FALSE(rtx.HasExtension<RtpStreamId>());
  EXPECT_EQ(rtx.GetExtension<RepairedRtpStreamId>(), "lo");
  ASSERT_TRUE(UnwrapRtxPacket(rtx, {{kRtxPayloadType, kPayloadType}}, kSsrc, &restored));
  EXPECT_EQ(restored.SequenceNumber(), kFirstSeq);
  EXPECT_EQ(std::vector<uint8_t>(restored.payload(), restored.payload() + restored.payload_size()),
            std::vector<uint8_t>(original.payload(), original.payload() + original.payload_size()));
}

TEST_F(RtpSenderTest, AudioResendsOnItsOwnSsrcWithTheFlag) {
  MakeSender(MakeConfig(/*audio=*/true, /*rtx=*/false));
  ASSERT_TRUE(sender_->RegisterRtpHeaderExtension(kRtpExtensionAudioRetransmit, 7));
  Send(MediaPacket(1));
  clock_.AdvanceTime(151);
  EXPECT_GT(sender_->ReSendPacket(kFirstSeq), 0);
  ASSERT_EQ(transport_.packets.size(), 2u);
  RtpHeaderExtensionMap map;
  map.Register<AudioRetransmitExtension>(7);
  RtpPacketReceived first(&map), again(&map);
  ASSERT_TRUE(first.Parse(transport_.packets[0]));
  ASSERT_TRUE(again.Parse(transport_.packets[1]));
  EXPECT_EQ(first.GetExtension<AudioRetransmitExtension>(), false);
  EXPECT_EQ(again.GetExtension<AudioRetransmitExtension>(), true);
  EXPECT_EQ(again.Ssrc(), kSsrc);
  EXPECT_EQ(again.SequenceNumber(), kFirstSeq);
  // What the pacer got, and so what the history holds, keeps 0.
  ASSERT_EQ(pacer_.queued.size(), 2u);
  EXPECT_EQ(pacer_.queued[1]->GetExtension<AudioRetransmitExtension>(), false);
  EXPECT_EQ(pacer_.queued[1]->packet_type(), RtpPacketMediaType::kRetransmission);
}

TEST_F(RtpSenderTest, FecSlotProtectsMarkedPackets) {
  struct Case {
    std::optional<uint32_t> fec_ssrc;
  };
  for (const Case& c : {Case{std::nullopt}, Case{3333u}}) {
    SCOPED_TRACE(c.fec_ssrc.value_or(0));
    pacer_.queued.clear();
    MakeSender(MakeConfig());
    pacer_.egress = nullptr;
    OneToOneFecGenerator fec(c.fec_ssrc);
    sender_->SetFecGenerator(&fec);
    EXPECT_EQ(sender_->fec_generator(), &fec);
    auto protected_packet = MediaPacket(0);
    protected_packet->set_fec_protect_packet(true);
    Send(std::move(protected_packet));
    Send(MediaPacket(1));  // not marked: no FEC
    EXPECT_EQ(fec.protected_packets, 1);
    ASSERT_EQ(pacer_.queued.size(), 3u);
    EXPECT_EQ(pacer_.queued[0]->SequenceNumber(), kFirstSeq);
    EXPECT_EQ(pacer_.queued[1]->packet_type(), RtpPacketMediaType::kForwardErrorCorrection);
    if (c.fec_ssrc) {
      EXPECT_EQ(pacer_.queued[1]->Ssrc(), *c.fec_ssrc);
      EXPECT_EQ(pacer_.queued[1]->SequenceNumber(), 1);
      EXPECT_EQ(pacer_.queued[2]->SequenceNumber(), static_cast<uint16_t>(kFirstSeq + 1));
    } else {
      EXPECT_EQ(pacer_.queued[1]->Ssrc(), kSsrc);
      EXPECT_EQ(pacer_.queued[1]->SequenceNumber(), static_cast<uint16_t>(kFirstSeq + 1));
      EXPECT_EQ(pacer_.queued[2]->SequenceNumber(), static_cast<uint16_t>(kFirstSeq + 2));
    }
    sender_->SetFecGenerator(nullptr);
  }
}

TEST_F(RtpSenderTest, Padding) {
  struct Case {
    bool rtx;
    bool audio;
    bool media_sent;
    size_t target;
    uint32_t expected_ssrc;  // 0: no padding
  };
  const Case cases[] = {
      {true, false, false, 1000, kRtxSsrc},
      {true, false, true, 100, kRtxSsrc},
      {false, false, false, 1000, 0},  // nothing to anchor it on the media SSRC
      {false, false, true, 600, kSsrc},
      {true, true, true, 500, 0},  // audio is not padded
      {true, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rtx << c.audio << c.media_sent << c.target);
    MakeSender(MakeConfig(c.audio, c.rtx));
    pacer_.egress = nullptr;
    if (c.media_sent)
      Send(MediaPacket(0));
    auto padding = sender_->GeneratePadding(c.target, c.media_sent);
    if (c.expected_ssrc == 0) {
      EXPECT_TRUE(padding.empty());
      continue;
    }
    ASSERT_FALSE(padding.empty());
    size_t total = 0;
    for (const auto& p : padding) {
      EXPECT_EQ(p->Ssrc(), c.expected_ssrc);
      EXPECT_EQ(p->payload_size(), 0u);
      EXPECT_GT(p->padding_size(), 0u);
      EXPECT_LE(p->padding_size(), RTPSender::kMaxPaddingLength);
      EXPECT_EQ(p->packet_type(), RtpPacketMediaType::kPadding);
      total += p->size();
    }
    EXPECT_GE(total, c.target);
    EXPECT_LT(total, c.target + RTPSender::kMaxPaddingLength + kRtpHeaderSize + 40);
    // Each padding packet parses as valid RTP.
    RtpPacketReceived parsed;
    EXPECT_TRUE(parsed.Parse(padding[0]->data(), padding[0]->size()));
  }
}

TEST_F(RtpSenderTest, FilterSeesTheFrameMarkingOfTheStoredPacket) {
  MakeSender(MakeConfig());
  ASSERT_TRUE(sender_->RegisterRtpHeaderExtension(kRtpExtensionFrameMarking, 8));
  // A rule of the kind temporal layers need: the base layer at once, the
  // upper layer only once asked for twice.
  sender_->SetRetransmissionFilter(
      [](const RtpPacketToSend& original, const RtpPacketHistory::PacketState&, int requested) {
        FrameMarking marking;
        if (!original.GetFrameMarking(&marking))
          return false;
        return marking.temporal_id == 0 || requested >= 2;
      });
  for (uint8_t tid : {0, 1}) {
    auto packet = MediaPacket(tid);
    FrameMarking marking;
    marking.start_of_frame = marking.end_of_frame = true;
    marking.temporal_id = tid;
    marking.layer_id = 0;
    ASSERT_TRUE(packet->SetExtension<FrameMarkingExtension>(marking));
    Send(std::move(packet));
  }
  Send(MediaPacket(2));  // no frame marking at all
  clock_.AdvanceTime(151);
  EXPECT_GT(sender_->ReSendPacket(kFirstSeq), 0);
  EXPECT_EQ(sender_->ReSendPacket(kFirstSeq + 1), 0);
  EXPECT_GT(sender_->ReSendPacket(kFirstSeq + 1), 0);
  EXPECT_EQ(sender_->ReSendPacket(static_cast<uint16_t>(kFirstSeq + 2)), 0);
}

TEST_F(RtpSenderTest, ConcurrentResendsAndPaddingNeverShareAnRtxSequenceNumber) {
  MakeSender(MakeConfig());
  pacer_.egress = nullptr;
  constexpr int kPackets = 200;
  for (int i = 0; i < kPackets; ++i) {
    // Straight into the history, as the egress would after sending.
    auto packet = MediaPacket(static_cast<uint32_t>(i));
    sender_->AssignSequenceNumber(packet.get());
    history_.PutRtpPacket(std::move(packet), rtc::TimeMillis());
  }
  clock_.AdvanceTime(151);
  std::vector<std::unique_ptr<RtpPacketToSend>> padding;
  std::thread padder([&] {
    for (int i = 0; i < kPackets; ++i) {
      for (auto& p : sender_->GeneratePadding(100, true))
        padding.push_back(std::move(p));
    }
  });
  for (int i = 0; i < kPackets; ++i)
    EXPECT_GT(sender_->ReSendPacket(static_cast<uint16_t>(kFirstSeq + i)), 0);
  padder.join();
  std::set<uint16_t> rtx_numbers;
  size_t rtx_packets = 0;
  for (const auto& p : pacer_.queued) {
    ASSERT_EQ(p->Ssrc(), kRtxSsrc);
    rtx_numbers.insert(p->SequenceNumber());
    ++rtx_packets;
  }
  for (const auto& p : padding) {
    ASSERT_EQ(p->Ssrc(), kRtxSsrc);
    rtx_numbers.insert(p->SequenceNumber());
    ++rtx_packets;
  }
  EXPECT_EQ(rtx_numbers.size(), rtx_packets);
  EXPECT_EQ(rtx_packets, 2u * kPackets);
}

// The receiving end of the recovery test: notes what arrives, unwraps RTX,
// and asks for every gap in NACKs, again after a while when the resend does
// not come either.
class NackingReceiver {
 public:
  static constexpr int64_t kResendAfterMs = 100;

  void OnPacket(const std::vector<uint8_t>& bytes) {
    RtpPacketReceived packet;
    ASSERT_TRUE(packet.Parse(bytes));
    if (packet.Ssrc() == kRtxSsrc) {
      RtpPacketReceived media;
      ASSERT_TRUE(UnwrapRtxPacket(packet, {{kRtxPayloadType, kPayloadType}}, kSsrc, &media));
      ++recovered;
      Receive(media);
      return;
    }
    ASSERT_EQ(packet.Ssrc(), kSsrc);
    Receive(packet);
  }

  // The sequence numbers to ask for now, as an RTCP NACK; empty if none.
  std::vector<uint8_t> MaybeNack(int64_t now_ms) {
    std::vector<uint16_t> ids;
    for (auto& [seq, last_ms] : missing_) {
      if (last_ms < 0 || now_ms - last_ms >= kResendAfterMs) {
        ids.push_back(seq);
        last_ms = now_ms;
      }
    }
    std::vector<uint8_t> out;
    if (ids.empty())
      return out;
    rtcp::Nack nack;
    nack.SetSenderSsrc(4444);
    nack.SetMediaSsrc(kSsrc);
    nack.SetPacketIds(ids);
    nack.Serialize(&out);
    ++nacks_sent;
    return out;
  }

  std::map<uint16_t, std::vector<uint8_t>> payloads;  // by sequence number
  int recovered = 0;
  int nacks_sent = 0;
  size_t missing() const { return missing_.size(); }

 private:
  void Receive(const RtpPacketReceived& packet) {
    const uint16_t seq = packet.SequenceNumber();
    if (payloads.count(seq) == 0)
      payloads[seq] = std::vector<uint8_t>(packet.payload(), packet.payload() + packet.payload_size());
    missing_.erase(seq);
    if (!highest_) {
      highest_ = seq;
      return;
    }
    const uint16_t ahead = static_cast<uint16_t>(seq - *highest_);
    if (ahead == 0 || ahead >= 0x8000)
      return;
    for (uint16_t s = static_cast<uint16_t>(*highest_ + 1); s != seq; ++s)
      missing_.emplace(s, -1);
    highest_ = seq;
  }

  std::optional<uint16_t> highest_;
  std::map<uint16_t, int64_t> missing_;  // sequence number -> last NACK time
};

TEST_F(RtpSenderTest, RecoversEveryLossOfTheLinkThroughRtx) {
  MakeSender(MakeConfig());
  NackingReceiver receiver;
  BuiltInNetworkBehaviorConfig forward_config;
  forward_config.loss_percent = 10;
  forward_config.queue_delay_ms = 30;
  forward_config.delay_standard_deviation_ms = 5;
  forward_config.link_capacity_kbps = 2000;
  SimulatedPacketPipe forward(forward_config, 1234, [&](std::vector<uint8_t> bytes, int64_t) {
    receiver.OnPacket(bytes);
  });
  BuiltInNetworkBehaviorConfig back_config;
  back_config.loss_percent = 5;
  back_config.queue_delay_ms = 30;
  int nacks_received = 0;
  SimulatedPacketPipe back(back_config, 5678, [&](std::vector<uint8_t> bytes, int64_t) {
    rtcp::CommonHeader header;
    ASSERT_TRUE(header.Parse(bytes.data(), bytes.size()));
    rtcp::Nack nack;
    ASSERT_TRUE(nack.Parse(header));
    ++nacks_received;
    sender_->OnReceivedNack(nack.packet_ids(), /*avg_rtt_ms=*/60);
  });
  transport_.pipe = &forward;

  constexpr uint32_t kPackets = 400;
  // Bounded: sending takes 2 s; everything is back well within 10 s more.
  uint32_t sent = 0;
  for (int ms = 0; ms < 12000; ++ms) {
    if (ms % 5 == 0 && sent < kPackets)
      Send(MediaPacket(sent++));
    if (ms % 10 == 0) {
      std::vector<uint8_t> nack = receiver.MaybeNack(rtc::TimeMillis());
      if (!nack.empty())
        back.Send(std::move(nack));
    }
    clock_.AdvanceTime(1);
    forward.Process();
    back.Process();
    if (sent == kPackets && receiver.payloads.size() == kPackets && receiver.missing() == 0)
      break;
  }

  EXPECT_GT(forward.stats().lost, 20u);
  EXPECT_GT(nacks_received, 0);
  ASSERT_EQ(receiver.payloads.size(), kPackets);
  EXPECT_EQ(receiver.missing(), 0u);
  EXPECT_GT(receiver.recovered, 0);
  // Every payload, recovered or not, is the one sent.
  for (uint32_t i = 0; i < kPackets; ++i) {
    const uint16_t seq = static_cast<uint16_t>(kFirstSeq + i);
    ASSERT_EQ(receiver.payloads.count(seq), 1u) << i;
    const std::vector<uint8_t>& payload = receiver.payloads[seq];
    ASSERT_EQ(payload.size(), 200u);
    for (size_t b = 0; b < payload.size(); ++b)
      ASSERT_EQ(payload[b], static_cast<uint8_t>(i + b));
  }
  EXPECT_GT(egress_->GetCounters(RtpPacketMediaType::kRetransmission).packets, 0u);
}

}  // namespace
}  // namespace webrtc
