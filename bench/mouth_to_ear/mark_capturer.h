#ifndef BENCH_MOUTH_TO_EAR_MARK_CAPTURER_H_
#define BENCH_MOUTH_TO_EAR_MARK_CAPTURER_H_

#include <cstdint>
#include <memory>
#include <random>

#include "bench/mouth_to_ear/mark_log.h"
#include "modules/audio_device/audio_capturer_renderer.h"

namespace bench {

// A quiet noise floor with a tone burst (the mark) at irregular intervals
// around a second, so nothing periodic can line up with it. The time a
// mark starts is logged as the moment its first sample was recorded: the
// device hands over a block 10 ms after its first sample.
class MarkCapturer : public webrtc::AudioCapturer {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kBurstMs = 40;
  static constexpr double kToneHz = 1000;
  static constexpr int16_t kAmplitude = 12000;

  explicit MarkCapturer(std::shared_ptr<MarkLog> log);
  int SamplingFrequency() const override { return kRate; }
  int NumChannels() const override { return 1; }
  bool Capture(int16_t* buffer, size_t samples_per_channel) override;

 private:
  const std::shared_ptr<MarkLog> log_;
  std::minstd_rand random_{7};
  int64_t position_ = 0;    // samples made so far
  int64_t next_mark_ = -1;  // where the next burst starts, once armed
  int burst_done_ = -1;     // samples of the running burst made, -1 outside one
};

}  // namespace bench

#endif  // BENCH_MOUTH_TO_EAR_MARK_CAPTURER_H_
