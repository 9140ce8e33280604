// Time to hand a decoded I420 frame to the application's render callback in
// the pixel format it asked for (1 I420, 5 ARGB) at 640x360 and 1280x720:
// the engine's render sink against bare libyuv converting the same frames
// into a buffer of the same size, what an application would otherwise do
// with the frame. The last line is ours / reference of the time per frame,
// the geometric mean over the four cases: lower is better, 1 is the same
// cost; the target is at most 1.2.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "api/video/i420_buffer.h"
#include "bench/common/summary_reporter.h"
#include "benchmark/benchmark.h"
#include "libyuv/convert_from.h"
#include "libyuv/video_common.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/logging.h"
#include "zelkcore_video_render.h"

namespace {

constexpr int kFrames = 8;  // distinct pictures, taken in turn

struct Case {
  int pixel_format;
  uint32_t fourcc;
  int width, height;
  std::string Name() const {
    return std::string(pixel_format == 1 ? "I420" : "ARGB") + "_" + std::to_string(width) + "x" +
           std::to_string(height);
  }
};

const Case kCases[] = {{1, libyuv::FOURCC_I420, 640, 360},
                       {5, libyuv::FOURCC_ARGB, 640, 360},
                       {1, libyuv::FOURCC_I420, 1280, 720},
                       {5, libyuv::FOURCC_ARGB, 1280, 720}};

std::vector<webrtc::VideoFrame> Frames(int width, int height) {
  std::vector<webrtc::VideoFrame> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.emplace_back(cricket::TestPatternCapturer::MakeFrame(width, height, i),
                        webrtc::kVideoRotation_0, i * 33333);
  }
  return frames;
}

// What an application's callback does at the least: look at the pixels.
class TouchingCallback : public zelk::ZELKCoreVideoRenderCallback {
 public:
  void OnRenderVideoFrame(const char*, int32_t, const zelk::ZELKCoreVideoFrame& frame) override {
    benchmark::DoNotOptimize(frame.data[frame.length - 1]);
  }
};

void Ours(benchmark::State& state, Case c) {
  const std::vector<webrtc::VideoFrame> frames = Frames(c.width, c.height);
  zelk::ZcoreVideoRender render("u1", 0, nullptr, false);
  TouchingCallback callback;
  render.SetRenderCallback({c.pixel_format, &callback});
  size_t n = 0;
  for (auto _ : state) render.OnFrame(frames[n++ % kFrames]);
  state.SetItemsProcessed(state.iterations());
}

void Reference(benchmark::State& state, Case c) {
  const std::vector<webrtc::VideoFrame> frames = Frames(c.width, c.height);
  const size_t chroma = static_cast<size_t>((c.width + 1) / 2) * ((c.height + 1) / 2);
  const size_t length = c.pixel_format == 1 ? static_cast<size_t>(c.width) * c.height + 2 * chroma
                                            : static_cast<size_t>(c.width) * c.height * 4;
  std::vector<uint8_t> out(length);
  size_t n = 0;
  for (auto _ : state) {
    const webrtc::I420BufferInterface* b = frames[n++ % kFrames].video_frame_buffer()->GetI420();
    if (libyuv::ConvertFromI420(b->DataY(), b->StrideY(), b->DataU(), b->StrideU(), b->DataV(),
                                b->StrideV(), out.data(), 0, b->width(), b->height(),
                                c.fourcc) != 0) {
      state.SkipWithError("libyuv refused");
      return;
    }
    benchmark::DoNotOptimize(out[length - 1]);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  for (const Case& c : kCases) {
    zelk::bench::RegisterRepeated("BM_RenderOurs_" + c.Name(), Ours, c);
    zelk::bench::RegisterRepeated("BM_RenderLibyuv_" + c.Name(), Reference, c);
  }
  benchmark::Initialize(&argc, argv);
  zelk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<double> ratios;
  for (const Case& c : kCases) {
    const double ours = reporter.Rate("BM_RenderOurs_" + c.Name());
    const double reference = reporter.Rate("BM_RenderLibyuv_" + c.Name());
    if (ours <= 0 || reference <= 0) continue;
    // Rates are frames per second; the ratio is of the time per frame.
    const double ratio = reference / ours;
    printf("%s: render sink %.1f us/frame, bare libyuv ConvertFromI420 %.1f us/frame, %.2f\n",
           c.Name().c_str(), 1e6 / ours, 1e6 / reference, ratio);
    ratios.push_back(ratio);
  }
  printf(
      "compared: time per frame to the render callback, ours over bare libyuv on the same "
      "frames, median of %d runs, geometric mean of the %zu cases (lower is better; target "
      "at most 1.2)\n",
      zelk::bench::kRepetitions, std::size(kCases));
  zelk::bench::PrintRatio("render_callback",
                          zelk::bench::GeometricMean(ratios, std::size(kCases)), 1.0);
  return 0;
}
