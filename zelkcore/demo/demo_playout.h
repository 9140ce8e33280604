#ifndef ZELKCORE_DEMO_DEMO_PLAYOUT_H_
#define ZELKCORE_DEMO_DEMO_PLAYOUT_H_

// The virtual device's playout written to a WAV file whose sample 0 is the
// start of the run: silence fills the time before playout starts and any
// pause of the device, so a position in the file is a time of the run.
// Also keeps the level of the last block for the per-second line.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/audio_device/audio_capturer_renderer.h"

namespace zelk {
namespace demo {

class AlignedPlayout : public webrtc::AudioRenderer {
 public:
  static constexpr int kRate = 48000;

  // Null when the file cannot be made.
  static std::unique_ptr<AlignedPlayout> Create(const std::string& path, int64_t start_epoch_ms,
                                                std::string* error);

  int SamplingFrequency() const override { return kRate; }
  int NumChannels() const override { return 1; }
  bool Render(const int16_t* buffer, size_t samples_per_channel) override;

  // Peak of the last block, 0 to 100.
  int level() const { return level_.load(); }
  int64_t samples_written() const { return written_.load(); }

 private:
  AlignedPlayout(std::unique_ptr<webrtc::AudioRenderer> wav, int64_t start_epoch_ms)
      : wav_(std::move(wav)), start_epoch_ms_(start_epoch_ms) {}

  const std::unique_ptr<webrtc::AudioRenderer> wav_;
  const int64_t start_epoch_ms_;
  std::atomic<int> level_{0};
  std::atomic<int64_t> written_{0};
};

}  // namespace demo
}  // namespace zelk

#endif  // ZELKCORE_DEMO_DEMO_PLAYOUT_H_
