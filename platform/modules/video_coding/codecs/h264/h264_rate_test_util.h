#ifndef MODULES_VIDEO_CODING_CODECS_H264_H264_RATE_TEST_UTIL_H_
#define MODULES_VIDEO_CODING_CODECS_H264_H264_RATE_TEST_UTIL_H_

// What the H.264 rate and timestamp tests share: a 640x360 codec, the
// test pattern at 30 fps on synthetic timestamps, and the encoded rate
// computed from those timestamps.

#include <algorithm>
#include <cstdint>

#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_encoder.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/video_coding/codecs/encoded_frame_collector_for_test.h"
#include "modules/video_coding/codecs/h264/h264_base_encoder.h"
#include "modules/video_coding/codecs/simulcast_utility.h"

namespace webrtc {

constexpr int kRateWidth = 640;
constexpr int kRateHeight = 360;
constexpr int kRateFps = 30;
constexpr int64_t kRateFrameUs = 1000000 / kRateFps;
// A capture clock hours after its epoch, as a real one is.
constexpr int64_t kRateClockStartUs = 13625523000LL;

inline const VideoEncoder::Settings kRateSettings(VideoEncoder::Capabilities(false), 4, 1200);

inline VideoCodec RateTestCodec() {
  VideoCodec codec;
  codec.codecType = kVideoCodecH264;
  codec.width = kRateWidth;
  codec.height = kRateHeight;
  codec.maxFramerate = kRateFps;
  codec.startBitrate = 300;
  codec.minBitrate = 30;
  codec.maxBitrate = 2500;
  // No periodic key frames inside the measured span.
  codec.H264()->keyFrameInterval = 3000;
  return codec;
}

// The test pattern, optionally with a grain that changes every frame: the
// plain pattern is so easy that any encoder reaches its best quality far
// below a real target, and only the grain makes the rate control bind.
inline VideoFrame RateTestFrame(int index, bool grain) {
  rtc::scoped_refptr<I420Buffer> buffer =
      cricket::TestPatternCapturer::MakeFrame(kRateWidth, kRateHeight, index);
  if (grain) {
    uint32_t seed = 12345u + static_cast<uint32_t>(index) * 7919u;
    for (int y = 0; y < kRateHeight; ++y) {
      uint8_t* row = buffer->MutableDataY() + y * buffer->StrideY();
      for (int x = 0; x < kRateWidth; ++x) {
        seed = seed * 1103515245u + 12345u;
        const int value = row[x] + static_cast<int>((seed >> 16) % 17) - 8;
        row[x] = static_cast<uint8_t>(std::clamp(value, 16, 235));
      }
    }
  }
  return VideoFrame::Builder()
      .set_video_frame_buffer(buffer)
      .set_timestamp_us(kRateClockStartUs + index * kRateFrameUs)
      .set_timestamp_rtp(static_cast<uint32_t>(index * 90000 / kRateFps))
      .build();
}

inline void SetRate(H264BaseEncoder* encoder, const VideoCodec& codec, int kbps, double fps) {
  encoder->SetRates(VideoEncoder::RateControlParameters(
      SimulcastUtility::AllocateBitrate(codec, kbps * 1000), fps));
}

// Kilobits a second of the frames whose RTP timestamps lie in
// [from_frame, to_frame) at 30 fps.
inline double Kbps(const EncodedFrameCollector& collector, int from_frame, int to_frame) {
  size_t bytes = 0;
  for (const EncodedImage& image : collector.images) {
    const int frame = static_cast<int>(image.Timestamp() / (90000 / kRateFps));
    if (frame >= from_frame && frame < to_frame) bytes += image.size();
  }
  return bytes * 8.0 * kRateFps / (to_frame - from_frame) / 1000.0;
}

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_H264_RATE_TEST_UTIL_H_
