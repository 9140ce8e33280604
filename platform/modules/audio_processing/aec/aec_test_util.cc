#include "modules/audio_processing/aec/aec_test_util.h"

#include <algorithm>
#include <cmath>

namespace webrtc {
namespace aec_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

class Gaussian {
 public:
  explicit Gaussian(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  double Next() {
    const double u1 = (Uniform() + 1.0) / 4294967297.0;
    const double u2 = Uniform() / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }

 private:
  double Uniform() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 32);
  }
  uint64_t state_;
};

}  // namespace

std::vector<float> SpeechLikeNoise(int rate, size_t n, float rms, uint32_t seed) {
  Gaussian g(seed);
  std::vector<double> x(n);
  // Poles at 0.8 and 0.5 (scaled to the rate): most energy below 1 kHz.
  const double scale = 16000.0 / rate;
  const double p1 = std::pow(0.8, scale), p2 = std::pow(0.5, scale);
  double y1 = 0.0, y2 = 0.0;
  const double phase = (seed % 7) * 0.9;
  for (size_t i = 0; i < n; ++i) {
    const double y = g.Next() + (p1 + p2) * y1 - p1 * p2 * y2;
    y2 = y1;
    y1 = y;
    const double t = static_cast<double>(i) / rate;
    const double envelope =
        0.55 + 0.3 * std::sin(2.0 * kPi * 3.1 * t + phase) + 0.15 * std::sin(2.0 * kPi * 0.7 * t);
    x[i] = y * envelope;
  }
  double sum = 0.0;
  for (double v : x)
    sum += v * v;
  const double gain = n > 0 && sum > 0.0 ? rms / std::sqrt(sum / n) : 0.0;
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<float>(x[i] * gain);
  return out;
}

std::vector<float> RoomResponse(int rate, double length_ms, uint32_t seed) {
  Gaussian g(seed + 1000);
  const size_t n = std::max<size_t>(1, static_cast<size_t>(rate * length_ms / 1000.0));
  std::vector<float> h(n);
  h[0] = 1.0f;
  const double tau = n / 4.0;
  for (size_t i = 1; i < n; ++i)
    h[i] = static_cast<float>(0.3 * g.Next() * std::exp(-static_cast<double>(i) / tau));
  return h;
}

std::vector<float> EchoOf(const std::vector<float>& render, size_t delay,
                          const std::vector<float>& fir, float gain) {
  std::vector<float> out(render.size(), 0.0f);
  for (size_t i = delay; i < render.size(); ++i) {
    const size_t t = i - delay;
    double acc = 0.0;
    for (size_t j = 0; j < fir.size() && j <= t; ++j)
      acc += fir[j] * render[t - j];
    out[i] = static_cast<float>(acc * gain);
  }
  return out;
}

double Energy(const std::vector<float>& x, size_t begin, size_t end) {
  double e = 0.0;
  for (size_t i = begin; i < end && i < x.size(); ++i)
    e += static_cast<double>(x[i]) * x[i];
  return e;
}

double EnergyDb(const std::vector<float>& x, size_t begin, size_t end) {
  return 10.0 * std::log10(Energy(x, begin, end) + 1e-9);
}

std::vector<float> Microphone(const std::vector<float>& echo, uint32_t seed) {
  // The noise's colour does not matter here.
  const std::vector<float> noise = SpeechLikeNoise(16000, echo.size(), kMicNoiseRms, seed + 77);
  std::vector<float> out(echo.size());
  for (size_t i = 0; i < echo.size(); ++i)
    out[i] = std::clamp(echo[i] + noise[i], -32768.0f, 32767.0f);
  return out;
}

float Peak(const std::vector<float>& x) {
  float peak = 0.0f;
  for (float v : x)
    peak = std::max(peak, std::fabs(v));
  return peak;
}

double ErleDb(const std::vector<float>& capture, const std::vector<float>& out, size_t from,
              size_t to) {
  return EnergyDb(capture, from, to) - EnergyDb(out, from, to);
}

Harness::Harness(int rate, size_t capture_channels)
    : rate_(rate),
      aec_(std::make_unique<EchoCanceller>(rate, 1, capture_channels)),
      render_buffer_(rate, 1),
      capture_buffer_(rate, capture_channels) {}

void Harness::Render(const float* frame) {
  std::copy(frame, frame + this->frame(), render_buffer_.channels()[0]);
  aec_->AnalyzeRender(&render_buffer_);
}

void Harness::Capture(const std::vector<const float*>& capture, const std::vector<float*>& out,
                      bool level_change) {
  for (size_t c = 0; c < capture.size() && c < capture_buffer_.num_channels(); ++c)
    std::copy(capture[c], capture[c] + frame(), capture_buffer_.channels()[c]);
  aec_->AnalyzeCapture(&capture_buffer_);
  aec_->ProcessCapture(&capture_buffer_, level_change);
  for (size_t c = 0; c < out.size() && c < capture_buffer_.num_channels(); ++c)
    std::copy(capture_buffer_.channels()[c], capture_buffer_.channels()[c] + frame(), out[c]);
}

std::vector<float> Harness::Run(const std::vector<float>& render,
                                const std::vector<float>& capture) {
  std::vector<float> out(capture.size(), 0.0f);
  const size_t n = frame();
  for (size_t start = 0; start + n <= capture.size(); start += n) {
    if (start + n <= render.size())
      Render(render.data() + start);
    Capture({capture.data() + start}, {out.data() + start});
  }
  return out;
}

}  // namespace aec_test
}  // namespace webrtc
