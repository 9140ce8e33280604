/*
 * Plays one music file as a mixer source. The mixer's pull goes from GetAudioFrameWithInfo to
 * ReadChunk, which reads from the decoder, converts to 16-bit at the output rate, passes through
 * Append with its optional pitch and tempo change, and cuts 10 ms blocks from fifo_. The block
 * goes to the send source, if there is one, and then with the volume applied into the mixer's
 * frame. A separate thread reports progress until the music is stopped, finished or failed.
 * soundtouch_lock_, send_lock_ and observer_lock_ guard the parts that setters may change during
 * playback.
 */
#include "modules/audio_effecter/music_audio_player_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <SoundTouch.h>

#include "rtc_base/location.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace zelk {
namespace {

constexpr uint32_t kProgressMessage = 99;
constexpr int kProgressIntervalMs = 500;
// Tolerated drift between delivered audio and the clock, in either direction: two blocks of 10 ms.
constexpr int64_t kPaceThresholdMs = 20;

// SoundTouch is built for float samples here: 16-bit audio is converted on
// the way in and out.
void ToFloat(const int16_t* in, size_t n, float* out) {
  for (size_t i = 0; i < n; ++i) out[i] = in[i] / 32768.0f;
}

// Clamped, rounded half away from zero; written so the compiler can
// vectorise it (no library call per sample).
void ToInt16(const float* in, size_t n, int16_t* out) {
  for (size_t i = 0; i < n; ++i) {
    const float v = std::min(32767.0f, std::max(-32768.0f, in[i] * 32768.0f));
    // The clamp comes first, so adding the half cannot leave the range: 32767.5 is cut to 32767
    // and -32768.5 to -32768.
    out[i] = static_cast<int16_t>(v >= 0.0f ? v + 0.5f : v - 0.5f);
  }
}

}  // namespace

MusicAudioPlayerSource::MusicAudioPlayerSource(
    int32_t music_id, const std::string& path, int32_t loop_count, bool loop_forever,
    int64_t start_ms, int64_t end_ms, int output_rate, bool pace_music,
    rtc::scoped_refptr<webrtc::MusicPlayObserver> observer)
    : music_id_(music_id),
      output_rate_(output_rate),
      output_samples_10ms_(output_rate / 100),
      pace_music_(pace_music),
      observer_(std::move(observer)) {
  decoder_ = std::make_unique<AudioFileDecoder>(path, start_ms, end_ms, loop_count, loop_forever,
                                                /*open_codec=*/true);
  sample_rate_ = decoder_->sample_rate();
  channels_ = decoder_->channels();
  sample_format_ = decoder_->sample_format();
  duration_ms_ = decoder_->GetDurationMs();
  const char* format_name = av_get_sample_fmt_name(sample_format_);
  RTC_LOG(LS_INFO) << "music file, sample_rate[" << sample_rate_ << "], channel_num[" << channels_
                   << "], format[" << (format_name ? format_name : "none") << "]";
  // Without a usable format nothing further is built and ready_ is not set here, so pulls stay
  // muted; the observer learns of it through OnStart with a negative code.
  if (sample_rate_ <= 0 || channels_ <= 0) {
    if (auto o = this->observer()) o->OnStart(music_id_, -102);
    return;
  }
  file_samples_10ms_ = sample_rate_ / 100;
  resample_buffer_.resize(static_cast<size_t>(channels_) * output_samples_10ms_);
  resampler_ = std::make_unique<AudioResampler>(sample_format_, sample_rate_, channels_,
                                                AV_SAMPLE_FMT_S16, output_rate_, channels_);
  const int r = av_samples_alloc_array_and_samples(&decode_buffer_, nullptr, channels_,
                                                   file_samples_10ms_, sample_format_, 0);
  if (r < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(r, text, sizeof(text));
    RTC_LOG(LS_ERROR) << "AudioSourceCompressed:: alloc decode buffer fail: " << text;
    // ReadChunk tests for this null and returns kNoBuffer instead of decoding.
    decode_buffer_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(soundtouch_lock_);
    soundtouch_ = std::make_unique<soundtouch::SoundTouch>();
    soundtouch_->setSampleRate(static_cast<unsigned>(output_rate_));
    soundtouch_->setChannels(static_cast<unsigned>(channels_));
    soundtouch_->setPitchOctaves(pitch_);
    // SoundTouch takes the tempo as a change in percent: speed 1.25 becomes +25, speed 1.0 becomes
    // 0.
    soundtouch_->setTempoChange((speed_ - 1.0f) * 100.0f);
  }
  thread_ = rtc::Thread::Create();
  thread_->Start();
  thread_->Post(RTC_FROM_HERE, this, kProgressMessage);
  // Set last, because a pull uses the resampler, the buffers and the stretcher without testing for
  // them.
  ready_ = true;
}

MusicAudioPlayerSource::~MusicAudioPlayerSource() {
  // A progress message that starts after this returns without posting the next one. Clearing and
  // stopping the thread then ensures that no OnMessage is running when the members go away.
  stopped_ = true;
  if (thread_) {
    thread_->Clear(this);
    thread_->Stop();
  }
  ClearMessages();
  if (decode_buffer_) {
    // The planes share one sample block that starts at the first pointer, and the pointer array is
    // a second allocation. The samples go first, since their address is read from the array.
    av_freep(&decode_buffer_[0]);
    av_freep(&decode_buffer_);
  }
}

// Hands out a counted reference, so callers run the callback without holding the lock, and the
// observer outlives a SetObserver that happens meanwhile.
rtc::scoped_refptr<webrtc::MusicPlayObserver> MusicAudioPlayerSource::observer() {
  std::lock_guard<std::mutex> lock(observer_lock_);
  return observer_;
}

void MusicAudioPlayerSource::SetObserver(rtc::scoped_refptr<webrtc::MusicPlayObserver> o) {
  std::lock_guard<std::mutex> lock(observer_lock_);
  observer_ = std::move(o);
}

int64_t MusicAudioPlayerSource::GetPosition() const { return decoder_->current_position_ms(); }

// GetAudioFrameWithInfo holds the same lock while it pushes, so once this returns, no push to the
// previous source is under way.
void MusicAudioPlayerSource::SetSendSource(AudioMixerSource* source) {
  std::lock_guard<std::mutex> lock(send_lock_);
  send_source_ = source;
}

AudioMixerSource* MusicAudioPlayerSource::GetSendSource() {
  std::lock_guard<std::mutex> lock(send_lock_);
  return send_source_;
}

void MusicAudioPlayerSource::SetPause(bool pause) {
  // A repeated call must not pass: a second pause would move the start of the pause, and a second
  // resume would add the same pause twice.
  if (paused_ == pause) return;
  RTC_LOG(LS_INFO) << "pause play, pause[" << pause << "]";
  if (pause) {
    pause_start_ms_ = rtc::TimeMillis();
  } else {
    // Paused time is taken off the elapsed time in the pacing; without it, a pause of 3 s would
    // look like 3 s of lateness and be skipped over.
    paused_total_ms_ += rtc::TimeMillis() - pause_start_ms_;
  }
  paused_ = pause;
}

void MusicAudioPlayerSource::SetPitch(float octaves) {
  std::lock_guard<std::mutex> lock(soundtouch_lock_);
  // Before the stretcher exists the value is not stored either, so pitch_ keeps matching what the
  // stretcher was given.
  if (pitch_ == octaves || !soundtouch_) return;
  pitch_ = octaves;
  soundtouch_->setPitchOctaves(octaves);
}

void MusicAudioPlayerSource::SetSpeed(float speed) {
  std::lock_guard<std::mutex> lock(soundtouch_lock_);
  if (speed_ == speed || !soundtouch_) return;
  speed_ = speed;
  soundtouch_->setTempoChange((speed - 1.0f) * 100.0f);
}

void MusicAudioPlayerSource::Seek(int64_t ms) {
  decoder_->Seek(ms);
  RTC_LOG(LS_INFO) << "music seek, id[" << music_id_ << "], pos[" << ms << "]";
}

void MusicAudioPlayerSource::OnMessage(rtc::Message* msg) {
  if (msg->message_id != kProgressMessage) return;
  // Returning without a new post ends the chain of progress messages. A pause does not end it: the
  // timer goes on and merely reports nothing.
  if (stopped_ || finished_ || failed_) return;
  if (!paused_) {
    const int64_t position = decoder_->current_position_ms();
    auto o = observer();
    // An unchanged position, for instance while the decoder is behind, is not reported twice.
    if (o && position != last_reported_ms_) {
      o->OnPlayProgress(music_id_, position, duration_ms_);
      last_reported_ms_ = position;
    }
  }
  thread_->PostDelayed(RTC_FROM_HERE, kProgressIntervalMs, this, kProgressMessage);
}

// Runs inside a pull when the mixer asks for another rate. Samples already in fifo_ and in the
// stretcher belong to the old rate and are dropped; the file itself goes on from where the decoder
// stands.
void MusicAudioPlayerSource::ApplyOutputRate(int rate) {
  output_rate_ = rate;
  output_samples_10ms_ = rate / 100;
  resample_buffer_.resize(static_cast<size_t>(channels_) * output_samples_10ms_);
  resampler_ = std::make_unique<AudioResampler>(sample_format_, sample_rate_, channels_,
                                                AV_SAMPLE_FMT_S16, rate, channels_);
  fifo_.clear();
  fifo_read_ = 0;
  {
    std::lock_guard<std::mutex> lock(soundtouch_lock_);
    soundtouch_->clear();
    soundtouch_->setSampleRate(static_cast<unsigned>(rate));
  }
  {
    std::lock_guard<std::mutex> lock(send_lock_);
    // Left for the next push to act on, so the send source gets its new format directly before the
    // first block in it.
    send_format_stale_ = true;
  }
  RTC_LOG(LS_INFO) << "output_sample_rate_[" << rate << "]";
}

webrtc::AudioMixer::Source::AudioFrameInfo MusicAudioPlayerSource::GetAudioFrameWithInfo(
    int sample_rate_hz, webrtc::AudioFrame* frame) {
  // The ready_ test has to come before ApplyOutputRate, which uses the stretcher without a null
  // check.
  if (paused_ || stopped_ || finished_ || failed_ || !ready_) return AudioFrameInfo::kMuted;
  if (sample_rate_hz <= 0) return AudioFrameInfo::kError;
  if (sample_rate_hz != output_rate_) ApplyOutputRate(sample_rate_hz);

  int64_t elapsed = 0, data_ms = 0;
  if (pace_music_) {
    const int64_t now = rtc::TimeMillis();
    // The clock starts at the first pull that gets this far, not at construction.
    if (start_time_ms_ == 0) start_time_ms_ = now;
    elapsed = now - start_time_ms_ - paused_total_ms_;
    // Counts samples per channel: 48000 delivered at 48000 Hz are 1000 ms.
    data_ms = delivered_samples_ * 1000 / output_rate_;
    if (data_ms - elapsed > kPaceThresholdMs) {
      // One muted pull per 10 ms of lead. At 1050 ms delivered and 1000 ms elapsed this is 5; with
      // a pull every 10 ms the count is worked out again while the lead exceeds 20 ms, then runs
      // down, and the sixth pull plays.
      break_count_ = static_cast<int>((data_ms - elapsed) / 10);
      RTC_LOG(LS_INFO) << "AudioSourceCompressed::GetAudioFrameWithInfo consume too fast, take "
                       << break_count_ << " break, data_duration[" << data_ms
                       << "], time_elapsed[" << elapsed << "]";
    } else if (elapsed >= data_ms && break_count_ > 0) {
      RTC_LOG(LS_INFO) << "AudioSourceCompressed::GetAudioFrameWithInfo consume stop break early, "
                       << break_count_ << " left";
      break_count_ = 0;
    }
    if (break_count_ > 0) {
      --break_count_;
      return AudioFrameInfo::kMuted;
    }
  }

  const size_t per_channel = static_cast<size_t>(sample_rate_hz / 100);
  chunk_buffer_.resize(per_channel * channels_);
  int16_t* out = chunk_buffer_.data();
  int result = ReadChunk(out);
  if (result > 0) delivered_samples_ += result / (2 * channels_);
  // Too far behind: blocks are read over one another in out until the delivered time reaches the
  // clock, and the last one read is played. At 1000 ms delivered and 1050 ms elapsed, the read
  // above and about four more here catch up.
  if (pace_music_ && result > 0 && elapsed - data_ms > kPaceThresholdMs) {
    int chunks = 1;
    const int64_t now = rtc::TimeMillis();
    while (result > 0 && delivered_samples_ * 1000 / output_rate_ < now - start_time_ms_ - paused_total_ms_) {
      result = ReadChunk(out);
      if (result > 0) delivered_samples_ += result / (2 * channels_);
      ++chunks;
    }
    RTC_LOG(LS_INFO) << "AudioSourceCompressed::GetAudioFrameWithInfo consume too slow, hurry up "
                     << chunks;
  }
  if (result == kFinished) {
    // The exchange lets one pull report the end. The position goes out here as well, because the
    // progress timer falls silent once finished_ is set.
    if (!finished_.exchange(true)) {
      RTC_LOG(LS_INFO) << "AudioSourceCompressed::GetAudioFrameWithInfo music finished "
                       << music_id_;
      if (auto o = observer()) {
        o->OnPlayProgress(music_id_, decoder_->current_position_ms(), duration_ms_);
        o->OnFinish(music_id_, 0);
      }
    }
    return AudioFrameInfo::kError;
  }
  if (result < 0) {
    RTC_LOG(LS_ERROR) << "AudioSourceCompressed::GetAudioFrameWithInfo music error " << music_id_
                      << ", code " << result;
    if (!failed_.exchange(true)) {
      if (auto o = observer()) o->OnFinish(music_id_, result);
    }
    return AudioFrameInfo::kError;
  }
  {
    std::lock_guard<std::mutex> lock(send_lock_);
    // Pushed before the volume is applied, so volume_ changes the local frame and not what is
    // sent. PushAudio copies the samples, which leaves out free to be scaled afterwards.
    if (send_source_) {
      if (send_format_stale_) send_source_->SetFormat(output_rate_, channels_);
      send_format_stale_ = false;
      send_source_->PushAudio(out, static_cast<size_t>(channels_) * per_channel * 2);
    }
  }
  const float volume = volume_;
  if (volume != 1.0f) ApplyGainSaturating(out, static_cast<size_t>(channels_) * per_channel, volume);
  frame->UpdateFrame(0, out, per_channel, sample_rate_hz, webrtc::AudioFrame::kNormalSpeech,
                     webrtc::AudioFrame::kVadActive, static_cast<size_t>(channels_));
  return AudioFrameInfo::kNormal;
}

// Takes frames, meaning samples per channel. At neutral pitch and speed the samples go straight to
// fifo_, without the detour through float.
void MusicAudioPlayerSource::Append(const int16_t* samples, size_t frames) {
  std::lock_guard<std::mutex> lock(soundtouch_lock_);
  if (pitch_ == 0.0f && speed_ == 1.0f) {
    fifo_.insert(fifo_.end(), samples, samples + frames * channels_);
    return;
  }
  const size_t n = frames * channels_;
  float_in_.resize(n);
  ToFloat(samples, n, float_in_.data());
  soundtouch_->putSamples(float_in_.data(), static_cast<unsigned>(frames));
  float_out_.resize(static_cast<size_t>(output_samples_10ms_) * channels_);
  // The stretcher works in batches of its own, so one put may yield nothing or several blocks; the
  // loop takes what is ready in pieces of up to 10 ms.
  while (true) {
    const unsigned got = soundtouch_->receiveSamples(float_out_.data(),
                                                     static_cast<unsigned>(output_samples_10ms_));
    if (got == 0) break;
    const size_t old = fifo_.size();
    fifo_.resize(old + got * channels_);
    ToInt16(float_out_.data(), got * channels_, fifo_.data() + old);
  }
}

// Fills out with one 10 ms block and returns its size in bytes, or returns kFinished or a negative
// code. A block of silence also counts as delivered and returns the full size.
int MusicAudioPlayerSource::ReadChunk(int16_t* out) {
  const size_t chunk = static_cast<size_t>(channels_) * output_samples_10ms_;
  const int out_bytes = static_cast<int>(chunk * 2);
  if (!decode_buffer_) return AudioFileDecoder::kNoBuffer;
  const int file_bytes = file_samples_10ms_ * channels_ * av_get_bytes_per_sample(sample_format_);
  // Bounded: each pass either delivers or reads more of the file.
  for (int pass = 0; pass < 64; ++pass) {
    if (fifo_.size() - fifo_read_ >= chunk) {
      // The first full block marks the start: OnStart goes out now that audio has arrived, silence
      // takes the block's place, and its samples are consumed like those of later blocks.
      if (!started_) {
        std::memset(out, 0, chunk * 2);
        started_ = true;
        if (auto o = observer()) o->OnStart(music_id_, 0);
      } else {
        std::memcpy(out, fifo_.data() + fifo_read_, chunk * 2);
      }
      fifo_read_ += chunk;
      // Taken from the front by an offset; moved down only now and then.
      if (fifo_read_ >= 8 * chunk || fifo_read_ == fifo_.size()) {
        fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(fifo_read_));
        fifo_read_ = 0;
      }
      return out_bytes;
    }
    const int got = decoder_->ReadSamples(decode_buffer_, file_samples_10ms_);
    if (got < 0) {
      std::memset(out, 0, chunk * 2);
      return got;
    }
    if (got > 0 && sample_format_ == AV_SAMPLE_FMT_S16 && sample_rate_ == output_rate_) {
      // Already what the mixer takes: no conversion to run.
      Append(reinterpret_cast<const int16_t*>(decode_buffer_[0]),
             static_cast<size_t>(got) / (2 * channels_));
    } else if (got > 0) {
      const int n = resampler_->Convert(decode_buffer_, got, reinterpret_cast<uint8_t*>(resample_buffer_.data()));
      if (n < 0) {
        std::memset(out, 0, chunk * 2);
        return n;
      }
      Append(resample_buffer_.data(), static_cast<size_t>(n) / (2 * channels_));
    }
    const size_t held = fifo_.size() - fifo_read_;
    if (got < file_bytes) {
      // The end is reported once fifo_ is empty too, so the tail of the file is played first.
      if (decoder_->finished() && held == 0) {
        std::memset(out, 0, chunk * 2);
        return kFinished;
      }
      // A short read keeps its samples; silence fills the rest of the block.
      if (held > 0 && held < chunk && (got > 0 || decoder_->finished())) {
        // Padding to exactly one chunk lets the next pass deliver it through the normal path. When
        // nothing was read and the file is not finished, the held samples are left unpadded for a
        // later call.
        fifo_.resize(fifo_read_ + chunk, 0);
        continue;
      }
      if (held < chunk) {
        // The decoder is behind (or the time stretcher holds samples back):
        // this block is silent, nothing is lost.
        std::memset(out, 0, chunk * 2);
        return out_bytes;
      }
    }
  }
  // Reached when 64 full reads still did not fill a block; the pull gets silence rather than
  // looping on.
  std::memset(out, 0, chunk * 2);
  return out_bytes;
}

}  // namespace zelk
