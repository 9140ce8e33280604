/*
 * Wraps a libswresample context that is set up once in the constructor and used by Convert for
 * block after block. Sizes go in and out as bytes over all channels, and InputSamples turns them
 * into samples per channel for both OutputBytes and Convert. A caller asks OutputBytes for the
 * room, allocates it, then converts. The context keeps filter state between calls, so the blocks
 * of one stream have to be passed in order.
 */
#include "modules/audio_effecter/ffmpeg_audio_resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <string>

#include "rtc_base/logging.h"

namespace zelk {
namespace {

// A count of zero also yields stereo here; it is InputSamples that turns down an input count below
// one.
AVChannelLayout LayoutFor(int channels) {
  AVChannelLayout layout;
  if (channels == 1) {
    layout = AV_CHANNEL_LAYOUT_MONO;
  } else {
    layout = AV_CHANNEL_LAYOUT_STEREO;
  }
  return layout;
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof(text));
  return text;
}

}  // namespace

AudioResampler::AudioResampler(AVSampleFormat in_format, int in_rate,
                               int in_channels, AVSampleFormat out_format,
                               int out_rate, int out_channels)
    : in_format_(in_format),
      in_rate_(in_rate),
      in_channels_(in_channels),
      out_format_(out_format),
      out_rate_(out_rate),
      out_channels_(out_channels) {
  AVChannelLayout in_layout = LayoutFor(in_channels);
  AVChannelLayout out_layout = LayoutFor(out_channels);
  int error = swr_alloc_set_opts2(&swr_, &out_layout, out_format, out_rate,
                                  &in_layout, in_format, in_rate, 0, nullptr);
  if (error < 0 || !swr_) {
    RTC_LOG(LS_ERROR) << "AudioResampler:: swr_alloc fail";
    // swr_free also resets the pointer to null, which is what IsReady and Convert test.
    swr_free(&swr_);
    return;
  }
  error = swr_init(swr_);
  if (error < 0) {
    RTC_LOG(LS_ERROR) << "AudioResampler swr_init fail: " << ErrorText(error);
    swr_free(&swr_);
  }
}

AudioResampler::~AudioResampler() { swr_free(&swr_); }

// Samples per channel: 1920 bytes of 16-bit stereo give 1920 / 2 / 2 = 480. An unusable format,
// channel count or size gives -1.
int AudioResampler::InputSamples(int in_bytes) const {
  const int bytes_per_sample = av_get_bytes_per_sample(in_format_);
  if (in_channels_ < 1 || bytes_per_sample <= 0 || in_bytes < 0) return -1;
  return in_bytes / in_channels_ / bytes_per_sample;
}

int AudioResampler::OutputBytes(int in_bytes) const {
  const int in_samples = InputSamples(in_bytes);
  const int bytes_per_sample = av_get_bytes_per_sample(out_format_);
  if (in_samples < 0 || in_rate_ <= 0 || out_rate_ <= 0 ||
      bytes_per_sample <= 0) {
    return 0;
  }
  // Rounded up so that a fractional last sample has room: one sample from 44100 to 48000 Hz is
  // 1.09 and counts as 2.
  const int64_t out_samples =
      av_rescale_rnd(in_samples, out_rate_, in_rate_, AV_ROUND_UP);
  return static_cast<int>(out_samples) * bytes_per_sample * out_channels_;
}

int AudioResampler::Convert(const uint8_t* const* in_planes, int in_bytes,
                            uint8_t* out) {
  const int in_samples = InputSamples(in_bytes);
  if (!swr_ || in_samples < 0 || !out) return kNotSetUp;
  // The same rounding as in OutputBytes, so swr_convert is limited to the room the caller was told
  // to provide.
  const int out_capacity = static_cast<int>(
      av_rescale_rnd(in_samples, out_rate_, in_rate_, AV_ROUND_UP));
  uint8_t* out_planes[1] = {out};
  // Planar output would need a plane per channel; the callers want
  // interleaved 16-bit, and only one plane is handed in.
  if (av_sample_fmt_is_planar(out_format_) && out_channels_ > 1) {
    return kNotSetUp;
  }
  const int converted =
      swr_convert(swr_, out_planes, out_capacity,
                  const_cast<const uint8_t**>(in_planes), in_samples);
  if (converted < 0) {
    RTC_LOG(LS_ERROR) << "AudioResampler convert fail: " << ErrorText(converted);
    return kConvertFailed;
  }
  // May be less than OutputBytes promised, since the filter can hold samples back for the next
  // call.
  return converted * av_get_bytes_per_sample(out_format_) * out_channels_;
}

}  // namespace zelk
