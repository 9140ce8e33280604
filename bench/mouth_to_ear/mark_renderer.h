#ifndef BENCH_MOUTH_TO_EAR_MARK_RENDERER_H_
#define BENCH_MOUTH_TO_EAR_MARK_RENDERER_H_

#include <cstdint>
#include <memory>

#include "bench/mouth_to_ear/mark_log.h"
#include "modules/audio_device/audio_capturer_renderer.h"

namespace bench {

// Finds the marks in the playout: a sample above the threshold after a
// stretch of quiet. Its time is when that sample is played: the block's
// start is played the moment the device takes it.
class MarkRenderer : public webrtc::AudioRenderer {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kThreshold = 3000;
  static constexpr int kQuietMs = 300;

  explicit MarkRenderer(std::shared_ptr<MarkLog> log) : log_(std::move(log)) {}
  int SamplingFrequency() const override { return kRate; }
  int NumChannels() const override { return 1; }
  bool Render(const int16_t* buffer, size_t samples_per_channel) override;

 private:
  const std::shared_ptr<MarkLog> log_;
  int64_t quiet_ = 0;  // samples below the threshold in a row
};

}  // namespace bench

#endif  // BENCH_MOUTH_TO_EAR_MARK_RENDERER_H_
