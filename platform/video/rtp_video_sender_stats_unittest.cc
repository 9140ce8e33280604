// The per-layer send counters the statistics report: key frames, huge
// frames against the layer's running average size, and the sent frame
// rate over the last second.

#include <algorithm>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"
#include "video/rtp_video_sender.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 601;

class NullTransport : public Transport {
 public:
  bool SendRtp(const uint8_t*, size_t, const PacketOptions&) override { return true; }
  bool SendRtcp(const uint8_t*, size_t) override { return true; }
};

struct Frame {
  size_t bytes;
  bool key;
};

struct Case {
  const char* name;
  std::vector<Frame> frames;
  uint32_t key_frames;
  uint32_t huge_frames;
};

std::vector<Frame> Deltas(int n, size_t bytes) { return std::vector<Frame>(static_cast<size_t>(n), {bytes, false}); }

std::vector<Frame> Join(std::vector<std::vector<Frame>> parts) {
  std::vector<Frame> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RtpVideoSenderStatsTest, KeyAndHugeFramesAndRate) {
  // The first key frame sets the average; deltas of 500 bytes bring it
  // down to about 600 after a hundred frames.
  const Case cases[] = {
      {"OnlyTheFirstKeyFrame", Join({{{3000, true}}, Deltas(20, 500)}), 1, 0},
      {"SteadyDeltasThenABurst", Join({{{3000, true}}, Deltas(100, 500), {{1600, false}}}), 1, 1},
      {"BelowTheFactor", Join({{{3000, true}}, Deltas(100, 500), {{1400, false}}}), 1, 0},
      {"LaterKeyFrameIsHuge", Join({{{3000, true}}, Deltas(100, 500), {{3000, true}}}), 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rtc::ScopedFakeClock clock;
    clock.AdvanceTime(100000);
    NullTransport transport;
    VideoSendStream::Config config(&transport);
    config.rtp.ssrcs = {kSsrc};
    config.rtp.payload_name = "VP8";
    config.rtp.payload_type = 96;
    RtpVideoSender sender(config, nullptr, nullptr, RtpVideoSender::Observer());
    sender.SetActive(true);
    CodecSpecificInfo info;
    info.codecType = kVideoCodecVP8;
    uint32_t timestamp = 0;
    for (const Frame& f : c.frames) {
      std::vector<uint8_t> data(f.bytes, 0x55);
      EncodedImage image;
      image.SetEncodedData(EncodedImageBuffer::Create(data.data(), data.size()));
      image.SetTimestamp(timestamp += 3000);
      image._frameType = f.key ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
      image._encodedWidth = 320;
      image._encodedHeight = 180;
      ASSERT_EQ(sender.OnEncodedImage(image, &info).error, EncodedImageCallback::Result::OK);
      clock.AdvanceTime(40);  // 25 fps
    }
    const auto stats = sender.GetStats();
    ASSERT_EQ(stats.count(kSsrc), 1u);
    const VideoSendStream::StreamStats& s = stats.at(kSsrc);
    EXPECT_EQ(s.frames_encoded, c.frames.size());
    EXPECT_EQ(s.key_frames_sent, c.key_frames);
    EXPECT_EQ(s.huge_frames_sent, c.huge_frames);
    // 40 ms apart, the last 40 ms ago: 24 in the second before now.
    EXPECT_EQ(s.sent_frame_rate, static_cast<int>(std::min<size_t>(c.frames.size(), 24)));
    // A second later nothing was sent in the window.
    clock.AdvanceTime(1000);
    EXPECT_EQ(sender.GetStats().at(kSsrc).sent_frame_rate, 0);
  }
}

}  // namespace
}  // namespace webrtc
