#ifndef MODULES_AUDIO_PROCESSING_AEC_AEC_TEST_UTIL_H_
#define MODULES_AUDIO_PROCESSING_AEC_AEC_TEST_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/audio_processing/aec/echo_canceller.h"
#include "modules/audio_processing/impl/audio_buffer.h"

namespace webrtc {
namespace aec_test {

// Noise with a speech-like spectrum (falling above a few hundred Hz) and a
// syllable-rate level modulation, scaled to `rms`. Deterministic per seed.
std::vector<float> SpeechLikeNoise(int rate, size_t n, float rms, uint32_t seed);

// A room-like impulse response: a direct tap of 1, then exponentially
// decaying random taps over `length_ms`.
std::vector<float> RoomResponse(int rate, double length_ms, uint32_t seed);

// What a microphone picks up of `render`: delayed by `delay` samples,
// through `fir`, times `gain`.
std::vector<float> EchoOf(const std::vector<float>& render, size_t delay,
                          const std::vector<float>& fir, float gain);

// The far end's level in the tests, and the microphone's own noise.
constexpr float kFarEndRms = 2000.0f;
constexpr float kMicNoiseRms = 5.0f;

// What the microphone gives for `echo`: plus a little noise, clamped to the
// 16-bit range.
std::vector<float> Microphone(const std::vector<float>& echo, uint32_t seed);

inline size_t Seconds(int rate, double s) { return static_cast<size_t>(rate * s); }

double Energy(const std::vector<float>& x, size_t begin, size_t end);
double EnergyDb(const std::vector<float>& x, size_t begin, size_t end);
float Peak(const std::vector<float>& x);
// Capture energy over output energy in [from, to), dB.
double ErleDb(const std::vector<float>& capture, const std::vector<float>& out, size_t from,
              size_t to);

// Drives an EchoCanceller the way the audio processing module does, one
// 10 ms frame at a time, on mono render and capture.
class Harness {
 public:
  Harness(int rate, size_t capture_channels = 1);

  int rate() const { return rate_; }
  size_t frame() const { return static_cast<size_t>(rate_ / 100); }
  EchoCanceller& aec() { return *aec_; }
  EchoControl::Metrics metrics() const { return aec_->GetMetrics(); }

  void Render(const float* frame);
  // Copies `capture` (one frame per channel) in and the result to `out`.
  void Capture(const std::vector<const float*>& capture, const std::vector<float*>& out,
               bool level_change = false);

  // Whole signals, render then capture every frame; `render` may be
  // shorter than `capture` (render stops) or empty.
  std::vector<float> Run(const std::vector<float>& render, const std::vector<float>& capture);

 private:
  const int rate_;
  std::unique_ptr<EchoCanceller> aec_;
  AudioBuffer render_buffer_;
  AudioBuffer capture_buffer_;
};

}  // namespace aec_test
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_AEC_TEST_UTIL_H_
