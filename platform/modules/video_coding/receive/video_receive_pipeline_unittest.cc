// The receive blocks working together on real packetised H.264: packets
// from the packetiser, lost, reordered or repeated on the way, repaired by
// NACK, come out of the frame buffer as the frames that went in.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_packetizer_h264.h"
#include "modules/rtp_rtcp/source/rtp_packetizer_vp8.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_vp8.h"
#include "modules/video_coding/receive/frame_buffer.h"
#include "modules/video_coding/receive/nack_module.h"
#include "modules/video_coding/receive/packet_buffer.h"
#include "modules/video_coding/receive/rtp_frame_reference_finder.h"
#include "modules/video_coding/receive/video_packet_parser.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

constexpr int kFrames = 30;
constexpr uint32_t kTicksPerFrame = 3000;

void AppendNalu(std::vector<uint8_t>* out, uint8_t header, size_t size, int seed) {
  const uint8_t start[] = {0, 0, 0, 1};
  out->insert(out->end(), start, start + 4);
  out->push_back(header);
  // Never zero, so no start code can appear inside.
  for (size_t i = 0; i < size; ++i)
    out->push_back(static_cast<uint8_t>(0x10 + (i * 7 + seed) % 200));
}

std::vector<uint8_t> AccessUnit(int index) {
  std::vector<uint8_t> au;
  if (index % 10 == 0) {
    AppendNalu(&au, 0x67, 12, index);
    AppendNalu(&au, 0x68, 4, index);
    AppendNalu(&au, 0x65, 700, index);
  } else {
    AppendNalu(&au, 0x41, 150 + 30 * (index % 4), index);
  }
  return au;
}

struct SentPacket {
  uint16_t seq;
  uint32_t timestamp;
  bool marker;
  std::vector<uint8_t> payload;
};

struct PathCase {
  const char* name;
  // Indices (in send order) lost on first sending.
  std::set<int> lost;
  bool swap_pairs;  // each pair of packets arrives the wrong way round
  bool duplicate;   // every packet arrives twice
  uint16_t first_seq;
};

class Receiver : public NackSender,
                 public KeyFrameRequestSender,
                 public RtpFrameReferenceFinder::OnCompleteFrameCallback {
 public:
  explicit Receiver(std::unique_ptr<VideoRtpDepacketizer> depacketizer)
      : depacketizer_(std::move(depacketizer)),
        nack_(this, this, int64_t{0}),
        packets_(64, 1024, true),
        finder_(this, false),
        frames_(&timing_, false) {
    timing_.SetPlayoutDelay(0, 0);
  }

  void Deliver(const SentPacket& sent, int times_nacked) {
    RtpPacketReceived rtp;
    rtp.SetPayloadType(96);
    rtp.SetSsrc(1234);
    rtp.SetSequenceNumber(sent.seq);
    rtp.SetTimestamp(sent.timestamp);
    rtp.SetMarker(sent.marker);
    std::memcpy(rtp.AllocatePayload(sent.payload.size()), sent.payload.data(), sent.payload.size());
    rtp.set_arrival_time_ms(rtc::TimeMillis());

    ParsedVideoPacket parsed = ParseVideoPacket(rtp, depacketizer_.get(), times_nacked);
    ASSERT_EQ(parsed.kind, ParsedVideoPacket::Kind::kMedia);
    const bool key = parsed.packet->video_header.frame_type == VideoFrameType::kVideoFrameKey;
    nack_.OnReceivedPacket(sent.seq, key);
    PacketBuffer::InsertResult result = packets_.InsertPacket(std::move(parsed.packet));
    keyframe_requests_ += result.buffer_cleared || result.keyframe_needed;
    for (auto& frame : result.frames) finder_.ManageFrame(std::move(frame));
  }

  std::vector<std::vector<uint8_t>> Decode() {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < 2 * kFrames; ++i) {
      FrameBuffer::NextFrameResult next = frames_.NextFrame(rtc::TimeMillis(), false);
      if (!next.frame) break;
      packets_.ClearTo(next.frame->last_seq_num);
      finder_.ClearTo(next.frame->last_seq_num);
      nack_.ClearUpTo(next.frame->last_seq_num);
      out.push_back(next.frame->payload);
    }
    return out;
  }

  std::deque<uint16_t> nacked;
  int keyframe_requests_ = 0;

 private:
  void SendNack(const std::vector<uint16_t>& seqs, bool) override {
    nacked.insert(nacked.end(), seqs.begin(), seqs.end());
  }
  void RequestKeyFrame() override { ++keyframe_requests_; }
  void OnCompleteFrame(std::unique_ptr<RtpFrameObject> frame) override {
    frames_.InsertFrame(std::move(frame), rtc::TimeMillis());
  }

  std::unique_ptr<VideoRtpDepacketizer> depacketizer_;
  NackModule nack_;
  PacketBuffer packets_;
  RtpFrameReferenceFinder finder_;
  VCMTiming timing_;
  FrameBuffer frames_;
};

class PipelineTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PipelineTest, FramesComeOutAsSent) {
  const PathCase& c = GetParam();
  rtc::ScopedFakeClock clock;

  std::vector<std::vector<uint8_t>> sent_frames;
  std::vector<SentPacket> sent;
  uint16_t seq = c.first_seq;
  for (int i = 0; i < kFrames; ++i) {
    sent_frames.push_back(AccessUnit(i));
    RtpPacketizer::PayloadSizeLimits limits;
    limits.max_payload_len = 120;
    RtpPacketizerH264 packetizer(sent_frames.back().data(), sent_frames.back().size(), limits,
                                 H264PacketizationMode::NonInterleaved);
    RtpPacketizer::Packet packet;
    while (packetizer.NextPacket(&packet))
      sent.push_back({seq++, 90000 + i * kTicksPerFrame, packet.marker, packet.payload});
  }
  ASSERT_GT(sent.size(), static_cast<size_t>(kFrames));

  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(sent.size()); ++i) order.push_back(i);
  if (c.swap_pairs) {
    for (size_t i = 0; i + 1 < order.size(); i += 2) std::swap(order[i], order[i + 1]);
  }

  std::map<uint16_t, const SentPacket*> history;
  for (const SentPacket& p : sent) history[p.seq] = &p;

  Receiver receiver(std::make_unique<VideoRtpDepacketizerH264>());
  for (int index : order) {
    clock.AdvanceTime(5);
    if (!c.lost.count(index)) {
      receiver.Deliver(sent[index], 0);
      if (c.duplicate) receiver.Deliver(sent[index], 0);
    }
    // The sender answers NACKs at once.
    while (!receiver.nacked.empty()) {
      const uint16_t want = receiver.nacked.front();
      receiver.nacked.pop_front();
      ASSERT_TRUE(history.count(want)) << want;
      receiver.Deliver(*history[want], 1);
    }
  }

  std::vector<std::vector<uint8_t>> decoded = receiver.Decode();
  ASSERT_EQ(decoded.size(), sent_frames.size());
  for (size_t i = 0; i < decoded.size(); ++i)
    EXPECT_EQ(decoded[i], sent_frames[i]) << "frame " << i;
  EXPECT_EQ(receiver.keyframe_requests_, 0);
}

// VP8 with three temporal layers (0 2 1 2), picture ids and TL0PICIDX,
// over a lossy path repaired by NACK.
TEST(Vp8PipelineTest, LayeredFramesComeOutAsSent) {
  rtc::ScopedFakeClock clock;
  std::vector<std::vector<uint8_t>> sent_frames;
  std::vector<SentPacket> sent;
  uint16_t seq = 65500;
  const uint8_t kLayerPattern[] = {0, 2, 1, 2};
  uint8_t tl0 = 250;
  for (int i = 0; i < kFrames; ++i) {
    std::vector<uint8_t> frame;
    if (i == 0) {
      frame = {0x00, 0x00, 0x00, 0x9d, 0x01, 0x2a, 0x40, 0x01, 0xb4, 0x00};
    } else {
      frame = {0x01, 0x00, 0x00};
    }
    for (int j = 0; j < 200 + 40 * (i % 3); ++j) frame.push_back(static_cast<uint8_t>(j * 13 + i));
    sent_frames.push_back(frame);
    RTPVideoHeaderVP8 header;
    header.pictureId = static_cast<int16_t>((32760 + i) & 0x7FFF);
    header.temporalIdx = kLayerPattern[i % 4];
    if (i > 0 && header.temporalIdx == 0) ++tl0;
    header.tl0PicIdx = tl0;
    header.layerSync = header.temporalIdx != 0 && i % 4 != 3;
    RtpPacketizer::PayloadSizeLimits limits;
    limits.max_payload_len = 100;
    RtpPacketizerVp8 packetizer(frame.data(), frame.size(), limits, header);
    RtpPacketizer::Packet packet;
    while (packetizer.NextPacket(&packet))
      sent.push_back({seq++, 90000 + i * kTicksPerFrame, packet.marker, packet.payload});
  }
  std::map<uint16_t, const SentPacket*> history;
  for (const SentPacket& p : sent) history[p.seq] = &p;

  const std::set<int> lost = {2, 9, 10, 25, 50};
  Receiver receiver(std::make_unique<VideoRtpDepacketizerVp8>());
  for (int index = 0; index < static_cast<int>(sent.size()); ++index) {
    clock.AdvanceTime(5);
    if (!lost.count(index)) receiver.Deliver(sent[index], 0);
    while (!receiver.nacked.empty()) {
      const uint16_t want = receiver.nacked.front();
      receiver.nacked.pop_front();
      ASSERT_TRUE(history.count(want)) << want;
      receiver.Deliver(*history[want], 1);
    }
  }
  std::vector<std::vector<uint8_t>> decoded = receiver.Decode();
  ASSERT_EQ(decoded.size(), sent_frames.size());
  for (size_t i = 0; i < decoded.size(); ++i)
    EXPECT_EQ(decoded[i], sent_frames[i]) << "frame " << i;
  EXPECT_EQ(receiver.keyframe_requests_, 0);
}

const PathCase kPathCases[] = {
    {"Clean", {}, false, false, 100},
    {"Wrap", {}, false, false, 65500},
    {"ScatteredLoss", {3, 10, 17, 40, 41, 60}, false, false, 65520},
    {"Reordered", {}, true, false, 7},
    {"Duplicated", {}, false, true, 7},
    {"LossAndReorder", {5, 6, 7, 30}, true, false, 65530},
};

INSTANTIATE_TEST_SUITE_P(Table, PipelineTest, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webrtc
