#include "modules/audio_processing/agc2/audio_dn2.h"

#include <algorithm>
#include <cmath>

#include "rtc_base/time_utils.h"
#include "system_wrappers/field_trial.h"

namespace webrtc {

namespace {

constexpr size_t kHistory = 3;             // points in the trend and the mean
constexpr double kMinTimeSpread = 1e-8;    // below it the fit is kept
constexpr float kMinGain = 0.01f;
constexpr float kReleaseFactor = 0.8f;     // per block without speech
constexpr float kSpeechMeanMin = 0.15f;
constexpr float kSpeechMeanSure = 0.65f;
constexpr float kSecondHalfRise = 1.1f;
constexpr float kSecondHalfFall = 0.9f;
constexpr float kSteps[] = {0.2f, 0.5f, 0.8f, 1.0f};

}  // namespace

AudioDn2::AudioDn2() = default;

void AudioDn2::FitTrend() {
  if (points_.size() < 2)
    return;
  double mean_t = 0.0;
  double mean_p = 0.0;
  for (const Point& point : points_) {
    mean_t += point.time_ms;
    mean_p += point.probability;
  }
  mean_t /= static_cast<double>(points_.size());
  mean_p /= static_cast<double>(points_.size());
  double sxx = 0.0;
  double sxy = 0.0;
  for (const Point& point : points_) {
    sxx += (point.time_ms - mean_t) * (point.time_ms - mean_t);
    sxy += (point.time_ms - mean_t) * (point.probability - mean_p);
  }
  if (std::fabs(sxx) < kMinTimeSpread)
    return;
  fit_slope_ = sxy / sxx;
  fit_intercept_ = mean_p - fit_slope_ * mean_t;
  fit_valid_ = true;
}

void AudioDn2::Analyze(const AdaptiveLevels& levels) {
  if (points_.size() >= kHistory)
    points_.pop_front();
  points_.push_back({static_cast<double>(rtc::TimeMillis()), levels.speech_probability});
  FitTrend();
  frame_slope_ = fit_valid_ ? static_cast<float>(fit_slope_) : 0.0f;

  if (probabilities_.size() >= kHistory)
    probabilities_.pop_front();
  probabilities_.push_back(levels.speech_probability);
  float sum = 0.0f;
  for (float p : probabilities_)
    sum += p;
  mean_ = sum / static_cast<float>(probabilities_.size());
}

void AudioDn2::Apply(float* const* channels, size_t num_channels, size_t num_frames) {
  const bool speech = mean_ >= kSpeechMeanMin && (frame_slope_ > 0.0f || mean_ > kSpeechMeanSure);
  if (speech) {
    if (gain_ < 1.0f) {
      for (float step : kSteps) {
        if (step > gain_) {
          gain_ = step;
          break;
        }
      }
    }
  } else if (gain_ > kMinGain) {
    gain_ = std::max(kMinGain, gain_ * kReleaseFactor);
  }
  if (gain_ >= 1.0f || channels == nullptr)
    return;
  const float second = speech ? std::min(1.0f, gain_ * kSecondHalfRise)
                              : std::max(kMinGain, gain_ * kSecondHalfFall);
  const size_t half = num_frames / 2;
  for (size_t c = 0; c < num_channels; ++c) {
    float* samples = channels[c];
    if (samples == nullptr)
      continue;
    for (size_t i = 0; i < half; ++i)
      samples[i] *= gain_;
    for (size_t i = half; i < num_frames; ++i)
      samples[i] *= second;
  }
}

bool AudioDn2Wanted(bool gain_controller2_enabled, bool adaptive_digital_enabled) {
  return gain_controller2_enabled && adaptive_digital_enabled &&
         field_trial::IsEnabled("Zelk-AudioDn2");
}

}  // namespace webrtc
