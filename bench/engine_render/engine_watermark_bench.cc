// Time to stamp a 200x100 logo with its own alpha, drawn a quarter of the
// frame wide, into each outgoing local frame at 640x360 and 1280x720: the
// engine's watermark manager (a copy of the frame, then the blend) against
// bare libyuv doing the same with the logo prepared once, a copy of the
// frame plus I420Blend on the logo's region. The last line is ours /
// reference of the time per frame, the geometric mean over both sizes:
// lower is better, 1 is the same cost; the target is at most 1.5.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "api/video/i420_buffer.h"
#include "bench/common/summary_reporter.h"
#include "benchmark/benchmark.h"
#include "libyuv/convert.h"
#include "libyuv/planar_functions.h"
#include "libyuv/scale_argb.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/logging.h"
#include "water_mark_manager.h"

namespace {

constexpr int kFrames = 8;
constexpr int kLogoWidth = 200;
constexpr int kLogoHeight = 100;
constexpr float kX = 0.7f;
constexpr float kY = 0.1f;
constexpr float kW = 0.25f;

struct Size {
  int width, height;
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
const Size kSizes[] = {{640, 360}, {1280, 720}};

// A logo whose alpha runs from clear in one corner to opaque in the other.
std::vector<uint8_t> Logo() {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) {
      const uint8_t alpha = static_cast<uint8_t>(std::max(0, x + y - 40) * 255 / 260);
      pixels.insert(pixels.end(), {static_cast<uint8_t>(x), 200, static_cast<uint8_t>(y), alpha});
    }
  }
  return pixels;
}

std::vector<webrtc::VideoFrame> Frames(const Size& s) {
  std::vector<webrtc::VideoFrame> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.emplace_back(cricket::TestPatternCapturer::MakeFrame(s.width, s.height, i),
                        webrtc::kVideoRotation_0, i * 33333);
  }
  return frames;
}

void Ours(benchmark::State& state, Size s) {
  const std::vector<uint8_t> logo = Logo();
  rtc::scoped_refptr<zelk::WaterMarkManager> manager = zelk::CreateWaterMarkManager();
  zelk::WaterMarkConfig config;
  config.data = logo.data();
  config.width = kLogoWidth;
  config.height = kLogoHeight;
  config.x = kX;
  config.y = kY;
  config.w = kW;
  if (!manager->AddWaterMark(0, config, false)) {
    state.SkipWithError("refused");
    return;
  }
  const std::vector<webrtc::VideoFrame> frames = Frames(s);
  size_t n = 0;
  for (auto _ : state) {
    webrtc::VideoFrame frame = frames[n++ % kFrames];
    manager->ApplyWaterMark(0, false, &frame);
    benchmark::DoNotOptimize(frame.video_frame_buffer()->GetI420()->DataY());
  }
  state.SetItemsProcessed(state.iterations());
}

void Reference(benchmark::State& state, Size s) {
  const std::vector<uint8_t> logo = Logo();
  const int x = static_cast<int>(kX * s.width);
  const int y = static_cast<int>(kY * s.height);
  int w = static_cast<int>(kW * s.width);
  int h = w * kLogoHeight / kLogoWidth;
  w += w & 1;
  h += h & 1;
  // Prepared once, as the manager does: scaled, its alpha, in I420.
  std::vector<uint8_t> scaled(static_cast<size_t>(w) * h * 4);
  libyuv::ARGBScale(logo.data(), kLogoWidth * 4, kLogoWidth, kLogoHeight, scaled.data(), w * 4, w,
                    h, libyuv::kFilterBox);
  std::vector<uint8_t> alpha(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = scaled[i * 4 + 3];
  rtc::scoped_refptr<webrtc::I420Buffer> overlay = webrtc::I420Buffer::Create(w, h);
  libyuv::ARGBToI420(scaled.data(), w * 4, overlay->MutableDataY(), overlay->StrideY(),
                     overlay->MutableDataU(), overlay->StrideU(), overlay->MutableDataV(),
                     overlay->StrideV(), w, h);
  const std::vector<webrtc::VideoFrame> frames = Frames(s);
  size_t n = 0;
  for (auto _ : state) {
    const webrtc::I420BufferInterface* src = frames[n++ % kFrames].video_frame_buffer()->GetI420();
    rtc::scoped_refptr<webrtc::I420Buffer> copy = webrtc::I420Buffer::Copy(*src);
    uint8_t* dy = copy->MutableDataY() + y * copy->StrideY() + x;
    uint8_t* du = copy->MutableDataU() + (y / 2) * copy->StrideU() + x / 2;
    uint8_t* dv = copy->MutableDataV() + (y / 2) * copy->StrideV() + x / 2;
    libyuv::I420Blend(overlay->DataY(), overlay->StrideY(), overlay->DataU(), overlay->StrideU(),
                      overlay->DataV(), overlay->StrideV(), dy, copy->StrideY(), du,
                      copy->StrideU(), dv, copy->StrideV(), alpha.data(), w, dy, copy->StrideY(),
                      du, copy->StrideU(), dv, copy->StrideV(), w, h);
    benchmark::DoNotOptimize(copy->DataY());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  for (const Size& s : kSizes) {
    zelk::bench::RegisterRepeated("BM_WatermarkOurs_" + s.Name(), Ours, s);
    zelk::bench::RegisterRepeated("BM_WatermarkLibyuv_" + s.Name(), Reference, s);
  }
  benchmark::Initialize(&argc, argv);
  zelk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<double> ratios;
  for (const Size& s : kSizes) {
    const double ours = reporter.Rate("BM_WatermarkOurs_" + s.Name());
    const double reference = reporter.Rate("BM_WatermarkLibyuv_" + s.Name());
    if (ours <= 0 || reference <= 0) continue;
    const double ratio = reference / ours;
    printf("%s: watermark manager %.1f us/frame, copy + libyuv I420Blend %.1f us/frame, %.2f\n",
           s.Name().c_str(), 1e6 / ours, 1e6 / reference, ratio);
    ratios.push_back(ratio);
  }
  printf(
      "compared: time per frame to watermark a frame, ours over a copy plus bare libyuv "
      "I420Blend on the logo's region, median of %d runs, geometric mean of both sizes "
      "(lower is better; target at most 1.5)\n",
      zelk::bench::kRepetitions);
  zelk::bench::PrintRatio("watermark_apply",
                          zelk::bench::GeometricMean(ratios, std::size(kSizes)), 1.0);
  return 0;
}
