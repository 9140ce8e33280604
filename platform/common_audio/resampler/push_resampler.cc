#include "common_audio/resampler/include/push_resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr int kMaxRateHz = 384000;
constexpr size_t kMaxChannels = 8;
// Transparent for speech and music at a CPU cost fit for every 10 ms block.
constexpr int kQuality = 5;

bool ProcessBlock(SpeexResamplerState* st, const int16_t* src, spx_uint32_t* in_len, int16_t* dst,
                  spx_uint32_t* out_len) {
  return speex_resampler_process_interleaved_int(st, src, in_len, dst, out_len) ==
         RESAMPLER_ERR_SUCCESS;
}

bool ProcessBlock(SpeexResamplerState* st, const float* src, spx_uint32_t* in_len, float* dst,
                  spx_uint32_t* out_len) {
  return speex_resampler_process_interleaved_float(st, src, in_len, dst, out_len) ==
         RESAMPLER_ERR_SUCCESS;
}

}  // namespace

template <typename T>
struct PushResampler<T>::State {
  SpeexResamplerState* resampler = nullptr;
  ~State() {
    if (resampler) speex_resampler_destroy(resampler);
  }
};

template <typename T>
PushResampler<T>::PushResampler() : state_(new State) {}

template <typename T>
PushResampler<T>::~PushResampler() {
  delete state_;
}

template <typename T>
int PushResampler<T>::InitializeIfNeeded(int src_sample_rate_hz, int dst_sample_rate_hz,
                                         size_t num_channels) {
  if (src_sample_rate_hz == src_sample_rate_hz_ && dst_sample_rate_hz == dst_sample_rate_hz_ &&
      num_channels == num_channels_) {
    return 0;
  }
  if (src_sample_rate_hz <= 0 || dst_sample_rate_hz <= 0 || src_sample_rate_hz > kMaxRateHz ||
      dst_sample_rate_hz > kMaxRateHz || src_sample_rate_hz % 100 != 0 ||
      dst_sample_rate_hz % 100 != 0 || num_channels < 1 || num_channels > kMaxChannels) {
    return -1;
  }
  if (state_->resampler) {
    speex_resampler_destroy(state_->resampler);
    state_->resampler = nullptr;
  }
  src_sample_rate_hz_ = 0;
  dst_sample_rate_hz_ = 0;
  num_channels_ = 0;
  if (src_sample_rate_hz != dst_sample_rate_hz) {
    int err = RESAMPLER_ERR_SUCCESS;
    state_->resampler = speex_resampler_init(static_cast<spx_uint32_t>(num_channels),
                                             static_cast<spx_uint32_t>(src_sample_rate_hz),
                                             static_cast<spx_uint32_t>(dst_sample_rate_hz),
                                             kQuality, &err);
    if (!state_->resampler || err != RESAMPLER_ERR_SUCCESS) {
      RTC_LOG(LS_ERROR) << "Resampler setup failed: " << speex_resampler_strerror(err);
      state_->resampler = nullptr;
      return -1;
    }
  }
  src_sample_rate_hz_ = src_sample_rate_hz;
  dst_sample_rate_hz_ = dst_sample_rate_hz;
  num_channels_ = num_channels;
  return 0;
}

template <typename T>
int PushResampler<T>::Resample(const T* src, size_t src_length, T* dst, size_t dst_capacity) {
  if (num_channels_ == 0 || !src || !dst) return -1;
  const size_t src_frames = static_cast<size_t>(src_sample_rate_hz_ / 100);
  const size_t dst_frames = static_cast<size_t>(dst_sample_rate_hz_ / 100);
  if (src_length != src_frames * num_channels_ || dst_capacity < dst_frames * num_channels_) {
    return -1;
  }
  if (src_sample_rate_hz_ == dst_sample_rate_hz_) {
    std::memmove(dst, src, src_length * sizeof(T));
    return static_cast<int>(src_length);
  }
  spx_uint32_t in_len = static_cast<spx_uint32_t>(src_frames);
  spx_uint32_t out_len = static_cast<spx_uint32_t>(dst_frames);
  if (!ProcessBlock(state_->resampler, src, &in_len, dst, &out_len)) return -1;
  // The block is always whole: should the resampler ever owe a sample, the
  // shortfall repeats the last one rather than leaving garbage.
  const size_t written = static_cast<size_t>(out_len) * num_channels_;
  const size_t total = dst_frames * num_channels_;
  for (size_t i = written; i < total; ++i) {
    dst[i] = written >= num_channels_ ? dst[i - num_channels_] : T(0);
  }
  return static_cast<int>(total);
}

template class PushResampler<int16_t>;
template class PushResampler<float>;

}  // namespace webrtc
