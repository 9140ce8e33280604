#include "modules/audio_mixer/audio_mixer_impl.h"

#include <algorithm>
#include <cmath>

#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

constexpr int kNativeRates[] = {8000, 16000, 32000, 48000};
constexpr int kDefaultRate = 48000;
// The limiter keeps peaks this far below full scale.
constexpr float kLimit = 32767.0f;
// Gain regained per 10 ms after the limiter cut in: about 0.5 s from a
// halving back to unity, slow enough not to pump.
constexpr float kReleasePerFrame = 0.02f;

// Copies `frame` into `mix` (channels converted to `out_channels`), added.
void AddToMix(const AudioFrame& frame, size_t out_channels, float* mix) {
  const int16_t* data = frame.data();
  const size_t in_channels = frame.num_channels();
  const size_t frames = frame.samples_per_channel();
  for (size_t i = 0; i < frames; ++i) {
    const int16_t* in = data + i * in_channels;
    float* out = mix + i * out_channels;
    if (in_channels == out_channels) {
      for (size_t c = 0; c < out_channels; ++c) out[c] += in[c];
    } else if (out_channels == 1) {
      // Down to mono: the mean of the channels.
      float sum = 0;
      for (size_t c = 0; c < in_channels; ++c) sum += in[c];
      out[0] += sum / static_cast<float>(in_channels);
    } else if (in_channels == 1) {
      for (size_t c = 0; c < out_channels; ++c) out[c] += in[0];
    } else {
      // Unequal multichannel layouts: channels map round-robin.
      for (size_t c = 0; c < out_channels; ++c) out[c] += in[c % in_channels];
    }
  }
}

}  // namespace

rtc::scoped_refptr<AudioMixerImpl> AudioMixerImpl::Create(size_t max_mixed_sources) {
  return new rtc::RefCountedObject<AudioMixerImpl>(max_mixed_sources);
}

AudioMixerImpl::AudioMixerImpl(size_t max_mixed_sources) : max_mixed_sources_(max_mixed_sources) {}
AudioMixerImpl::~AudioMixerImpl() = default;

bool AudioMixerImpl::AddSource(Source* audio_source) {
  if (!audio_source) return false;
  MutexLock lock(&lock_);
  for (const auto& e : sources_) {
    if (e.source == audio_source) {
      RTC_LOG(LS_WARNING) << "Source already added to mixer";
      return false;
    }
  }
  sources_.push_back({audio_source, std::make_unique<AudioFrame>()});
  return true;
}

void AudioMixerImpl::RemoveSource(Source* audio_source) {
  MutexLock lock(&lock_);
  sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                [audio_source](const SourceEntry& e) {
                                  return e.source == audio_source;
                                }),
                 sources_.end());
}

int AudioMixerImpl::ChooseOutputRate() const {
  int wanted = 0;
  for (const auto& e : sources_) wanted = std::max(wanted, e.source->PreferredSampleRate());
  if (wanted <= 0) return kDefaultRate;
  for (int rate : kNativeRates) {
    if (rate >= wanted) return rate;
  }
  return kDefaultRate;
}

void AudioMixerImpl::Mix(size_t number_of_channels, AudioFrame* audio_frame_for_mixing) {
  if (!audio_frame_for_mixing) return;
  if (number_of_channels < 1 || number_of_channels > 8) {
    RTC_LOG(LS_ERROR) << "Mixer asked for " << number_of_channels << " channels";
    return;
  }
  MutexLock lock(&lock_);
  const int rate = ChooseOutputRate();
  output_sample_rate_hz_ = rate;
  const size_t frames = static_cast<size_t>(rate / 100);
  const size_t total = frames * number_of_channels;

  mix_buffer_.assign(total, 0.0f);
  std::vector<const AudioFrame*> contributing;
  bool any_active = false;
  struct Candidate {
    SourceEntry* entry;
    double energy;
  };
  std::vector<Candidate> candidates;
  for (auto& e : sources_) {
    AudioFrame* frame = e.frame.get();
    frame->Reset();
    const Source::AudioFrameInfo info = e.source->GetAudioFrameWithInfo(rate, frame);
    if (info != Source::AudioFrameInfo::kNormal || frame->muted()) {
      e.mixed_last = false;
      continue;
    }
    // A source that ignored the rate it was asked for cannot be mixed.
    if (frame->sample_rate_hz() != rate || frame->samples_per_channel() != frames ||
        frame->num_channels() == 0) {
      RTC_LOG(LS_WARNING) << "Mixer source " << e.source->Ssrc() << " gave "
                          << frame->samples_per_channel() << " samples at "
                          << frame->sample_rate_hz() << " Hz; skipped";
      e.mixed_last = false;
      continue;
    }
    double energy = 0;
    const int16_t* d = frame->data();
    const size_t n = frame->samples_per_channel() * frame->num_channels();
    for (size_t i = 0; i < n; ++i) energy += static_cast<double>(d[i]) * d[i];
    candidates.push_back({&e, energy});
  }
  const size_t keep = max_mixed_sources_ == 0 ? candidates.size()
                                              : std::min(max_mixed_sources_, candidates.size());
  // Loudest first; ties keep the order of addition.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.energy > b.energy; });
  for (size_t k = 0; k < candidates.size(); ++k) {
    SourceEntry& e = *candidates[k].entry;
    const bool mixed = k < keep;
    if (!mixed && !e.mixed_last) continue;
    AudioFrame* frame = e.frame.get();
    if (!mixed) {
      // Leaving the loudest set: faded out over this block.
      int16_t* d = frame->mutable_data();
      const size_t ch = frame->num_channels();
      for (size_t i = 0; i < frames; ++i) {
        const float g = 1.0f - static_cast<float>(i + 1) / static_cast<float>(frames);
        for (size_t c = 0; c < ch; ++c) {
          d[i * ch + c] = static_cast<int16_t>(std::lrintf(d[i * ch + c] * g));
        }
      }
    }
    e.mixed_last = mixed;
    AddToMix(*frame, number_of_channels, mix_buffer_.data());
    contributing.push_back(frame);
    any_active |= frame->vad_activity_ == AudioFrame::kVadActive;
  }

  audio_frame_for_mixing->Reset();
  audio_frame_for_mixing->SetLayout(frames, rate, number_of_channels);
  audio_frame_for_mixing->speech_type_ = AudioFrame::kNormalSpeech;
  audio_frame_for_mixing->vad_activity_ =
      any_active ? AudioFrame::kVadActive : AudioFrame::kVadPassive;
  if (contributing.empty()) {
    limiter_gain_ = 1.0f;
    return;  // stays muted: silence
  }
  if (contributing.size() == 1) {
    audio_frame_for_mixing->timestamp_ = contributing[0]->timestamp_;
    audio_frame_for_mixing->elapsed_time_ms_ = contributing[0]->elapsed_time_ms_;
    audio_frame_for_mixing->ntp_time_ms_ = contributing[0]->ntp_time_ms_;
  }

  float peak = 0.0f;
  for (float v : mix_buffer_) peak = std::max(peak, std::fabs(v));
  const float target = peak > kLimit ? kLimit / peak : 1.0f;
  const float previous = limiter_gain_;
  // Down at once (the whole block at the new gain, so no sample overshoots);
  // up slowly, ramped across the block.
  const float next = target < previous ? target : std::min(target, previous + kReleasePerFrame);
  int16_t* out = audio_frame_for_mixing->mutable_data();
  for (size_t i = 0; i < total; ++i) {
    float gain = next;
    if (next > previous) {
      const float pos = static_cast<float>(i / number_of_channels + 1) / static_cast<float>(frames);
      gain = previous + (next - previous) * pos;
    }
    const float v = mix_buffer_[i] * gain;
    out[i] = static_cast<int16_t>(std::lrintf(std::min(32767.0f, std::max(-32768.0f, v))));
  }
  limiter_gain_ = next;
}

int AudioMixerImpl::output_sample_rate_hz() const {
  MutexLock lock(&lock_);
  return output_sample_rate_hz_;
}

float AudioMixerImpl::limiter_gain() const {
  MutexLock lock(&lock_);
  return limiter_gain_;
}

size_t AudioMixerImpl::source_count() const {
  MutexLock lock(&lock_);
  return sources_.size();
}

}  // namespace webrtc
