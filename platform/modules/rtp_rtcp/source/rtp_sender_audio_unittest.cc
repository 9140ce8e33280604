/*
 * Runs RTPSenderAudio together with a real RTPSender, packet history and egress, and checks the
 * packets that come out as bytes at the transport. The test pacer forwards at once, so a packet
 * has reached the transport by the time the sending call returns. Tests then parse it back by its
 * position in sending order. Time comes from a fake clock that the tests advance themselves.
 */
#include "modules/rtp_rtcp/source/rtp_sender_audio.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/audio_level.h"
#include "modules/rtp_rtcp/source/audio_retransmit_extension.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_sender_egress.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 1111;
constexpr int kOpusPt = 111;
constexpr int kCnPt = 13;
constexpr int kAudioLevelId = 1;
constexpr int kRetransmitId = 9;

class ImmediatePacer : public RtpPacketSender {
 public:
  void EnqueuePackets(std::vector<std::unique_ptr<RtpPacketToSend>> packets) override {
    for (auto& packet : packets) {
      if (packet->packet_type() == RtpPacketMediaType::kRetransmission)
        history->MarkPacketAsSent(*packet->retransmitted_sequence_number());
      egress->SendPacket(std::move(packet), PacedPacketInfo());
    }
  }
  // Both pointers are filled in by the fixture after construction, because the RTPSender needs the
  // pacer's address before the egress exists. They must be set before the first packet is queued.
  RtpSenderEgress* egress = nullptr;
  RtpPacketHistory* history = nullptr;
};

class CollectingTransport : public RtpEgressTransport {
 public:
  bool SendRtp(const uint8_t* data, size_t size, const RtpEgressPacketInfo&) override {
    // The bytes are copied because they belong to the packet, which the egress gives up after the
    // send.
    packets.emplace_back(data, data + size);
    return true;
  }
  std::vector<std::vector<uint8_t>> packets;
};

class RtpSenderAudioTest : public ::testing::Test {
 protected:
  RtpSenderAudioTest() {
    history_.SetStorePackets(RtpPacketHistory::StorageMode::kStoreAndCull, 100);
    RTPSender::Config config;
    config.audio = true;
    config.ssrc = kSsrc;
    // A fixed first sequence number and a zero timestamp offset replace the random defaults, so
    // the packets are the same in each run.
    config.initial_sequence_number = 100;
    config.timestamp_offset = 0;
    config.paced_sender = &pacer_;
    config.packet_history = &history_;
    sender_ = std::make_unique<RTPSender>(config);
    sender_->RegisterRtpHeaderExtension(kRtpExtensionAudioLevel, kAudioLevelId);
    sender_->RegisterRtpHeaderExtension(kRtpExtensionAudioRetransmit, kRetransmitId);
    RtpSenderEgress::Config egress_config;
    egress_config.audio = true;
    egress_config.ssrc = kSsrc;
    egress_config.clock_rate_hz = 48000;
    egress_config.transport = &transport_;
    // This has to be the history the RTPSender uses: the egress stores sent packets in it and
    // ReSendPacket looks them up there. With two histories no NACK would find its packet.
    egress_config.packet_history = &history_;
    egress_ = std::make_unique<RtpSenderEgress>(egress_config);
    pacer_.egress = egress_.get();
    pacer_.history = &history_;
    audio_ = std::make_unique<RTPSenderAudio>(sender_.get());
    audio_->RegisterComfortNoisePayloadType(kCnPt);
    // The parsing map needs the same ids as the sender's registrations above, or the extensions
    // would not be recognised in the parsed packets.
    map_.Register<AudioLevel>(kAudioLevelId);
    map_.Register<AudioRetransmitExtension>(kRetransmitId);
  }

  RtpPacketReceived Packet(size_t i) const {
    RtpPacketReceived packet(&map_);
    EXPECT_LT(i, transport_.packets.size());
    // EXPECT_LT records a failure but does not stop the function, so the index is checked again
    // before it is used.
    if (i < transport_.packets.size()) {
      EXPECT_TRUE(packet.Parse(transport_.packets[i]));
    }
    return packet;
  }

  bool Send(AudioFrameType type, int pt, uint32_t ts, size_t size = 40) {
    std::vector<uint8_t> payload(size, 0x5a);
    return audio_->SendAudio(type, pt, ts, payload.data(), payload.size(), rtc::TimeMillis());
  }

  rtc::ScopedFakeClock clock_;
  RtpPacketHistory history_;
  ImmediatePacer pacer_;
  CollectingTransport transport_;
  std::unique_ptr<RTPSender> sender_;
  std::unique_ptr<RtpSenderEgress> egress_;
  // Declared after sender_ and so destroyed before it, which matters because the RTPSenderAudio
  // destructor still calls the RTPSender.
  std::unique_ptr<RTPSenderAudio> audio_;
  RtpHeaderExtensionMap map_;
};

// Marker bits over a run of packets: speech opens a talkspurt after the
// start, after a DTX pause (nothing sent) and after comfort noise.
TEST_F(RtpSenderAudioTest, MarkerOnFirstPacketOfEachTalkspurt) {
  struct Step {
    AudioFrameType type;
    int pt;
    bool sent;
    bool marker;
  };
  // The eighth step pairs the speech frame type with kCnPt: the payload type makes it comfort
  // noise, so it gets no marker and the ninth step opens a new talkspurt.
  const Step steps[] = {
      {AudioFrameType::kAudioFrameSpeech, kOpusPt, true, true},
      {AudioFrameType::kAudioFrameSpeech, kOpusPt, true, false},
      {AudioFrameType::kEmptyFrame, kOpusPt, false, false},
      {AudioFrameType::kAudioFrameSpeech, kOpusPt, true, true},
      {AudioFrameType::kAudioFrameCN, kOpusPt, true, false},
      {AudioFrameType::kAudioFrameCN, kOpusPt, true, false},
      {AudioFrameType::kAudioFrameSpeech, kOpusPt, true, true},
      {AudioFrameType::kAudioFrameSpeech, kCnPt, true, false},
      {AudioFrameType::kAudioFrameSpeech, kOpusPt, true, true},
  };
  uint32_t ts = 0;
  size_t sent = 0;
  for (const Step& step : steps) {
    ASSERT_TRUE(Send(step.type, step.pt, ts));
    // 960 ticks are 20 ms at 48000 Hz. Media time also moves on over the pause, where no packet is
    // sent.
    ts += 960;
    if (!step.sent) continue;
    RtpPacketReceived packet = Packet(sent++);
    EXPECT_EQ(packet.Marker(), step.marker) << "packet " << sent;
    EXPECT_EQ(packet.PayloadType(), step.pt);
  }
  EXPECT_EQ(transport_.packets.size(), sent);
  // The talkspurts open at steps 1, 4, 7 and 9.
  EXPECT_EQ(audio_->talkspurts(), 4u);
}

TEST_F(RtpSenderAudioTest, AudioLevelCarriesLevelAndVoiceActivity) {
  audio_->SetAudioLevel(30);
  ASSERT_TRUE(Send(AudioFrameType::kAudioFrameSpeech, kOpusPt, 0));
  audio_->SetAudioLevel(200);  // clamped to silence
  // The payload type is still Opus here, so it is the frame type that clears the voice activity
  // bit.
  ASSERT_TRUE(Send(AudioFrameType::kAudioFrameCN, kOpusPt, 960));
  AudioLevelValue level;
  ASSERT_TRUE(Packet(0).GetExtension<AudioLevel>(&level));
  EXPECT_TRUE(level.voice_activity);
  EXPECT_EQ(level.level, 30);
  ASSERT_TRUE(Packet(1).GetExtension<AudioLevel>(&level));
  EXPECT_FALSE(level.voice_activity);
  EXPECT_EQ(level.level, 127);
}

TEST_F(RtpSenderAudioTest, BadInputIsRefusedAndSendsNothing) {
  EXPECT_FALSE(Send(AudioFrameType::kAudioFrameSpeech, 128, 0));
  EXPECT_FALSE(Send(AudioFrameType::kAudioFrameSpeech, -1, 0));
  // 5000 bytes exceed the default max_packet_size of 1200 even before the header is added.
  EXPECT_FALSE(Send(AudioFrameType::kAudioFrameSpeech, kOpusPt, 0, 5000));
  // Calls SendAudio directly because Send() passes a real buffer and cannot produce a null payload
  // with a non-zero size.
  EXPECT_FALSE(audio_->SendAudio(AudioFrameType::kAudioFrameSpeech, kOpusPt, 0, nullptr, 10, 0));
  EXPECT_TRUE(transport_.packets.empty());
}

TEST_F(RtpSenderAudioTest, FirstPacketObserverFiresOnce) {
  int calls = 0;
  audio_->SetFirstPacketObserver([&] { ++calls; });
  // An empty frame counts as success but queues nothing, so the observer has to wait for the first
  // real packet.
  ASSERT_TRUE(Send(AudioFrameType::kEmptyFrame, kOpusPt, 0));
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(AudioFrameType::kAudioFrameSpeech, kOpusPt, 960 * i));
  EXPECT_EQ(calls, 1);
}

// A NACKed audio packet goes again once it has been asked for three times;
// the resend carries the retransmit flag and the stored copy keeps 0.
TEST_F(RtpSenderAudioTest, ResendAfterRepeatedRequestsWithRetransmitFlag) {
  ASSERT_TRUE(Send(AudioFrameType::kAudioFrameSpeech, kOpusPt, 0));
  const uint16_t seq = Packet(0).SequenceNumber();
  bool flag = true;
  ASSERT_TRUE(Packet(0).GetExtension<AudioRetransmitExtension>(&flag));
  EXPECT_FALSE(flag);
  clock_.AdvanceTime(200);
  // The first two requests have 0 and 1 earlier ones and are ignored with result 0. The third has
  // 2, passes the filter and returns the packet size.
  EXPECT_EQ(sender_->ReSendPacket(seq), 0);
  EXPECT_EQ(sender_->ReSendPacket(seq), 0);
  EXPECT_GT(sender_->ReSendPacket(seq), 0);
  ASSERT_EQ(transport_.packets.size(), 2u);
  RtpPacketReceived resent = Packet(1);
  EXPECT_EQ(resent.SequenceNumber(), seq);
  EXPECT_EQ(resent.Ssrc(), kSsrc);
  ASSERT_TRUE(resent.GetExtension<AudioRetransmitExtension>(&flag));
  EXPECT_TRUE(flag);
  // The next request is served again (after an RTT), the flag still set.
  clock_.AdvanceTime(200);
  // This fourth request has 3 earlier ones, so it passes the filter without a new round of
  // refusals.
  EXPECT_GT(sender_->ReSendPacket(seq), 0);
  ASSERT_EQ(transport_.packets.size(), 3u);
  ASSERT_TRUE(Packet(2).GetExtension<AudioRetransmitExtension>(&flag));
  EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace webrtc
