#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_NOISE_SUPPRESSOR_LSA_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_NOISE_SUPPRESSOR_LSA_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "modules/audio_processing/om_lsa/lsa_framer.h"

namespace webrtc {

// Fixed-point OM-LSA noise suppressor for the full-band capture signal, run
// on each 10 ms block in place. Output is delayed: the first blocks pass
// unchanged, after that they carry the processed signal. The framing holds
// back up to 3N/2 - 1 samples, so processed output starts only once that
// many samples have passed; an earlier start would run dry now and then and
// splice unprocessed blocks into the delayed stream. With 10 ms blocks that
// is three blocks at 16 kHz and four at 48 kHz.
//
// One suppression state serves the whole capture: the first channel is
// processed once per block and the result is copied to every channel.
//
// Runs on the capture-processing thread; no locking of its own.
class NoiseSuppressorLsa {
 public:
  // Longest block, in samples per channel, the suppressor processes.
  static constexpr size_t kMaxBlockFrames = 2048;

  // Reads the gain table at `gain_table_path`; see status() for failures.
  NoiseSuppressorLsa(int sample_rate_hz, size_t num_channels, const std::string& gain_table_path);
  ~NoiseSuppressorLsa();

  NoiseSuppressorLsa(const NoiseSuppressorLsa&) = delete;
  NoiseSuppressorLsa& operator=(const NoiseSuppressorLsa&) = delete;

  bool IsOk() const;
  // 0, or the negative code of the failed creation or processing step
  // (lsa::kGainFileOpenError, lsa::kGainFileTooShort, ...). Negative is final.
  int status() const;
  // N: 256 below 23000 Hz, else 1024.
  size_t frame_size() const { return frame_size_; }
  int sample_rate_hz() const { return sample_rate_hz_; }
  size_t num_channels() const { return num_channels_; }

  // `channels[c]` holds `num_frames` samples carrying 16-bit integer values.
  // Blocks longer than kMaxBlockFrames pass unchanged.
  void Process(float* const* channels, size_t num_channels, size_t num_frames);

 private:
  // A bounded FIFO of processed samples; what does not fit is dropped.
  class SampleFifo {
   public:
    explicit SampleFifo(size_t capacity) : data_(capacity) {}
    size_t size() const { return size_; }
    void Write(const float* samples, size_t count);
    void Read(float* samples, size_t count);

   private:
    std::vector<float> data_;
    size_t read_ = 0;
    size_t size_ = 0;
  };

  const int sample_rate_hz_;
  const size_t num_channels_;
  const size_t frame_size_;
  int status_ = 0;
  std::unique_ptr<lsa::LsaFramer> core_;
  std::vector<float> input_;
  std::vector<float> output_;
  SampleFifo fifo_;
  // Samples passed unchanged so far, until the output starts.
  size_t passed_ = 0;
  bool started_ = false;
  bool warned_long_block_ = false;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_NOISE_SUPPRESSOR_LSA_H_
