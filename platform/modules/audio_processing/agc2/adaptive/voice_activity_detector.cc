#include "modules/audio_processing/agc2/adaptive/voice_activity_detector.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

namespace {

constexpr int kDecimatedRateHz = 8000;
constexpr size_t kHistory = 400;     // 50 ms at 8 kHz
constexpr size_t kWindow = 240;      // 30 ms correlated against the past
constexpr size_t kMinLag = 20;       // 400 Hz
constexpr size_t kMaxLag = 160;      // 50 Hz
constexpr float kSilenceDbfs = -60.0f;
// Noise peaks near 0.2 over these lags and window; voicing near 0.9.
constexpr float kUnvoicedCorrelation = 0.35f;
constexpr float kVoicedCorrelation = 0.75f;
constexpr float kSmoothing = 0.5f;

}  // namespace

float AmplitudeToDbfs(float amplitude) {
  if (amplitude <= 0.0f)
    return -90.0f;
  return std::max(-90.0f, 20.0f * std::log10(amplitude / 32768.0f));
}

VoiceActivityDetector::VoiceActivityDetector() : history_(kHistory, 0.0f) {}

void VoiceActivityDetector::Reset() {
  std::fill(history_.begin(), history_.end(), 0.0f);
  probability_ = 0.0f;
}

VoiceActivityDetector::Result VoiceActivityDetector::Analyze(const float* mono,
                                                             size_t num_frames,
                                                             int sample_rate_hz) {
  Result result;
  if (mono == nullptr || num_frames == 0 || sample_rate_hz < kDecimatedRateHz)
    return result;

  double energy = 0.0;
  float peak = 0.0f;
  for (size_t i = 0; i < num_frames; ++i) {
    energy += static_cast<double>(mono[i]) * mono[i];
    peak = std::max(peak, std::fabs(mono[i]));
  }
  result.rms_dbfs = AmplitudeToDbfs(static_cast<float>(std::sqrt(energy / num_frames)));
  result.peak_dbfs = AmplitudeToDbfs(peak);

  // Block averages are a crude low-pass but keep white noise white, which
  // is what tells it apart from voicing.
  const size_t factor = static_cast<size_t>(sample_rate_hz / kDecimatedRateHz);
  const size_t decimated = num_frames / factor;
  if (decimated >= kHistory) {
    history_.clear();
  } else {
    history_.erase(history_.begin(), history_.begin() + decimated);
  }
  for (size_t i = 0; i < decimated; ++i) {
    float sum = 0.0f;
    for (size_t j = 0; j < factor; ++j)
      sum += mono[i * factor + j];
    history_.push_back(sum / static_cast<float>(factor));
  }
  if (history_.size() > kHistory)
    history_.erase(history_.begin(), history_.end() - kHistory);

  const float* x = history_.data() + (history_.size() - kWindow);
  double e0 = 0.0;
  for (size_t i = 0; i < kWindow; ++i)
    e0 += static_cast<double>(x[i]) * x[i];
  float best = 0.0f;
  if (e0 > 0.0) {
    for (size_t lag = kMinLag; lag <= kMaxLag; ++lag) {
      const float* y = x - lag;
      double cross = 0.0;
      double e1 = 0.0;
      for (size_t i = 0; i < kWindow; ++i) {
        cross += static_cast<double>(x[i]) * y[i];
        e1 += static_cast<double>(y[i]) * y[i];
      }
      if (e1 > 0.0)
        best = std::max(best, static_cast<float>(cross / std::sqrt(e0 * e1)));
    }
  }

  float raw = (best - kUnvoicedCorrelation) / (kVoicedCorrelation - kUnvoicedCorrelation);
  raw = std::clamp(raw, 0.0f, 1.0f);
  if (result.rms_dbfs < kSilenceDbfs)
    raw = 0.0f;
  probability_ = kSmoothing * probability_ + (1.0f - kSmoothing) * raw;
  result.speech_probability = probability_;
  return result;
}

}  // namespace webrtc
