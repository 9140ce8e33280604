#include "modules/audio_processing/om_lsa/noise_suppressor_lsa.h"

#include <algorithm>
#include <utility>

#include "modules/audio_processing/om_lsa/lsa_gain_table.h"
#include "rtc_base/logging.h"

namespace webrtc {

namespace {

constexpr int kLargeFrameRateHz = 23000;

size_t FrameSizeFor(int sample_rate_hz) { return sample_rate_hz < kLargeFrameRateHz ? 256 : 1024; }

}  // namespace

void NoiseSuppressorLsa::SampleFifo::Write(const float* samples, size_t count) {
  const size_t capacity = data_.size();
  count = std::min(count, capacity - size_);
  const size_t start = (read_ + size_) % capacity;
  const size_t first = std::min(count, capacity - start);
  std::copy(samples, samples + first, data_.begin() + start);
  std::copy(samples + first, samples + count, data_.begin());
  size_ += count;
}

void NoiseSuppressorLsa::SampleFifo::Read(float* samples, size_t count) {
  const size_t capacity = data_.size();
  count = std::min(count, size_);
  const size_t first = std::min(count, capacity - read_);
  std::copy(data_.begin() + read_, data_.begin() + read_ + first, samples);
  std::copy(data_.begin(), data_.begin() + (count - first), samples + first);
  read_ = (read_ + count) % capacity;
  size_ -= count;
}

NoiseSuppressorLsa::NoiseSuppressorLsa(int sample_rate_hz,
                                       size_t num_channels,
                                       const std::string& gain_table_path)
    : sample_rate_hz_(sample_rate_hz),
      num_channels_(num_channels),
      frame_size_(FrameSizeFor(sample_rate_hz)),
      // Room for a full block of output on top of a block waiting to be read.
      fifo_(2 * kMaxBlockFrames) {
  RTC_LOG(LS_INFO) << "noise suppressor LSA sample_rate_hz:" << sample_rate_hz
                   << ",num_channels:" << num_channels << ",gvalue2_path:" << gain_table_path;
  std::vector<int32_t> gains;
  status_ = lsa::LoadGainTable(gain_table_path, &gains);
  if (status_ < 0)
    return;
  core_ = std::make_unique<lsa::LsaFramer>(frame_size_, 1, std::move(gains));
  status_ = core_->status();
  input_.resize(kMaxBlockFrames);
  output_.resize(core_->max_output());
}

NoiseSuppressorLsa::~NoiseSuppressorLsa() = default;

bool NoiseSuppressorLsa::IsOk() const { return core_ != nullptr && status_ >= 0; }

int NoiseSuppressorLsa::status() const { return status_; }

void NoiseSuppressorLsa::Process(float* const* channels, size_t num_channels, size_t num_frames) {
  if (!IsOk() || channels == nullptr || num_channels == 0 || num_frames == 0)
    return;
  if (num_frames > kMaxBlockFrames) {
    if (!warned_long_block_)
      RTC_LOG(LS_WARNING) << "noise suppressor LSA skips blocks of " << num_frames << " samples";
    warned_long_block_ = true;
    return;
  }
  std::copy(channels[0], channels[0] + num_frames, input_.begin());
  const int produced = core_->Process(input_.data(), num_frames, output_.data());
  if (produced < 0) {
    status_ = produced;
    RTC_LOG(LS_ERROR) << "noise suppressor LSA failed: " << produced;
    return;
  }
  fifo_.Write(output_.data(), static_cast<size_t>(produced));
  if (!started_) {
    // Start once the delay covers the most the framing can hold back.
    const size_t max_pending = frame_size_ + frame_size_ / 2 - 1;
    started_ = passed_ >= max_pending;
    passed_ += num_frames;
  }
  if (!started_ || fifo_.size() < num_frames)
    return;  // the block passes unchanged
  fifo_.Read(channels[0], num_frames);
  for (size_t c = 1; c < num_channels; ++c) {
    if (channels[c] != nullptr)
      std::copy(channels[0], channels[0] + num_frames, channels[c]);
  }
}

}  // namespace webrtc
