#include "audio/audio_level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace webrtc {
namespace voe {

bool AudioLevel::Update(const AudioFrame& frame, double duration_s) {
  int peak = 0;
  if (!frame.muted()) {
    const int16_t* data = frame.data();
    for (size_t i = 0; i < frame.total_samples(); ++i) peak = std::max(peak, std::abs(int{data[i]}));
  }
  MutexLock lock(&lock_);
  abs_max_ = static_cast<int16_t>(std::max<int>(abs_max_, std::min(peak, 32767)));
  bool published = false;
  if (++count_ >= kUpdateBlocks) {
    current_level_full_range_ = abs_max_;
    abs_max_ = 0;
    count_ = 0;
    published = true;
  }
  const double level = current_level_full_range_ / 32767.0;
  total_energy_ += level * level * duration_s;
  total_duration_ += duration_s;
  return published;
}

int16_t AudioLevel::LevelFullRange() const {
  MutexLock lock(&lock_);
  return current_level_full_range_;
}

double AudioLevel::TotalEnergy() const {
  MutexLock lock(&lock_);
  return total_energy_;
}

double AudioLevel::TotalDuration() const {
  MutexLock lock(&lock_);
  return total_duration_;
}

void AudioLevel::Reset() {
  MutexLock lock(&lock_);
  abs_max_ = 0;
  count_ = 0;
  current_level_full_range_ = 0;
  total_energy_ = 0.0;
  total_duration_ = 0.0;
}

uint8_t RmsDbov(double sum_of_squares, size_t samples) {
  if (samples == 0) return 127;
  const double mean = sum_of_squares / static_cast<double>(samples);
  if (mean <= 0.0) return 127;
  const double full = 32768.0 * 32768.0;
  const double dbov = -10.0 * std::log10(mean / full);
  return static_cast<uint8_t>(std::clamp(std::lround(dbov), 0L, 127L));
}

}  // namespace voe
}  // namespace webrtc
