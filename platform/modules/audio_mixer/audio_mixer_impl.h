#ifndef MODULES_AUDIO_MIXER_AUDIO_MIXER_IMPL_H_
#define MODULES_AUDIO_MIXER_AUDIO_MIXER_IMPL_H_

#include <memory>
#include <vector>

#include "api/audio/audio_frame.h"
#include "api/audio/audio_mixer.h"
#include "api/scoped_refptr.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// Mixes every added source. The output rate is the lowest of 8, 16, 32 and
// 48 kHz that serves the highest rate any source prefers (each source is
// asked at that rate and resamples itself). Sums that would overflow 16 bits
// are brought down by a limiter that reacts at once and recovers slowly,
// with saturation as the last guard; a single source passes bit-exact.
//
// With a maximum of mixed sources, only the loudest that many are mixed in a
// block; a source that drops out of them fades out over that block rather
// than stopping short.
//
// AddSource and RemoveSource come from the worker thread, Mix from the
// playout thread; one mutex serialises them. Sources are pulled under that
// mutex, so a source must not add or remove sources from inside
// GetAudioFrameWithInfo.
class AudioMixerImpl : public AudioMixer {
 public:
  // 0 mixes every source.
  static rtc::scoped_refptr<AudioMixerImpl> Create(size_t max_mixed_sources = 0);

  bool AddSource(Source* audio_source) override;
  void RemoveSource(Source* audio_source) override;
  void Mix(size_t number_of_channels, AudioFrame* audio_frame_for_mixing) override;

  // Rate of the last mix (0 before the first).
  int output_sample_rate_hz() const;
  // Gain the limiter applied at the end of the last mix (1 when idle).
  float limiter_gain() const;
  size_t source_count() const;

 protected:
  explicit AudioMixerImpl(size_t max_mixed_sources);
  ~AudioMixerImpl() override;

 private:
  struct SourceEntry {
    Source* source;
    std::unique_ptr<AudioFrame> frame;
    bool mixed_last = false;  // among the mixed ones in the previous block
  };

  int ChooseOutputRate() const;

  const size_t max_mixed_sources_;
  mutable Mutex lock_;
  std::vector<SourceEntry> sources_;
  std::vector<float> mix_buffer_;
  int output_sample_rate_hz_ = 0;
  float limiter_gain_ = 1.0f;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_MIXER_AUDIO_MIXER_IMPL_H_
