/*
 * Feeds one player's audio to the mixer in 10 ms blocks. Each pull checks the state flags, adapts
 * to the requested rate, compares the audio delivered so far with the time elapsed, and then
 * mutes, reads one block or reads several to catch up. ReadSamples does the reading: provider to
 * decode buffer, resampler, then a ring of interleaved 16-bit samples from which whole blocks are
 * cut. Pause, send source and statistics each have their own lock, because other threads may
 * change or read them while the mixer pulls.
 */
#include "modules/media_player/playback_audio_mixer_source.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {
// Drift of up to two 10 ms blocks, in either direction, is left alone.
constexpr int64_t kPaceThresholdMs = 20;
}  // namespace

PlaybackAudioMixerSource::PlaybackAudioMixerSource(int player_id, int input_rate, int channels,
                                                   int sample_format, int output_rate,
                                                   bool enable_sync_fix,
                                                   MediaPlayerAudioProvider* provider)
    : player_id_(player_id),
      input_rate_(input_rate),
      channels_(channels),
      sample_format_(sample_format),
      enable_sync_fix_(enable_sync_fix),
      provider_(provider),
      output_rate_(output_rate),
      output_samples_(output_rate / 100) {
  const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(sample_format));
  RTC_LOG(LS_INFO) << "mediaplayerplay playback, sample_rate[" << input_rate
                   << "], channel_num[" << channels << "], format[" << (name ? name : "none")
                   << "], enable_sync_fix_:" << enable_sync_fix;
  // Without a usable rate and channel count the source stays uninitialised, and
  // GetAudioFrameWithInfo answers muted before it touches the missing resampler.
  if (input_rate < 1 || channels < 1) return;
  // Must be set before RebuildResampler, which sizes its output buffer from it.
  input_samples_ = input_rate / 100;
  RebuildResampler();
  const int ret = av_samples_alloc_array_and_samples(
      &decode_buffer_, nullptr, channels, input_samples_,
      static_cast<AVSampleFormat>(sample_format), 1);
  if (ret < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(ret, text, sizeof(text));
    RTC_LOG(LS_ERROR) << "mediaplayerplay AudioSourceCompressed:: alloc decode buffer fail: "
                      << text;
    // A failed allocation surfaces on the first pull: ReadSamples returns kNoDecodeBuffer and
    // error_ is latched.
    decode_buffer_ = nullptr;
  }
  initialized_ = true;
}

PlaybackAudioMixerSource::~PlaybackAudioMixerSource() {
  // FFmpeg allocates the samples of all channels as one block, reachable through the first
  // pointer, and the pointer array separately, so both are freed, samples first.
  if (decode_buffer_) av_freep(&decode_buffer_[0]);
  av_freep(&decode_buffer_);
}

void PlaybackAudioMixerSource::RebuildResampler() {
  resampler_ = std::make_unique<AudioResampler>(static_cast<AVSampleFormat>(sample_format_),
                                                input_rate_, channels_, AV_SAMPLE_FMT_S16,
                                                output_rate_, channels_);
  // Room for one converted 10 ms input block. For 48000 Hz mono 16-bit the input is 480 * 1 * 2 =
  // 960 bytes. The buffer depends on the output rate too, so it is resized with each new
  // resampler.
  resampled_.resize(resampler_->OutputBytes(input_samples_ * channels_ *
                                            std::max(1, av_get_bytes_per_sample(
                                                static_cast<AVSampleFormat>(sample_format_)))));
}

void PlaybackAudioMixerSource::SetSendSource(std::shared_ptr<SendAudioMixerSource> source) {
  std::lock_guard<std::mutex> lock(send_lock_);
  send_source_ = std::move(source);
}

std::shared_ptr<SendAudioMixerSource> PlaybackAudioMixerSource::GetSendSource() const {
  std::lock_guard<std::mutex> lock(send_lock_);
  return send_source_;
}

void PlaybackAudioMixerSource::SetPause(bool pause) {
  std::lock_guard<std::mutex> lock(pause_lock_);
  // A repeated call must not move pause_start_ms_, or part of the pause would be missing from the
  // total.
  if (paused_ == pause) return;
  paused_ = pause;
  RTC_LOG(LS_INFO) << "mediaplayerplay pause play, pause[" << pause << "]";
  const int64_t now = rtc::TimeMillis();
  if (pause) {
    pause_start_ms_ = now;
  } else if (pause_start_ms_ > 0) {
    // The pull subtracts this total from the elapsed time. Otherwise a pause of 5 s would look
    // like playout being 5 s behind, and the sync fix would throw away audio to catch up.
    paused_total_ms_ += now - pause_start_ms_;
    pause_start_ms_ = 0;
  }
}

void PlaybackAudioMixerSource::GetRates(int* mix, int* mute, int* drop) {
  const int64_t now = rtc::TimeMillis();
  std::lock_guard<std::mutex> lock(stats_lock_);
  *mix = static_cast<int>(mix_rate_.Rate(now).value_or(0));
  *mute = static_cast<int>(mute_rate_.Rate(now).value_or(0));
  *drop = static_cast<int>(drop_rate_.Rate(now).value_or(0));
}

// Returns the bytes written for one block, 0 when there is nothing to deliver now, or a negative
// code. It loops because one input block may convert to less than one output block.
int PlaybackAudioMixerSource::ReadSamples(int16_t* destination) {
  if (!decode_buffer_) return kNoDecodeBuffer;
  const size_t chunk = static_cast<size_t>(output_samples_) * channels_;
  const int bps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(sample_format_));
  const int full_bytes = input_samples_ * bps * channels_;
  for (;;) {
    if (ring_.size() >= chunk) {
      // The first block goes out as silence and its samples are discarded from the ring.
      if (first_chunk_) {
        std::memset(destination, 0, chunk * sizeof(int16_t));
        first_chunk_ = false;
      } else {
        std::copy(ring_.begin(), ring_.begin() + chunk, destination);
      }
      ring_.erase(ring_.begin(), ring_.begin() + chunk);
      return static_cast<int>(chunk * sizeof(int16_t));
    }
    const int read = provider_->ReadAudio(decode_buffer_, input_samples_);
    if (read < full_bytes) {
      if (read <= 0) {
        std::memset(destination, 0, chunk * sizeof(int16_t));
        // The end is looked for only once a read brings nothing, so data handed out before it is
        // still played.
        if (provider_->IsFinished()) return kFinished;
        if (read < 0) return read;
        return 0;
      }
      // A short read (an underrun of a network stream) keeps what came;
      // the rest of the block is silence.
      const int converted = resampler_->Convert(decode_buffer_, read, resampled_.data());
      if (converted < 0) return converted;
      const int16_t* s = reinterpret_cast<const int16_t*>(resampled_.data());
      ring_.insert(ring_.end(), s, s + converted / 2);
      // Pads to the next block boundary: 200 samples with a chunk of 480 become 480, and the next
      // pass of the loop delivers them.
      if (ring_.size() % chunk) ring_.resize((ring_.size() / chunk + 1) * chunk, 0);
      continue;
    }
    const int converted = resampler_->Convert(decode_buffer_, read, resampled_.data());
    if (converted < 0) return converted;
    const int16_t* s = reinterpret_cast<const int16_t*>(resampled_.data());
    ring_.insert(ring_.end(), s, s + converted / 2);
    if (converted == 0) return 0;
  }
}

webrtc::AudioMixer::Source::AudioFrameInfo PlaybackAudioMixerSource::GetAudioFrameWithInfo(
    int sample_rate_hz, webrtc::AudioFrame* audio_frame) {
  // Answering before the provider is read leaves its data unconsumed. ClearFinished lifts
  // finished_, but error_ stays set for the life of the object.
  if (paused_ || stopped_ || finished_ || error_ || !initialized_) {
    return AudioFrameInfo::kMuted;
  }
  const int64_t now = rtc::TimeMillis();
  {
    std::lock_guard<std::mutex> lock(stats_lock_);
    mix_rate_.Update(1, now);
  }
  if (sample_rate_hz != output_rate_ && sample_rate_hz > 0) {
    output_rate_ = sample_rate_hz;
    output_samples_ = sample_rate_hz / 100;
    // The samples in the ring have the old rate and can't be mixed with those of the new
    // resampler.
    ring_.clear();
    RebuildResampler();
    rate_changed_ = true;
    RTC_LOG(LS_INFO) << "mediaplayerplay output_sample_rate_[" << sample_rate_hz << "]";
  }
  if (start_ms_ == 0) start_ms_ = now;
  bool behind = false;
  int64_t elapsed = 0;
  {
    std::lock_guard<std::mutex> lock(pause_lock_);
    elapsed = now - start_ms_ - paused_total_ms_;
  }
  int64_t delivered = delivered_samples_ * 1000 / output_rate_;
  if (enable_sync_fix_ && delivered - elapsed > kPaceThresholdMs) {
    // One skipped pull covers 10 ms: with 50 ms delivered after 20 ms elapsed, (50 - 20) / 10 = 3
    // pulls are muted.
    skip_count_ = static_cast<int>((delivered - elapsed) / 10);
    RTC_LOG(LS_INFO) << "mediaplayerplay AudioSourceCompressed::GetAudioFrameWithInfo consume "
                        "too fast, take "
                     << skip_count_ << " break, data_duration[" << delivered
                     << "], time_elapsed[" << elapsed << "]";
  } else if (elapsed >= delivered && skip_count_ > 0) {
    RTC_LOG(LS_INFO) << "mediaplayerplay AudioSourceCompressed::GetAudioFrameWithInfo consume "
                        "stop break early, "
                     << skip_count_ << " left";
    skip_count_ = 0;
  }
  if (enable_sync_fix_ && elapsed - delivered > kPaceThresholdMs) behind = true;
  if (skip_count_ >= 1) {
    --skip_count_;
    std::lock_guard<std::mutex> lock(stats_lock_);
    mute_rate_.Update(1, now);
    return AudioFrameInfo::kMuted;
  }
  audio_frame->UpdateFrame(0, nullptr, output_samples_, output_rate_,
                           webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadActive,
                           channels_);
  // Each further read overwrites the same frame, so when catching up the last block is heard and
  // the earlier ones count as drops. At 20 ms delivered and 50 ms elapsed, three reads reach 50.
  int chunks = 0;
  for (;;) {
    const int ret = ReadSamples(audio_frame->mutable_data());
    if (ret < 0) {
      if (ret == kFinished) {
        if (!finished_) {
          RTC_LOG(LS_INFO) << "mediaplayerplay AudioSourceCompressed::GetAudioFrameWithInfo "
                              "music finished "
                           << player_id_;
        }
        finished_ = true;
      } else {
        RTC_LOG(LS_ERROR) << "mediaplayerplay AudioSourceCompressed::GetAudioFrameWithInfo "
                             "music error "
                          << player_id_ << ", code " << ret;
        error_ = true;
      }
      return AudioFrameInfo::kError;
    }
    if (ret == 0) break;
    ++chunks;
    if (chunks > 1) {
      std::lock_guard<std::mutex> lock(stats_lock_);
      drop_rate_.Update(1, now);
    }
    // Bytes to samples per channel: 960 bytes of mono are 480 samples.
    delivered_samples_ += ret / channels_ / 2;
    delivered = delivered_samples_ * 1000 / output_rate_;
    if (!behind || delivered >= elapsed) break;
  }
  if (chunks > 1) {
    RTC_LOG(LS_INFO) << "mediaplayerplay AudioSourceCompressed::GetAudioFrameWithInfo consume "
                        "too slow, hurry up "
                     << chunks;
  }
  {
    std::lock_guard<std::mutex> lock(send_lock_);
    if (send_source_) {
      // The new format must reach the send source before the first block that uses it.
      if (rate_changed_) send_source_->SetFormat(output_rate_, channels_);
      send_source_->PushAudio(audio_frame->data(),
                              static_cast<size_t>(channels_) * output_samples_ * 2);
    }
    rate_changed_ = false;
  }
  // Applied after the push, so the playout volume doesn't change what is sent.
  const float gain = gain_;
  if (gain != 1.0f) {
    ApplyGainSaturating(audio_frame->mutable_data(), audio_frame->total_samples(), gain);
  }
  return AudioFrameInfo::kNormal;
}

}  // namespace zelk
