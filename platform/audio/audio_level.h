#ifndef AUDIO_AUDIO_LEVEL_H_
#define AUDIO_AUDIO_LEVEL_H_

#include <cstdint>

#include "api/audio/audio_frame.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {
namespace voe {

// The level of a stream's audio for statistics: the peak over the last ten
// blocks (about 100 ms), 0..32767, and the total energy and duration the
// standard statistics define (energy is the sum of level squared, in
// [0, 1] units, times block duration). Thread-safe.
class AudioLevel {
 public:
  static constexpr int kUpdateBlocks = 10;

  // Returns true when a new level was published with this block.
  bool Update(const AudioFrame& frame, double duration_s);
  int16_t LevelFullRange() const;
  double TotalEnergy() const;
  double TotalDuration() const;
  void Reset();

 private:
  mutable Mutex lock_;
  int16_t abs_max_ = 0;
  int count_ = 0;
  int16_t current_level_full_range_ = 0;
  double total_energy_ = 0.0;
  double total_duration_ = 0.0;
};

// -dBov of the block's RMS (RFC 6464): 0 loudest, 127 silence.
uint8_t RmsDbov(double sum_of_squares, size_t samples);

}  // namespace voe
}  // namespace webrtc

#endif  // AUDIO_AUDIO_LEVEL_H_
