#ifndef AUDIO_REMIX_RESAMPLE_H_
#define AUDIO_REMIX_RESAMPLE_H_

#include <cstddef>
#include <cstdint>

#include "api/audio/audio_frame.h"
#include "common_audio/resampler/include/push_resampler.h"

namespace webrtc {
namespace voe {

// Writes one 10 ms block of interleaved `src` into `dst` at `dst_rate` with
// `dst_channels`: channels first (mono is duplicated, more channels are
// averaged down to mono, or the first ones kept), then the rate through
// `resampler`, whose state carries over between blocks. False, with `dst`
// untouched or partly written, when the formats cannot be converted.
bool RemixAndResample(const int16_t* src, size_t frames, size_t channels, int src_rate,
                      int dst_rate, size_t dst_channels, PushResampler<int16_t>* resampler,
                      AudioFrame* dst);

}  // namespace voe
}  // namespace webrtc

#endif  // AUDIO_REMIX_RESAMPLE_H_
