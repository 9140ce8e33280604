#ifndef MODULES_AUDIO_EFFECTER_FFMPEG_AUDIO_RESAMPLER_H_
#define MODULES_AUDIO_EFFECTER_FFMPEG_AUDIO_RESAMPLER_H_

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct SwrContext;

namespace zelk {

// Converts blocks of samples between sample formats and rates with
// libswresample. One channel is taken as mono, any other count as stereo, on
// both sides. Not thread-safe: one owner converts at a time.
class AudioResampler {
 public:
  // Not set up (IsReady() false) when libswresample refuses the formats.
  AudioResampler(AVSampleFormat in_format, int in_rate, int in_channels,
                 AVSampleFormat out_format, int out_rate, int out_channels);
  ~AudioResampler();
  AudioResampler(const AudioResampler&) = delete;
  AudioResampler& operator=(const AudioResampler&) = delete;

  static constexpr int kConvertFailed = -103;
  static constexpr int kNotSetUp = -104;

  bool IsReady() const { return swr_ != nullptr; }

  // Converts in_bytes (all channels together) from the input planes (one
  // plane for interleaved formats) into out, which holds OutputBytes(in_bytes)
  // bytes. Returns the bytes written, kNotSetUp or kConvertFailed.
  int Convert(const uint8_t* const* in_planes, int in_bytes, uint8_t* out);

  // The room Convert needs for in_bytes of input.
  int OutputBytes(int in_bytes) const;

  int in_rate() const { return in_rate_; }
  int out_rate() const { return out_rate_; }

 private:
  int InputSamples(int in_bytes) const;

  SwrContext* swr_ = nullptr;
  const AVSampleFormat in_format_;
  const int in_rate_;
  const int in_channels_;
  const AVSampleFormat out_format_;
  const int out_rate_;
  const int out_channels_;
};

}  // namespace zelk

#endif  // MODULES_AUDIO_EFFECTER_FFMPEG_AUDIO_RESAMPLER_H_
