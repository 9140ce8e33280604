#include "modules/video_coding/receive/packet_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_vp8.h"

namespace webrtc {
namespace {

// Payload kinds, turned into real RTP payloads and run through the real
// depacketisers.
enum Kind {
  kSps,         // single NAL unit SPS
  kPps,         // single NAL unit PPS
  kSpsPps,      // STAP-A with SPS and PPS
  kIdr,         // single NAL unit IDR slice
  kSlice,       // single NAL unit non-IDR slice
  kFuIdrStart,  // FU-A of an IDR slice
  kFuIdrMid,
  kFuIdrEnd,
  kPadding,   // no media
  kVp8Key,    // first packet of a VP8 key frame
  kVp8Delta,  // first packet of a VP8 delta frame
  kVp8Cont,   // a later packet of a VP8 frame
};

std::vector<uint8_t> PayloadFor(Kind kind) {
  switch (kind) {
    case kSps:
      return {0x67, 0x42, 0x00, 0x1f};
    case kPps:
      return {0x68, 0xce, 0x3c, 0x80};
    case kSpsPps:
      return {0x78, 0x00, 0x04, 0x67, 0x42, 0x00, 0x1f, 0x00, 0x04, 0x68, 0xce, 0x3c, 0x80};
    case kIdr:
      return {0x65, 0x88, 0x84, 0x00};
    case kSlice:
      return {0x41, 0x9a, 0x02, 0x03};
    case kFuIdrStart:
      return {0x7c, 0x85, 0x88, 0x84};
    case kFuIdrMid:
      return {0x7c, 0x05, 0x11, 0x12};
    case kFuIdrEnd:
      return {0x7c, 0x45, 0x21, 0x22};
    case kPadding:
      return {};
    // X=1, S=1, PID 0; I with a 15-bit picture id; then the VP8 bytes.
    case kVp8Key:
      return {0x90, 0x80, 0x80, 0x01, 0x00, 0x00, 0x00, 0x9d, 0x01, 0x2a, 0x40, 0x01, 0xb4, 0x00};
    case kVp8Delta:
      return {0x90, 0x80, 0x80, 0x02, 0x01, 0x00, 0x00};
    case kVp8Cont:
      return {0x80, 0x80, 0x80, 0x02, 0x33, 0x44};
  }
  return {};
}

struct In {
  uint16_t seq;
  uint32_t ts;
  bool marker;
  Kind kind;
};

struct Out {
  uint16_t first;
  uint16_t last;
  bool key;
  bool operator==(const Out& o) const { return first == o.first && last == o.last && key == o.key; }
};

std::ostream& operator<<(std::ostream& os, const Out& o) {
  return os << "[" << o.first << "-" << o.last << (o.key ? " key]" : " delta]");
}

struct Case {
  const char* name;
  bool strict_keyframes;  // WebRTC-SpsPpsIdrIsH264Keyframe
  std::vector<In> packets;
  std::vector<Out> frames;
  bool keyframe_needed;
};

std::unique_ptr<PacketBuffer::Packet> MakePacket(const In& in) {
  std::vector<uint8_t> payload = PayloadFor(in.kind);
  std::optional<VideoRtpDepacketizer::ParsedRtpPayload> parsed;
  if (in.kind >= kVp8Key) {
    parsed = VideoRtpDepacketizerVp8().Parse(payload.data(), payload.size());
  } else {
    parsed = VideoRtpDepacketizerH264().Parse(payload.data(), payload.size());
  }
  EXPECT_TRUE(parsed) << "test payload " << in.kind << " does not parse";
  if (!parsed) return nullptr;
  auto packet = std::make_unique<PacketBuffer::Packet>();
  packet->seq_num = in.seq;
  packet->timestamp = in.ts;
  packet->marker_bit = in.marker;
  packet->video_header = parsed->video_header;
  packet->payload = std::move(parsed->video_payload);
  return packet;
}

const Case kCases[] = {
    {"H264KeyThenDelta",
     true,
     {{1, 1000, false, kSpsPps}, {2, 1000, true, kIdr}, {3, 4000, true, kSlice}},
     {{1, 2, true}, {3, 3, false}},
     false},
    {"H264Reordered",
     true,
     {{2, 1000, true, kIdr}, {3, 4000, true, kSlice}, {1, 1000, false, kSpsPps}},
     {{3, 3, false}, {1, 2, true}},
     false},
    {"H264LossThenRetransmission",
     true,
     {{1, 1000, false, kSpsPps},
      {2, 1000, true, kIdr},
      {4, 7000, true, kSlice},
      {3, 4000, true, kSlice}},
     {{1, 2, true}, {3, 3, false}, {4, 4, false}},
     false},
    {"H264LossNeverFilled",
     true,
     {{1, 1000, false, kSpsPps}, {2, 1000, true, kIdr}, {4, 7000, true, kSlice}},
     {{1, 2, true}},
     false},
    {"H264Duplicates",
     true,
     {{1, 1000, false, kSpsPps},
      {2, 1000, true, kIdr},
      {2, 1000, true, kIdr},
      {1, 1000, false, kSpsPps},
      {3, 4000, true, kSlice},
      {3, 4000, true, kSlice}},
     {{1, 2, true}, {3, 3, false}},
     false},
    {"H264FuAAcrossWrap",
     true,
     {{65534, 90, false, kSpsPps},
      {65535, 90, false, kFuIdrStart},
      {0, 90, false, kFuIdrMid},
      {1, 90, true, kFuIdrEnd},
      {2, 3090, true, kSlice}},
     {{65534, 1, true}, {2, 2, false}},
     false},
    {"H264FuAMiddleLost",
     true,
     {{1, 90, false, kSpsPps}, {2, 90, false, kFuIdrStart}, {4, 90, true, kFuIdrEnd}},
     {},
     false},
    {"H264SeparateSpsPpsPackets",
     true,
     {{10, 90, false, kSps}, {11, 90, false, kPps}, {12, 90, true, kIdr}},
     {{10, 12, true}},
     false},
    {"H264IdrWithoutSpsPpsStrict",
     true,
     {{1, 1000, false, kSpsPps}, {2, 1000, true, kIdr}, {3, 4000, true, kIdr}},
     {{1, 2, true}},
     true},
    {"H264IdrWithoutSpsPpsLenient",
     false,
     {{1, 1000, false, kSpsPps}, {2, 1000, true, kIdr}, {3, 4000, true, kIdr}},
     {{1, 2, true}, {3, 3, true}},
     false},
    {"H264StreamStartsMidGop",
     true,
     {{10, 100, true, kSlice},
      {11, 200, false, kSpsPps},
      {12, 200, true, kIdr},
      {13, 300, true, kSlice}},
     {{11, 12, true}, {13, 13, false}},
     false},
    {"H264PaddingClosesGap",
     true,
     {{1, 1000, false, kSpsPps},
      {2, 1000, true, kIdr},
      {3, 0, false, kPadding},
      {4, 4000, true, kSlice}},
     {{1, 2, true}, {4, 4, false}},
     false},
    {"H264PaddingArrivesLast",
     true,
     {{1, 1000, false, kSpsPps},
      {2, 1000, true, kIdr},
      {4, 4000, true, kSlice},
      {3, 0, false, kPadding}},
     {{1, 2, true}, {4, 4, false}},
     false},
    {"Vp8InOrder",
     true,
     {{100, 90, false, kVp8Key}, {101, 90, true, kVp8Cont}, {102, 3090, true, kVp8Delta}},
     {{100, 101, true}, {102, 102, false}},
     false},
    {"Vp8Reordered",
     true,
     {{101, 90, true, kVp8Cont}, {102, 3090, true, kVp8Delta}, {100, 90, false, kVp8Key}},
     {{102, 102, false}, {100, 101, true}},
     false},
    {"Vp8FirstPacketLost",
     true,
     {{101, 90, true, kVp8Cont}, {102, 3090, true, kVp8Delta}},
     {{102, 102, false}},
     false},
    {"Vp8Wrap",
     true,
     {{65535, 90, false, kVp8Key}, {0, 90, false, kVp8Cont}, {1, 90, true, kVp8Cont}},
     {{65535, 1, true}},
     false},
};

class PacketBufferTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(PacketBufferTableTest, ProducesFrames) {
  const Case& c = GetParam();
  PacketBuffer buffer(16, 64, c.strict_keyframes);
  std::vector<Out> frames;
  bool keyframe_needed = false;
  for (const In& in : c.packets) {
    PacketBuffer::InsertResult result;
    if (in.kind == kPadding) {
      result = buffer.InsertPadding(in.seq);
    } else {
      result = buffer.InsertPacket(MakePacket(in));
    }
    EXPECT_FALSE(result.buffer_cleared);
    keyframe_needed |= result.keyframe_needed;
    for (const auto& frame : result.frames) {
      frames.push_back({frame->first_seq_num, frame->last_seq_num, frame->is_keyframe()});
    }
  }
  EXPECT_EQ(frames, c.frames);
  EXPECT_EQ(keyframe_needed, c.keyframe_needed);
}

INSTANTIATE_TEST_SUITE_P(Table, PacketBufferTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(PacketBufferTest, FramePayloadIsAnnexBInPacketOrder) {
  PacketBuffer buffer(16, 64, true);
  buffer.InsertPacket(MakePacket({5, 90, false, kFuIdrStart}));
  buffer.InsertPacket(MakePacket({4, 90, false, kSpsPps}));
  auto result = buffer.InsertPacket(MakePacket({6, 90, true, kFuIdrEnd}));
  ASSERT_EQ(result.frames.size(), 1u);
  const std::vector<uint8_t> expected = {0, 0, 0,    1,    0x67, 0x42, 0x00, 0x1f, 0,
                                         0, 0, 1,    0x68, 0xce, 0x3c, 0x80, 0,    0,
                                         0, 1, 0x65, 0x88, 0x84, 0x21, 0x22};
  EXPECT_EQ(result.frames[0]->payload, expected);
  EXPECT_EQ(result.frames[0]->codec, kVideoCodecH264);
}

TEST(PacketBufferTest, CarriesVp8SizeNackCountAndArrival) {
  PacketBuffer buffer(16, 64, true);
  auto first = MakePacket({7, 90, false, kVp8Key});
  first->receive_time_ms = 1000;
  auto second = MakePacket({8, 90, true, kVp8Cont});
  second->receive_time_ms = 1030;
  second->times_nacked = 2;
  buffer.InsertPacket(std::move(first));
  auto result = buffer.InsertPacket(std::move(second));
  ASSERT_EQ(result.frames.size(), 1u);
  const RtpFrameObject& frame = *result.frames[0];
  EXPECT_EQ(frame.width, 320);
  EXPECT_EQ(frame.height, 180);
  EXPECT_EQ(frame.vp8.pictureId, 1);
  EXPECT_EQ(frame.times_nacked, 2);
  EXPECT_EQ(frame.first_packet_received_ms, 1000);
  EXPECT_EQ(frame.last_packet_received_ms, 1030);
}

TEST(PacketBufferTest, GrowsBeforeClearing) {
  PacketBuffer buffer(4, 16, true);
  // Sixteen pending packets of one unfinished frame fit once grown.
  for (uint16_t seq = 0; seq < 16; ++seq) {
    auto result =
        buffer.InsertPacket(MakePacket({static_cast<uint16_t>(100 + seq), 90, false, kVp8Cont}));
    EXPECT_FALSE(result.buffer_cleared) << seq;
  }
  EXPECT_EQ(buffer.size(), 16u);
  EXPECT_EQ(buffer.pending_packets(), 16u);
  // The seventeenth collides at full size: everything goes.
  auto result = buffer.InsertPacket(MakePacket({116, 90, false, kVp8Cont}));
  EXPECT_TRUE(result.buffer_cleared);
  EXPECT_EQ(buffer.pending_packets(), 1u);
}

TEST(PacketBufferTest, OldStragglerInFullBufferIsDropped) {
  PacketBuffer buffer(4, 4, true);
  for (uint16_t seq = 100; seq < 104; ++seq)
    buffer.InsertPacket(MakePacket({seq, 90, false, kVp8Cont}));
  // 96 takes 100's place but is older: it goes, the newer packets stay.
  auto result = buffer.InsertPacket(MakePacket({96, 90, false, kVp8Cont}));
  EXPECT_FALSE(result.buffer_cleared);
  EXPECT_EQ(buffer.pending_packets(), 4u);
}

TEST(PacketBufferTest, FinishedFramesMakeRoomWithoutGrowing) {
  PacketBuffer buffer(8, 8, true);
  for (uint16_t i = 0; i < 100; ++i) {
    const uint16_t seq = static_cast<uint16_t>(65500 + i);
    auto result =
        buffer.InsertPacket(MakePacket({seq, 90u * i, true, i == 0 ? kVp8Key : kVp8Delta}));
    EXPECT_FALSE(result.buffer_cleared) << seq;
    EXPECT_EQ(result.frames.size(), 1u) << seq;
  }
  EXPECT_EQ(buffer.size(), 8u);
}

TEST(PacketBufferTest, ClearToDropsOldAndLatePackets) {
  PacketBuffer buffer(16, 64, true);
  buffer.InsertPacket(MakePacket({1, 1000, false, kSpsPps}));
  buffer.InsertPacket(MakePacket({3, 4000, false, kSlice}));
  buffer.ClearTo(2);
  EXPECT_EQ(buffer.pending_packets(), 1u);
  // A late packet from before the cut is ignored.
  auto late = buffer.InsertPacket(MakePacket({2, 1000, true, kIdr}));
  EXPECT_TRUE(late.frames.empty());
  EXPECT_EQ(buffer.pending_packets(), 1u);
  // The frame right after the cut starts there.
  auto result = buffer.InsertPacket(MakePacket({4, 4000, true, kSlice}));
  ASSERT_EQ(result.frames.size(), 1u);
  EXPECT_EQ(result.frames[0]->first_seq_num, 3);
}

TEST(PacketBufferTest, NullPacketIsIgnored) {
  PacketBuffer buffer(16, 64, true);
  auto result = buffer.InsertPacket(nullptr);
  EXPECT_TRUE(result.frames.empty());
  EXPECT_FALSE(result.buffer_cleared);
}

// Arbitrary packets in arbitrary order never break the buffer: every frame
// handed out is made of packets that were given, in sequence.
TEST(PacketBufferTest, SurvivesRandomPackets) {
  PacketBuffer buffer(16, 128, true);
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  const Kind kinds[] = {kSps,      kPps,      kSpsPps,  kIdr,    kSlice,    kFuIdrStart,
                        kFuIdrMid, kFuIdrEnd, kPadding, kVp8Key, kVp8Delta, kVp8Cont};
  size_t frames = 0;
  for (int i = 0; i < 20000; ++i) {
    In in{static_cast<uint16_t>(next() % 300 + (i / 100) * 50), next() % 8 * 3000u, next() % 3 == 0,
          kinds[next() % 12]};
    PacketBuffer::InsertResult result =
        in.kind == kPadding ? buffer.InsertPadding(in.seq) : buffer.InsertPacket(MakePacket(in));
    for (const auto& frame : result.frames) {
      ++frames;
      EXPECT_LE(static_cast<uint16_t>(frame->last_seq_num - frame->first_seq_num), buffer.size());
    }
    if (i % 1000 == 999) buffer.ClearTo(static_cast<uint16_t>(in.seq - 200));
  }
  EXPECT_GT(frames, 0u);
  EXPECT_LE(buffer.size(), 128u);
}

}  // namespace
}  // namespace webrtc
