#ifndef MODULES_AUDIO_PROCESSING_AEC_BAND_SPLITTER_H_
#define MODULES_AUDIO_PROCESSING_AEC_BAND_SPLITTER_H_

#include <cstddef>
#include <vector>

namespace webrtc {

// Takes one channel of 10 ms full-band frames (8, 16, 32 or 48 kHz) to the
// canceller's 16 kHz band and back.
//
// Above 16 kHz the band is the low-passed, decimated signal; what the band
// cannot carry (the part above 8 kHz) is kept as an exact residual, delayed
// to meet the processed band again, so that an untouched band and a high
// gain of 1 give back the input exactly, only delayed. At 8 kHz the band is
// the interpolated signal and synthesis decimates it back.
class BandSplitter {
 public:
  // `band_latency` is how many band samples the caller's processing delays
  // the band by between Analyze and Synthesize.
  BandSplitter(int sample_rate_hz, size_t band_latency);
  ~BandSplitter();

  int sample_rate_hz() const { return rate_; }
  size_t full_frame_size() const { return full_frame_; }
  // Full-band samples from Analyze's input to Synthesize's output.
  size_t delay() const { return delay_; }

  // `full`: full_frame_size() samples; `band`: 160 samples.
  void Analyze(const float* full, float* band);
  // `band`: 160 processed samples; the residual above 8 kHz is scaled by
  // `high_gain`, ramped from the previous frame's gain.
  void Synthesize(const float* band, float high_gain, float* full);

 private:
  // A linear-phase low-pass FIR with history, used to decimate by, or to
  // interpolate by, an integer factor.
  class Fir {
   public:
    Fir(const std::vector<float>& taps, size_t factor);
    // `in` at the high rate (n * factor samples) -> n samples, output m
    // centred on input m * factor + phase (phase < factor).
    void Decimate(const float* in, size_t n, size_t phase, float* out);
    // `in`: n samples -> n * factor samples at the high rate.
    void Interpolate(const float* in, size_t n, float* out);

   private:
    const std::vector<float> taps_;
    const size_t factor_;
    std::vector<float> history_;  // newest last, taps_.size() - 1 long
  };

  const int rate_;
  const size_t full_frame_;
  size_t factor_ = 1;
  bool upsampled_ = false;  // 8 kHz: the band is interpolated
  size_t delay_ = 0;

  std::vector<float> taps_;
  std::vector<Fir> analysis_;   // [0]: to the band; [1]: back up, for the residual
  std::vector<Fir> synthesis_;  // the processed band to full rate
  // Input delayed by the analysis/synthesis pair, minus the band's own
  // round trip: the residual above 8 kHz, kept for band_latency.
  std::vector<float> input_delay_;
  std::vector<float> residual_delay_;
  size_t residual_delay_length_ = 0;
  float last_high_gain_ = 1.0f;
  std::vector<float> scratch_;
  std::vector<float> scratch2_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_BAND_SPLITTER_H_
