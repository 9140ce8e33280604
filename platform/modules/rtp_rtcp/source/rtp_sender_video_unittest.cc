#include "modules/rtp_rtcp/source/rtp_sender_video.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_sender_egress.h"
#include "modules/rtp_rtcp/source/video_content_type_extension.h"
#include "modules/rtp_rtcp/source/video_orientation.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_vp8.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 4321;
constexpr int kPayloadType = 96;
constexpr size_t kMaxPacketSize = 300;
constexpr int kFrameMarkingId = 5;
constexpr int kOrientationId = 6;
constexpr int kPlayoutDelayId = 7;
constexpr int kContentTypeId = 8;

// Sends every queued packet on at once, as the pacer would.
class ImmediatePacer : public RtpPacketSender {
 public:
  void EnqueuePackets(std::vector<std::unique_ptr<RtpPacketToSend>> packets) override {
    for (auto& packet : packets) egress->SendPacket(std::move(packet), PacedPacketInfo());
  }
  RtpSenderEgress* egress = nullptr;
};

class CollectingTransport : public RtpEgressTransport {
 public:
  bool SendRtp(const uint8_t* data, size_t size, const RtpEgressPacketInfo&) override {
    packets.emplace_back(data, data + size);
    return true;
  }
  std::vector<std::vector<uint8_t>> packets;
};

void AppendNalu(std::vector<uint8_t>* out, uint8_t header, size_t size) {
  const uint8_t start[] = {0, 0, 0, 1};
  out->insert(out->end(), start, start + 4);
  out->push_back(header);
  for (size_t i = 0; i < size; ++i) out->push_back(static_cast<uint8_t>(0x10 + i % 200));
}

class RtpSenderVideoTest : public ::testing::Test {
 protected:
  RtpSenderVideoTest() {
    history_.SetStorePackets(RtpPacketHistory::StorageMode::kStoreAndCull, 500);
    RTPSender::Config config;
    config.ssrc = kSsrc;
    config.initial_sequence_number = 65530;  // across the wrap
    config.timestamp_offset = 1000;
    config.max_packet_size = kMaxPacketSize;
    config.paced_sender = &pacer_;
    config.packet_history = &history_;
    sender_ = std::make_unique<RTPSender>(config);
    sender_->RegisterRtpHeaderExtension(kRtpExtensionFrameMarking, kFrameMarkingId);
    sender_->RegisterRtpHeaderExtension(kRtpExtensionVideoRotation, kOrientationId);
    sender_->RegisterRtpHeaderExtension(kRtpExtensionPlayoutDelay, kPlayoutDelayId);
    sender_->RegisterRtpHeaderExtension(kRtpExtensionVideoContentType, kContentTypeId);
    RtpSenderEgress::Config egress_config;
    egress_config.ssrc = kSsrc;
    egress_config.transport = &transport_;
    egress_config.packet_history = &history_;
    egress_ = std::make_unique<RtpSenderEgress>(egress_config);
    pacer_.egress = egress_.get();
    map_.Register<FrameMarkingExtension>(kFrameMarkingId);
    map_.Register<VideoOrientation>(kOrientationId);
    map_.Register<PlayoutDelayLimits>(kPlayoutDelayId);
    map_.Register<VideoContentTypeExtension>(kContentTypeId);
  }

  void MakeVideoSender(int temporal_layers) {
    RTPSenderVideo::Config config;
    config.rtp_sender = sender_.get();
    config.temporal_layers = temporal_layers;
    video_ = std::make_unique<RTPSenderVideo>(config);
  }

  std::vector<RtpPacketReceived> Received() const {
    std::vector<RtpPacketReceived> out;
    for (const auto& bytes : transport_.packets) {
      RtpPacketReceived packet(&map_);
      EXPECT_TRUE(packet.Parse(bytes));
      out.push_back(packet);
    }
    return out;
  }

  rtc::ScopedFakeClock clock_;
  RtpPacketHistory history_;
  ImmediatePacer pacer_;
  CollectingTransport transport_;
  std::unique_ptr<RTPSender> sender_;
  std::unique_ptr<RtpSenderEgress> egress_;
  std::unique_ptr<RTPSenderVideo> video_;
  RtpHeaderExtensionMap map_;
};

// The payloads of one frame, depacketised again, give back the frame.
std::vector<uint8_t> Reassemble(const std::vector<RtpPacketReceived>& packets,
                                VideoRtpDepacketizer* depacketizer) {
  std::vector<uint8_t> out;
  for (const RtpPacketReceived& packet : packets) {
    auto parsed = depacketizer->Parse(packet.payload(), packet.payload_size());
    EXPECT_TRUE(parsed.has_value());
    if (parsed)
      out.insert(out.end(), parsed->video_payload.begin(), parsed->video_payload.end());
  }
  return out;
}

struct PacketizeCase {
  const char* name;
  VideoCodecType codec;
  H264PacketizationMode mode;
  std::vector<size_t> nalu_sizes;  // H.264 only
  size_t vp8_size;
  bool expect_sent;
};

class RtpSenderVideoPacketizeTest : public RtpSenderVideoTest,
                                    public ::testing::WithParamInterface<PacketizeCase> {};

TEST_P(RtpSenderVideoPacketizeTest, FrameComesBackWhole) {
  const PacketizeCase& c = GetParam();
  MakeVideoSender(3);
  std::vector<uint8_t> frame;
  if (c.codec == kVideoCodecH264) {
    AppendNalu(&frame, 0x67, c.nalu_sizes[0]);
    for (size_t i = 1; i < c.nalu_sizes.size(); ++i) AppendNalu(&frame, i == 1 ? 0x68 : 0x65, c.nalu_sizes[i]);
  } else {
    frame = {0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a, 0x40, 0x01, 0xb4, 0x00};
    for (size_t i = 0; i < c.vp8_size; ++i) frame.push_back(static_cast<uint8_t>(i * 7));
  }
  RTPVideoHeader header;
  header.frame_type = VideoFrameType::kVideoFrameKey;
  header.codec = c.codec;
  header.rotation = kVideoRotation_90;
  header.h264_packetization_mode = c.mode;
  header.vp8.pictureId = 5;
  header.playout_delay = PlayoutDelay{0, 100};
  FrameMarking marking;
  marking.temporal_id = 0;
  marking.layer_id = 0;
  marking.tl0_pic_idx = 3;
  header.frame_marking = marking;

  const bool sent =
      video_->SendVideo(kPayloadType, c.codec, 90000, 10, frame.data(), frame.size(), header);
  ASSERT_EQ(sent, c.expect_sent);
  if (!c.expect_sent) {
    EXPECT_TRUE(transport_.packets.empty());
    return;
  }
  std::vector<RtpPacketReceived> packets = Received();
  ASSERT_FALSE(packets.empty());
  for (size_t i = 0; i < packets.size(); ++i) {
    const RtpPacketReceived& p = packets[i];
    const bool first = i == 0;
    const bool last = i + 1 == packets.size();
    EXPECT_LE(p.size(), kMaxPacketSize);
    EXPECT_EQ(p.Ssrc(), kSsrc);
    EXPECT_EQ(p.PayloadType(), kPayloadType);
    EXPECT_EQ(p.Timestamp(), 91000u);
    EXPECT_EQ(p.SequenceNumber(), static_cast<uint16_t>(65530 + i));
    EXPECT_EQ(p.Marker(), last) << i;
    FrameMarking got;
    ASSERT_TRUE(p.GetFrameMarking(&got)) << i;
    EXPECT_EQ(got.start_of_frame, first);
    EXPECT_EQ(got.end_of_frame, last);
    EXPECT_TRUE(got.independent_frame);
    EXPECT_EQ(got.tl0_pic_idx, 3);
    EXPECT_EQ(p.HasExtension<PlayoutDelayLimits>(), first);
    EXPECT_EQ(p.HasExtension<VideoOrientation>(), last);
    EXPECT_EQ(p.HasExtension<VideoContentTypeExtension>(), last);
  }
  EXPECT_EQ(packets.back().GetExtension<VideoOrientation>(), kVideoRotation_90);

  std::unique_ptr<VideoRtpDepacketizer> depacketizer;
  if (c.codec == kVideoCodecH264)
    depacketizer = std::make_unique<VideoRtpDepacketizerH264>();
  else
    depacketizer = std::make_unique<VideoRtpDepacketizerVp8>();
  std::vector<uint8_t> back = Reassemble(packets, depacketizer.get());
  if (c.codec == kVideoCodecH264) {
    // Start codes come back in the four-byte form.
    EXPECT_EQ(back, frame);
  } else {
    EXPECT_EQ(back, frame);
  }
  EXPECT_EQ(video_->frames_sent(), 1u);
  EXPECT_EQ(video_->packets_sent(), packets.size());
}

const PacketizeCase kPacketizeCases[] = {
    {"H264Mode1Fragmented", kVideoCodecH264, H264PacketizationMode::NonInterleaved,
     {12, 4, 1500}, 0, true},
    {"H264Mode1Aggregated", kVideoCodecH264, H264PacketizationMode::NonInterleaved,
     {12, 4, 60}, 0, true},
    {"H264Mode0SmallUnits", kVideoCodecH264, H264PacketizationMode::SingleNalUnit,
     {12, 4, 200}, 0, true},
    {"H264Mode0UnitTooBig", kVideoCodecH264, H264PacketizationMode::SingleNalUnit,
     {12, 4, 1500}, 0, false},
    {"Vp8Small", kVideoCodecVP8, H264PacketizationMode::NonInterleaved, {}, 50, true},
    {"Vp8Large", kVideoCodecVP8, H264PacketizationMode::NonInterleaved, {}, 2000, true},
};

INSTANTIATE_TEST_SUITE_P(Table, RtpSenderVideoPacketizeTest, ::testing::ValuesIn(kPacketizeCases),
                         [](const ::testing::TestParamInfo<PacketizeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(RtpSenderVideoTest, RefusesWhatCannotBeSent) {
  MakeVideoSender(3);
  const uint8_t bytes[] = {1, 2, 3};
  RTPVideoHeader header;
  EXPECT_FALSE(video_->SendVideo(kPayloadType, kVideoCodecVP8, 0, 0, nullptr, 0, header));
  EXPECT_FALSE(video_->SendVideo(kPayloadType, kVideoCodecGeneric, 0, 0, bytes, 3, header));
  EXPECT_FALSE(video_->SendVideo(200, kVideoCodecVP8, 0, 0, bytes, 3, header));
  EXPECT_TRUE(transport_.packets.empty());
}

TEST_F(RtpSenderVideoTest, OrientationOnKeyFramesAndChanges) {
  MakeVideoSender(3);
  std::vector<uint8_t> frame(40, 0x55);
  RTPVideoHeader header;
  header.frame_type = VideoFrameType::kVideoFrameKey;
  ASSERT_TRUE(video_->SendVideo(kPayloadType, kVideoCodecVP8, 0, 0, frame.data(), 40, header));
  header.frame_type = VideoFrameType::kVideoFrameDelta;
  ASSERT_TRUE(video_->SendVideo(kPayloadType, kVideoCodecVP8, 3000, 0, frame.data(), 40, header));
  header.rotation = kVideoRotation_180;
  ASSERT_TRUE(video_->SendVideo(kPayloadType, kVideoCodecVP8, 6000, 0, frame.data(), 40, header));
  std::vector<RtpPacketReceived> packets = Received();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_TRUE(packets[0].HasExtension<VideoOrientation>());
  EXPECT_FALSE(packets[1].HasExtension<VideoOrientation>());
  EXPECT_EQ(packets[2].GetExtension<VideoOrientation>(), kVideoRotation_180);
}

TEST_F(RtpSenderVideoTest, FirstFrameObserverFiresOnce) {
  MakeVideoSender(3);
  int calls = 0;
  video_->SetFirstFrameObserver([&] { ++calls; });
  std::vector<uint8_t> frame(40, 0x55);
  RTPVideoHeader header;
  for (int i = 0; i < 3; ++i)
    video_->SendVideo(kPayloadType, kVideoCodecVP8, i * 3000, 0, frame.data(), 40, header);
  EXPECT_EQ(calls, 1);
}

struct RuleCase {
  int layers;
  bool marked;
  uint8_t tid;
  int required;
};

TEST(RtpSenderVideoRuleTest, RequiredEarlierRequestsTable) {
  const RuleCase kCases[] = {
      {3, true, 0, 0},  {3, true, 1, 3},  {3, true, 2, 5},  {3, true, 3, -1}, {3, true, 7, -1},
      {4, true, 0, 0},  {4, true, 1, 0},  {4, true, 2, 3},  {4, true, 3, 5},  {4, true, 4, -1},
      {3, false, 0, 4}, {4, false, 0, 4}, {3, true, 255, -1},
  };
  for (const RuleCase& c : kCases) {
    EXPECT_EQ(RTPSenderVideo::RequiredEarlierRequests(c.marked, c.tid, c.layers), c.required)
        << c.layers << " layers, tid " << int{c.tid} << " marked " << c.marked;
  }
}

// A NACK is served by temporal layer: at once for the base layer, only
// after repeated requests for the upper ones, never for the top layer.
TEST_F(RtpSenderVideoTest, NacksServedByTemporalLayer) {
  MakeVideoSender(3);
  std::vector<uint8_t> frame(40, 0x55);
  for (uint8_t tid : {0, 1, 3}) {
    RTPVideoHeader header;
    FrameMarking marking;
    marking.temporal_id = tid;
    marking.layer_id = 0;
    header.frame_marking = marking;
    ASSERT_TRUE(
        video_->SendVideo(kPayloadType, kVideoCodecVP8, tid * 3000, 0, frame.data(), 40, header));
  }
  clock_.AdvanceTime(200);
  const uint16_t base = 65530, upper = 65531, top = 65532;
  EXPECT_GT(sender_->ReSendPacket(base), 0);
  // Layer 1: served after three earlier requests, i.e. at the fourth.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sender_->ReSendPacket(upper), 0) << i;
  EXPECT_GT(sender_->ReSendPacket(upper), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sender_->ReSendPacket(top), 0);
}

// Frame marking negotiated, but this packet has none: its layer is unknown.
TEST_F(RtpSenderVideoTest, UnmarkedPacketsNeedFourEarlierRequests) {
  MakeVideoSender(3);
  std::vector<uint8_t> frame(40, 0x55);
  RTPVideoHeader header;
  ASSERT_TRUE(video_->SendVideo(kPayloadType, kVideoCodecVP8, 0, 0, frame.data(), 40, header));
  clock_.AdvanceTime(200);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sender_->ReSendPacket(65530), 0) << i;
  EXPECT_GT(sender_->ReSendPacket(65530), 0);
}

// A stream without frame marking has no layers: a single NACK is served.
TEST_F(RtpSenderVideoTest, WithoutFrameMarkingEveryPacketIsServed) {
  sender_->DeregisterRtpHeaderExtension(kRtpExtensionFrameMarking);
  MakeVideoSender(3);
  std::vector<uint8_t> frame(40, 0x55);
  RTPVideoHeader header;
  FrameMarking marking;
  marking.temporal_id = 2;  // not written: the extension is not negotiated
  header.frame_marking = marking;
  ASSERT_TRUE(video_->SendVideo(kPayloadType, kVideoCodecVP8, 0, 0, frame.data(), 40, header));
  clock_.AdvanceTime(200);
  EXPECT_GT(sender_->ReSendPacket(65530), 0);
}

}  // namespace
}  // namespace webrtc
