// Bad packets from the network into the RTP receiver: each is dropped and
// counted, asks for a key frame (spaced), and a good frame after them
// still comes out whole.

#include "video/rtp_video_stream_receiver.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_compound_parser.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 7000;
constexpr uint32_t kRtxSsrc = 7001;
constexpr int kH264 = 102;
constexpr int kVp8 = 96;

// Stands in for the network on the RTCP side: it keeps a copy of each packet, since the data
// pointer comes with no promise beyond the call. Both the send and the count take the lock. RTP
// sends report success and are not counted.
class RtcpCounter : public Transport {
 public:
  bool SendRtp(const uint8_t*, size_t, const PacketOptions&) override { return true; }
  bool SendRtcp(const uint8_t* data, size_t size) override {
    MutexLock lock(&lock_);
    packets.emplace_back(data, data + size);
    return true;
  }
  size_t count() {
    MutexLock lock(&lock_);
    return packets.size();
  }

 private:
  Mutex lock_;
  std::vector<std::vector<uint8_t>> packets;
};

// Takes ownership of the completed frames, in the order they were delivered, so a test can inspect
// them after the receiver has let go of them.
class FrameSink : public RtpFrameReferenceFinder::OnCompleteFrameCallback {
 public:
  void OnCompleteFrame(std::unique_ptr<RtpFrameObject> frame) override {
    frames.push_back(std::move(frame));
  }
  std::vector<std::unique_ptr<RtpFrameObject>> frames;
};

// One row of the malformed packet test; the name serves only to tell in a failure message which
// row broke.
struct BadPacket {
  const char* name;
  int payload_type;
  uint32_t ssrc;
  std::vector<uint8_t> payload;
};

class RtpVideoStreamReceiverTest : public ::testing::Test {
 protected:
  RtpVideoStreamReceiverTest() : config_(&rtcp_transport_) {
    config_.rtp.remote_ssrc = kSsrc;
    config_.rtp.local_ssrc = 1;
    config_.rtp.rtx_ssrc = kRtxSsrc;
    // RTX payload type 97 carries VP8 (96). No other RTX type is mapped, which is what makes 98 an
    // unknown one in the tests below.
    config_.rtp.rtx_associated_payload_types[97] = kVp8;
    config_.rtp.nack.rtp_history_ms = 1000;
    VideoReceiveStream::Decoder h264;
    h264.payload_type = kH264;
    h264.video_format = SdpVideoFormat("H264");
    VideoReceiveStream::Decoder vp8;
    vp8.payload_type = kVp8;
    vp8.video_format = SdpVideoFormat("VP8");
    config_.decoders = {h264, vp8};
    ModuleRtpRtcpImpl::Configuration mc;
    mc.local_media_ssrc = 1;
    mc.remote_ssrc = kSsrc;
    mc.receive_statistics = statistics_.get();
    mc.outgoing_transport = &rtcp_transport_;
    rtcp_ = std::make_unique<ModuleRtpRtcpImpl>(mc);
    receiver_ = std::make_unique<RtpVideoStreamReceiver>(config_, rtcp_.get(), statistics_.get(), &sink_);
  }

  // Builds a packet with the receiver's own extension map and hands it over synchronously, so
  // counters and frames can be checked right after the call.
  void Deliver(int pt, uint32_t ssrc, uint16_t seq, uint32_t ts, bool marker,
               const std::vector<uint8_t>& payload) {
    RtpPacketReceived packet(&receiver_->extensions(), rtc::TimeMillis());
    packet.SetPayloadType(static_cast<uint8_t>(pt));
    packet.SetSsrc(ssrc);
    packet.SetSequenceNumber(seq);
    packet.SetTimestamp(ts);
    packet.SetMarker(marker);
    // An empty payload skips the allocation and the copy; the RTX case without an original
    // sequence number relies on this.
    if (!payload.empty())
      std::memcpy(packet.AllocatePayload(payload.size()), payload.data(), payload.size());
    receiver_->OnRtpPacket(packet);
  }

  // Declaration order matters here: the clock is faked before anything reads the time, and the
  // receiver, declared last, is destroyed before the sink, the RTCP module and the statistics it
  // holds pointers to.
  rtc::ScopedFakeClock clock_;
  RtcpCounter rtcp_transport_;
  VideoReceiveStream::Config config_;
  std::unique_ptr<ReceiveStatistics> statistics_ = ReceiveStatistics::Create();
  std::unique_ptr<ModuleRtpRtcpImpl> rtcp_;
  FrameSink sink_;
  std::unique_ptr<RtpVideoStreamReceiver> receiver_;
};

TEST_F(RtpVideoStreamReceiverTest, MalformedPayloadsAreDroppedAndAskForAKeyFrame) {
  // Each payload ends before its own headers say it should, or announces a unit of no use. In
  // StapALengthPastEnd, for example, the length field 0x0040 claims 64 bytes and two follow.
  const BadPacket kBad[] = {
      {"TruncatedFuA", kH264, kSsrc, {0x7C}},
      {"FuAWithoutPayload", kH264, kSsrc, {0x7C, 0x85}},
      {"StapALengthPastEnd", kH264, kSsrc, {0x78, 0x00, 0x40, 0x67, 0x42}},
      {"StapAZeroLength", kH264, kSsrc, {0x78, 0x00, 0x00}},
      {"Vp8EmptyDescriptor", kVp8, kSsrc, {0x90}},
      {"Vp8ExtensionPastEnd", kVp8, kSsrc, {0x90, 0x80}},
  };
  uint16_t seq = 100;
  int64_t plis_before = receiver_->counters().plis_sent;
  for (const BadPacket& bad : kBad) {
    // Read again for each packet, so the check demands exactly one more per row and one failing
    // row does not upset the next.
    const uint32_t malformed = receiver_->counters().malformed_packets;
    Deliver(bad.payload_type, bad.ssrc, seq++, 9000, true, bad.payload);
    EXPECT_EQ(receiver_->counters().malformed_packets, malformed + 1) << bad.name;
    // One millisecond past the minimum interval, so the next bad packet may send its own request.
    clock_.AdvanceTime(RtpVideoStreamReceiver::kMinKeyFrameRequestIntervalMs + 1);
  }
  EXPECT_TRUE(sink_.frames.empty());
  // One PLI per bad packet here, as they are spaced out.
  EXPECT_EQ(receiver_->counters().plis_sent - plis_before, static_cast<int64_t>(std::size(kBad)));
  EXPECT_GT(rtcp_transport_.count(), 0u);

  // Back to back, the requests are spaced.
  const uint32_t plis = receiver_->counters().plis_sent;
  // The clock stands still in this loop. The last advance above lets the first of the five packets
  // ask; the other four fall inside the interval.
  for (int i = 0; i < 5; ++i) Deliver(kH264, kSsrc, seq++, 9000, true, {0x7C});
  EXPECT_EQ(receiver_->counters().plis_sent, plis + 1);

  // Nothing was lost for good: a whole key frame still comes out.
  std::vector<uint8_t> sps = {0x67, 0x42, 0x00, 0x1f, 0x11};
  std::vector<uint8_t> pps = {0x68, 0xce, 0x3c, 0x80};
  std::vector<uint8_t> idr = {0x65, 0x88, 0x84, 0x21, 0xa0};
  std::vector<uint8_t> stap = {0x78};
  // A STAP-A puts a two-byte big-endian size before each unit. All units here are shorter than 256
  // bytes, so the high byte is 0: 1 + (2+5) + (2+4) + (2+5) = 21 bytes.
  for (const auto* nal : {&sps, &pps, &idr}) {
    stap.push_back(0);
    stap.push_back(static_cast<uint8_t>(nal->size()));
    stap.insert(stap.end(), nal->begin(), nal->end());
  }
  // The new timestamp sets this frame apart from the bad packets, which all used 9000.
  Deliver(kH264, kSsrc, seq++, 18000, true, stap);
  // ASSERT rather than EXPECT, because the next line indexes the first frame.
  ASSERT_EQ(sink_.frames.size(), 1u);
  EXPECT_TRUE(sink_.frames[0]->is_keyframe());
}

TEST_F(RtpVideoStreamReceiverTest, ForeignAndUnknownPacketsAreIgnored) {
  // Another SSRC, an unknown payload type, an RTX packet without its
  // original sequence number, an RTX of an unknown payload type.
  Deliver(kVp8, 4242, 1, 0, true, {0x10, 0x00, 0x9d});
  Deliver(55, kSsrc, 2, 0, true, {0x10, 0x00, 0x9d});
  Deliver(97, kRtxSsrc, 3, 0, true, {});
  Deliver(98, kRtxSsrc, 4, 0, true, {0x00, 0x05, 0x10});
  // Ignored is not malformed: these packets must leave the counter alone, unlike the broken
  // payloads of the test above.
  EXPECT_EQ(receiver_->counters().malformed_packets, 0u);
  EXPECT_EQ(receiver_->counters().rtx_packets, 0u);
  EXPECT_TRUE(sink_.frames.empty());
}

TEST_F(RtpVideoStreamReceiverTest, RtxRestoresTheOriginal) {
  // A VP8 key frame in one packet, resent on RTX: OSN 500 then the payload.
  std::vector<uint8_t> vp8 = {0x10, 0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a, 0x40, 0x01, 0xb4, 0x00};
  // The original sequence number in network byte order: 0x01F4 = 256 + 244 = 500.
  std::vector<uint8_t> rtx = {0x01, 0xF4};
  rtx.insert(rtx.end(), vp8.begin(), vp8.end());
  Deliver(97, kRtxSsrc, 9, 3000, true, rtx);
  EXPECT_EQ(receiver_->counters().rtx_packets, 1u);
  ASSERT_EQ(sink_.frames.size(), 1u);
  // The frame must carry the restored number 500, not the RTX packet's own 9.
  EXPECT_EQ(sink_.frames[0]->first_seq_num, 500);
}

}  // namespace
}  // namespace webrtc
