/*
 * Turns rendered pictures into latency and smoothness figures. OnFrame reads the number in the
 * picture, asks the source when that number was captured and stores the age with the render time.
 * Summarize later picks the renders of one span and derives percentiles, gaps and freezes from
 * them. The mutex covers the stored renders, so frames may arrive while another thread counts or
 * summarizes.
 */
#include "bench/video_latency/latency_sink.h"

#include <algorithm>
#include <chrono>

#include "bench/video_latency/frame_number_reader.h"

namespace bench {

namespace {
// A number read wrong would give an absurd age; such frames count as unread.
constexpr double kMaxLatencyMs = 5000;
}  // namespace

void LatencySink::OnFrame(const webrtc::VideoFrame& frame) {
  // Taken before conversion and reading, so their cost is not part of the latency.
  const double now = std::chrono::duration<double, std::milli>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
  double latency = -1;
  if (i420) {
    const int number = ReadFrameNumber(*i420);
    const double captured = number < 0 ? -1 : source_->CaptureMs(number);
    if (captured >= 0 && now >= captured && now - captured < kMaxLatencyMs) latency = now - captured;
  }
  std::lock_guard<std::mutex> lock(mu_);
  renders_.push_back({now, latency, frame.width(), frame.height()});
}

int LatencySink::frames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(renders_.size());
}

RenderSummary LatencySink::Summarize(double from_ms, double to_ms) const {
  std::lock_guard<std::mutex> lock(mu_);
  RenderSummary s;
  std::vector<double> latencies;
  std::vector<double> times;
  for (const Render& r : renders_) {
    if (r.at_ms < from_ms || r.at_ms > to_ms) continue;
    times.push_back(r.at_ms);
    s.width = r.width;
    s.height = r.height;
    if (r.latency_ms < 0) {
      ++s.unreadable;
    } else {
      ++s.frames;
      latencies.push_back(r.latency_ms);
    }
  }
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    // With 10 values the median is the sixth and the 90th percentile the tenth, the largest.
    s.median_latency_ms = latencies[latencies.size() / 2];
    s.p90_latency_ms = latencies[latencies.size() * 9 / 10];
  }
  if (times.size() >= 2) {
    const double mean = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
    for (size_t i = 1; i < times.size(); ++i) {
      const double gap = times[i] - times[i - 1];
      s.longest_gap_ms = std::max(s.longest_gap_ms, gap);
      // At a mean gap of 33 ms the second limit, 183 ms, decides; above a mean of 75 ms the first
      // one does.
      if (gap > 3 * mean && gap > mean + 150) ++s.freezes;
    }
  }
  return s;
}

}  // namespace bench
