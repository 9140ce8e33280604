#include "modules/audio_device/audio_capturer_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common_audio/wav_file.h"

namespace webrtc {
namespace {

constexpr double kPi = 3.14159265358979323846;

class SineCapturer : public AudioCapturer {
 public:
  SineCapturer(int rate, int channels, double frequency_hz, int16_t amplitude)
      : rate_(rate),
        channels_(channels),
        phase_step_(2.0 * kPi * frequency_hz / rate),
        amplitude_(amplitude) {}
  int SamplingFrequency() const override { return rate_; }
  int NumChannels() const override { return channels_; }
  bool Capture(int16_t* buffer, size_t samples_per_channel) override {
    for (size_t i = 0; i < samples_per_channel; ++i) {
      const int16_t v = static_cast<int16_t>(std::lround(amplitude_ * std::sin(phase_)));
      for (int c = 0; c < channels_; ++c) buffer[i * channels_ + c] = v;
      phase_ += phase_step_;
      // Kept small so the tone stays exact over hours.
      if (phase_ > 2.0 * kPi) phase_ -= 2.0 * kPi;
    }
    return true;
  }

 private:
  const int rate_;
  const int channels_;
  const double phase_step_;
  const double amplitude_;
  double phase_ = 0.0;
};

class SilenceCapturer : public AudioCapturer {
 public:
  SilenceCapturer(int rate, int channels) : rate_(rate), channels_(channels) {}
  int SamplingFrequency() const override { return rate_; }
  int NumChannels() const override { return channels_; }
  bool Capture(int16_t* buffer, size_t samples_per_channel) override {
    std::memset(buffer, 0, samples_per_channel * channels_ * sizeof(int16_t));
    return true;
  }

 private:
  const int rate_;
  const int channels_;
};

class WavFileCapturer : public AudioCapturer {
 public:
  WavFileCapturer(std::unique_ptr<WavReader> reader, bool loop)
      : reader_(std::move(reader)), loop_(loop) {}
  int SamplingFrequency() const override { return reader_->sample_rate(); }
  int NumChannels() const override { return reader_->num_channels(); }
  bool Capture(int16_t* buffer, size_t samples_per_channel) override {
    const size_t wanted = samples_per_channel * reader_->num_channels();
    size_t got = reader_->ReadSamples(wanted, buffer);
    // A looping file wraps inside the block; an empty file cannot loop.
    while (got < wanted && loop_ && reader_->num_samples() > 0 && reader_->Rewind()) {
      got += reader_->ReadSamples(wanted - got, buffer + got);
    }
    std::fill(buffer + got, buffer + wanted, 0);
    return got > 0;
  }

 private:
  std::unique_ptr<WavReader> reader_;
  const bool loop_;
};

class DiscardRenderer : public AudioRenderer {
 public:
  DiscardRenderer(int rate, int channels) : rate_(rate), channels_(channels) {}
  int SamplingFrequency() const override { return rate_; }
  int NumChannels() const override { return channels_; }
  bool Render(const int16_t*, size_t) override { return true; }

 private:
  const int rate_;
  const int channels_;
};

class WavFileRenderer : public AudioRenderer {
 public:
  explicit WavFileRenderer(std::unique_ptr<WavWriter> writer) : writer_(std::move(writer)) {}
  int SamplingFrequency() const override { return writer_->sample_rate(); }
  int NumChannels() const override { return writer_->num_channels(); }
  bool Render(const int16_t* buffer, size_t samples_per_channel) override {
    return writer_->WriteSamples(buffer, samples_per_channel * writer_->num_channels());
  }

 private:
  std::unique_ptr<WavWriter> writer_;
};

bool ValidFormat(int rate, int channels) {
  return rate >= 8000 && rate <= 192000 && rate % 100 == 0 && channels >= 1 && channels <= 8;
}

}  // namespace

std::unique_ptr<AudioCapturer> CreateSineCapturer(int sampling_frequency_hz, int num_channels,
                                                  double frequency_hz, int16_t amplitude) {
  if (!ValidFormat(sampling_frequency_hz, num_channels)) return nullptr;
  return std::make_unique<SineCapturer>(sampling_frequency_hz, num_channels, frequency_hz,
                                        amplitude);
}

std::unique_ptr<AudioCapturer> CreateSilenceCapturer(int sampling_frequency_hz,
                                                     int num_channels) {
  if (!ValidFormat(sampling_frequency_hz, num_channels)) return nullptr;
  return std::make_unique<SilenceCapturer>(sampling_frequency_hz, num_channels);
}

std::unique_ptr<AudioCapturer> CreateWavFileCapturer(const std::string& path, bool loop,
                                                     std::string* error) {
  auto reader = WavReader::Open(path, error);
  if (!reader) return nullptr;
  if (!ValidFormat(reader->sample_rate(), reader->num_channels())) {
    if (error) *error = path + ": the device needs 8-192 kHz in 10 ms steps and 1-8 channels";
    return nullptr;
  }
  return std::make_unique<WavFileCapturer>(std::move(reader), loop);
}

std::unique_ptr<AudioRenderer> CreateDiscardRenderer(int sampling_frequency_hz,
                                                     int num_channels) {
  if (!ValidFormat(sampling_frequency_hz, num_channels)) return nullptr;
  return std::make_unique<DiscardRenderer>(sampling_frequency_hz, num_channels);
}

std::unique_ptr<AudioRenderer> CreateWavFileRenderer(const std::string& path,
                                                     int sampling_frequency_hz, int num_channels,
                                                     std::string* error) {
  if (!ValidFormat(sampling_frequency_hz, num_channels)) {
    if (error) *error = "unsupported renderer format";
    return nullptr;
  }
  auto writer = WavWriter::Open(path, sampling_frequency_hz, num_channels, error);
  if (!writer) return nullptr;
  return std::make_unique<WavFileRenderer>(std::move(writer));
}

RecordingRenderer::RecordingRenderer(int sampling_frequency_hz, int num_channels,
                                     size_t max_samples)
    : sampling_frequency_hz_(sampling_frequency_hz),
      num_channels_(num_channels),
      max_samples_(max_samples) {}

bool RecordingRenderer::Render(const int16_t* buffer, size_t samples_per_channel) {
  MutexLock lock(&lock_);
  ++blocks_;
  const size_t count = samples_per_channel * num_channels_;
  const size_t room = max_samples_ - std::min(max_samples_, samples_.size());
  samples_.insert(samples_.end(), buffer, buffer + std::min(room, count));
  return true;
}

std::vector<int16_t> RecordingRenderer::samples() const {
  MutexLock lock(&lock_);
  return samples_;
}

size_t RecordingRenderer::blocks() const {
  MutexLock lock(&lock_);
  return blocks_;
}

}  // namespace webrtc
