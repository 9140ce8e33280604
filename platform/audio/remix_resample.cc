#include "audio/remix_resample.h"

#include <algorithm>
#include <vector>

namespace webrtc {
namespace voe {

bool RemixAndResample(const int16_t* src, size_t frames, size_t channels, int src_rate,
                      int dst_rate, size_t dst_channels, PushResampler<int16_t>* resampler,
                      AudioFrame* dst) {
  if (src == nullptr || channels == 0 || dst_channels == 0 || dst_channels > 8 || channels > 8 ||
      src_rate <= 0 || dst_rate <= 0 || frames != static_cast<size_t>(src_rate / 100))
    return false;
  const size_t dst_frames = static_cast<size_t>(dst_rate / 100);
  if (dst_frames * dst_channels > AudioFrame::kMaxDataSizeSamples) return false;

  std::vector<int16_t> mixed(frames * dst_channels);
  for (size_t f = 0; f < frames; ++f) {
    const int16_t* in = src + f * channels;
    int16_t* out = mixed.data() + f * dst_channels;
    if (dst_channels == channels) {
      std::copy(in, in + channels, out);
    } else if (dst_channels == 1) {
      int sum = 0;
      for (size_t c = 0; c < channels; ++c) sum += in[c];
      out[0] = static_cast<int16_t>(sum / static_cast<int>(channels));
    } else {
      for (size_t c = 0; c < dst_channels; ++c) out[c] = in[std::min(c, channels - 1)];
    }
  }
  if (!dst->SetLayout(dst_frames, dst_rate, dst_channels)) return false;
  int16_t* out = dst->mutable_data();
  if (src_rate == dst_rate) {
    std::copy(mixed.begin(), mixed.end(), out);
    return true;
  }
  if (resampler->InitializeIfNeeded(src_rate, dst_rate, dst_channels) != 0) return false;
  return resampler->Resample(mixed.data(), mixed.size(), out, dst_frames * dst_channels) ==
         static_cast<int>(dst_frames * dst_channels);
}

}  // namespace voe
}  // namespace webrtc
