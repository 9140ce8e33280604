#ifndef MODULES_AUDIO_CODING_NETEQ_PITCH_LAG_H_
#define MODULES_AUDIO_CODING_NETEQ_PITCH_LAG_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// The period a stretch of audio repeats with, as time-stretching and
// concealment need it.
struct PitchLag {
  // Samples per channel, 0 when the audio is too short to search.
  size_t lag = 0;
  // Normalised correlation of the audio with itself shifted by `lag`.
  double correlation = 0;
  // Mean square of the searched audio (mono mix).
  double energy = 0;
};

// Lags from 2.5 ms to 15 ms: the pitch range of voices. `audio` is
// interleaved and needs at least twice the longest lag per channel; only
// the first that much is searched. The search runs on a decimated copy
// and is refined at the full rate.
PitchLag FindPitchLag(const int16_t* audio, size_t samples_per_channel, size_t channels,
                      int sample_rate_hz);

// The longest lag FindPitchLag returns, in samples per channel.
size_t MaxPitchLag(int sample_rate_hz);

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_PITCH_LAG_H_
