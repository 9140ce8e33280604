#ifndef COMMON_AUDIO_WAV_FILE_H_
#define COMMON_AUDIO_WAV_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common_audio/wav_header.h"

namespace webrtc {

// Reads interleaved samples from a 16-bit PCM or 32-bit float WAV file;
// float samples come out scaled and saturated to 16 bits.
class WavReader {
 public:
  // Null, with the reason in `error`, for a file that cannot be opened or
  // whose header is malformed or unsupported.
  static std::unique_ptr<WavReader> Open(const std::string& path, std::string* error = nullptr);
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  int sample_rate() const { return info_.sample_rate; }
  int num_channels() const { return info_.num_channels; }
  WavFormat format() const { return info_.format; }
  // Samples over all channels in the file.
  size_t num_samples() const { return total_samples_; }
  size_t remaining_samples() const { return total_samples_ - samples_read_; }

  // Reads up to `num_samples` interleaved samples; returns how many were
  // read (less at the end of the file; never a partial frame of channels).
  size_t ReadSamples(size_t num_samples, int16_t* samples);
  // Back to the first sample.
  bool Rewind();

 private:
  WavReader(FILE* file, const WavHeaderInfo& info);

  FILE* file_;
  const WavHeaderInfo info_;
  const size_t total_samples_;
  size_t samples_read_ = 0;
};

// Writes interleaved 16-bit samples to a PCM WAV file. The header is
// rewritten with the final sizes on Close (or destruction).
class WavWriter {
 public:
  static std::unique_ptr<WavWriter> Open(const std::string& path, int sample_rate,
                                         int num_channels, std::string* error = nullptr);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  int sample_rate() const { return sample_rate_; }
  int num_channels() const { return num_channels_; }
  size_t num_samples() const { return samples_written_; }

  // False on a write error or when the file would outgrow what a WAV header
  // can describe; nothing is written then.
  bool WriteSamples(const int16_t* samples, size_t num_samples);
  // Finalises the header; later writes fail. Returns false on an I/O error.
  bool Close();

 private:
  WavWriter(FILE* file, int sample_rate, int num_channels);
  bool WriteHeader();

  FILE* file_;
  const int sample_rate_;
  const int num_channels_;
  size_t samples_written_ = 0;
};

}  // namespace webrtc

#endif  // COMMON_AUDIO_WAV_FILE_H_
