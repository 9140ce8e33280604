#include "modules/audio_device/audio_device_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "modules/audio_device/audio_device_report.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

// Gains this close to unity leave the samples untouched.
constexpr float kUnityGainLow = 0.99f;
constexpr float kUnityGainHigh = 1.01f;
constexpr float kMaxGain = 1.5f;
// Highest rate and channel count a device may announce: 10 ms at 192 kHz
// in 8 channels is the largest block we hold.
constexpr uint32_t kMaxSampleRate = 192000;
constexpr size_t kMaxChannels = 8;

}  // namespace

AudioDeviceBuffer::AudioDeviceBuffer(TaskQueueFactory* task_queue_factory) {
  if (task_queue_factory) {
    task_queue_ = task_queue_factory->CreateTaskQueue("AudioDeviceBuffer",
                                                      TaskQueueFactory::Priority::NORMAL);
  }
}

AudioDeviceBuffer::~AudioDeviceBuffer() {
  // Stop the statistics task before the state it reads goes away.
  task_queue_.reset();
}

int32_t AudioDeviceBuffer::RegisterAudioCallback(AudioTransport* audio_callback) {
  MutexLock lock(&lock_);
  if (rec_.active || play_.active) {
    RTC_LOG(LS_ERROR) << "Failed to set audio transport since media was active";
    return -1;
  }
  MutexLock record_lock(&record_transport_lock_);
  MutexLock play_lock(&play_transport_lock_);
  audio_transport_ = audio_callback;
  return 0;
}

void AudioDeviceBuffer::StartPlayout() {
  {
    MutexLock lock(&lock_);
    if (play_.active) return;
    play_.active = true;
    play_.start_time_ms = rtc::TimeMillis();
    play_.last_samples = stats_.play_samples;
    ADM_REPORT(LS_INFO) << "StartPlayout, rate: " << play_.sample_rate
                        << ", channels: " << play_.channels;
  }
  StartTimerIfNeeded();
}

void AudioDeviceBuffer::StartRecording() {
  {
    MutexLock lock(&lock_);
    if (rec_.active) return;
    rec_.active = true;
    rec_.start_time_ms = rtc::TimeMillis();
    rec_.last_samples = stats_.rec_samples;
    only_silence_recorded_ = true;
    ADM_REPORT(LS_INFO) << "StartRecording, rate: " << rec_.sample_rate
                        << ", channels: " << rec_.channels;
  }
  StartTimerIfNeeded();
}

void AudioDeviceBuffer::StopPlayout() {
  MutexLock lock(&lock_);
  if (!play_.active) return;
  play_.active = false;
  ADM_REPORT(LS_INFO) << "StopPlayout, total playout time: "
                      << rtc::TimeSince(play_.start_time_ms);
}

void AudioDeviceBuffer::StopRecording() {
  MutexLock lock(&lock_);
  if (!rec_.active) return;
  rec_.active = false;
  ADM_REPORT(LS_INFO) << "StopRecording, total recording time: "
                      << rtc::TimeSince(rec_.start_time_ms)
                      << ", only_silence: " << only_silence_recorded_;
}

bool AudioDeviceBuffer::playing() const {
  MutexLock lock(&lock_);
  return play_.active;
}

bool AudioDeviceBuffer::recording() const {
  MutexLock lock(&lock_);
  return rec_.active;
}

int32_t AudioDeviceBuffer::SetRecordingSampleRate(uint32_t fsHz) {
  if (fsHz > kMaxSampleRate) return -1;
  MutexLock lock(&lock_);
  rec_.sample_rate = fsHz;
  return 0;
}

int32_t AudioDeviceBuffer::SetPlayoutSampleRate(uint32_t fsHz) {
  if (fsHz > kMaxSampleRate) return -1;
  MutexLock lock(&lock_);
  play_.sample_rate = fsHz;
  return 0;
}

uint32_t AudioDeviceBuffer::RecordingSampleRate() const {
  MutexLock lock(&lock_);
  return rec_.sample_rate;
}

uint32_t AudioDeviceBuffer::PlayoutSampleRate() const {
  MutexLock lock(&lock_);
  return play_.sample_rate;
}

int32_t AudioDeviceBuffer::SetRecordingChannels(size_t channels) {
  if (channels > kMaxChannels) return -1;
  MutexLock lock(&lock_);
  rec_.channels = channels;
  return 0;
}

int32_t AudioDeviceBuffer::SetPlayoutChannels(size_t channels) {
  if (channels > kMaxChannels) return -1;
  MutexLock lock(&lock_);
  play_.channels = channels;
  return 0;
}

size_t AudioDeviceBuffer::RecordingChannels() const {
  MutexLock lock(&lock_);
  return rec_.channels;
}

size_t AudioDeviceBuffer::PlayoutChannels() const {
  MutexLock lock(&lock_);
  return play_.channels;
}

int32_t AudioDeviceBuffer::SetRecordedBuffer(const void* audio_buffer,
                                             size_t samples_per_channel) {
  size_t channels;
  {
    MutexLock lock(&lock_);
    if (rec_.sample_rate == 0 || rec_.channels == 0) {
      RTC_LOG(LS_WARNING) << "Recorded block dropped: recording format not set";
      return -1;
    }
    // A device hands at most one second at a time.
    if (!audio_buffer || samples_per_channel > rec_.sample_rate) return -1;
    channels = rec_.channels;
  }
  const size_t count = samples_per_channel * channels;
  rec_buffer_.resize(count);
  std::memcpy(rec_buffer_.data(), audio_buffer, count * sizeof(int16_t));
  rec_samples_per_channel_ = samples_per_channel;
  ApplyGain(record_gain_.load(std::memory_order_relaxed), rec_buffer_.data(), count);
  const int16_t peak = PeakLevel(rec_buffer_.data(), count);
  MutexLock lock(&lock_);
  if (peak > 0) only_silence_recorded_ = false;
  stats_.max_rec_level = std::max(stats_.max_rec_level, peak);
  stats_.rec_callbacks++;
  stats_.rec_samples += static_cast<int64_t>(samples_per_channel);
  return 0;
}

void AudioDeviceBuffer::SetVQEData(int play_delay_ms, int rec_delay_ms) {
  MutexLock lock(&lock_);
  play_delay_ms_ = play_delay_ms;
  rec_delay_ms_ = rec_delay_ms;
}

void AudioDeviceBuffer::SetTypingStatus(bool typing_status) {
  MutexLock lock(&lock_);
  typing_status_ = typing_status;
}

int32_t AudioDeviceBuffer::DeliverRecordedData() {
  if (rec_samples_per_channel_ == 0) return -1;
  uint32_t sample_rate;
  size_t channels;
  uint32_t total_delay;
  bool typing;
  {
    MutexLock lock(&lock_);
    sample_rate = rec_.sample_rate;
    channels = rec_.channels;
    total_delay = static_cast<uint32_t>(std::max(0, play_delay_ms_ + rec_delay_ms_));
    typing = typing_status_;
  }
  // The block was copied in the format of its time; a format change since
  // then would misdescribe it.
  if (channels == 0 || rec_buffer_.size() != rec_samples_per_channel_ * channels) return -1;
  // Only the transport lock is held across the call, so the transport may
  // query the module; it only keeps the transport from being swapped out
  // while a block is on its way.
  MutexLock transport_lock(&record_transport_lock_);
  if (!audio_transport_) return 0;
  uint32_t new_mic_level = 0;
  const int32_t res = audio_transport_->RecordedDataIsAvailable(
      rec_buffer_.data(), rec_samples_per_channel_, sizeof(int16_t) * channels, channels,
      sample_rate, total_delay, 0, 0, typing, new_mic_level);
  if (res != -1) new_mic_level_ = new_mic_level;
  return 0;
}

int32_t AudioDeviceBuffer::RequestPlayoutData(size_t samples_per_channel) {
  uint32_t sample_rate;
  size_t channels;
  {
    MutexLock lock(&lock_);
    sample_rate = play_.sample_rate;
    channels = play_.channels;
    if (sample_rate == 0 || channels == 0 || samples_per_channel > sample_rate) return -1;
    stats_.play_callbacks++;
    stats_.play_samples += static_cast<int64_t>(samples_per_channel);
  }
  play_buffer_.assign(samples_per_channel * channels, 0);
  play_samples_per_channel_ = samples_per_channel;
  play_channels_ = channels;
  size_t samples_out = 0;
  MutexLock transport_lock(&play_transport_lock_);
  if (audio_transport_) {
    int64_t elapsed_time_ms = -1;
    int64_t ntp_time_ms = -1;
    if (audio_transport_->NeedMorePlayData(samples_per_channel, sizeof(int16_t) * channels,
                                           channels, sample_rate, play_buffer_.data(),
                                           samples_out, &elapsed_time_ms, &ntp_time_ms) != 0) {
      RTC_LOG(LS_ERROR) << "NeedMorePlayData() failed";
    }
    // What the transport did not fill stays silent; the device always plays
    // a whole block.
    samples_out = std::min(samples_out, samples_per_channel);
  }
  return static_cast<int32_t>(samples_out);
}

int32_t AudioDeviceBuffer::GetPlayoutData(void* audio_buffer) {
  if (!audio_buffer) return -1;
  const size_t count = play_samples_per_channel_ * play_channels_;
  if (count > play_buffer_.size()) return -1;
  ApplyGain(playout_gain_.load(std::memory_order_relaxed), play_buffer_.data(), count);
  const int16_t peak = PeakLevel(play_buffer_.data(), count);
  {
    MutexLock lock(&lock_);
    stats_.max_play_level = std::max(stats_.max_play_level, peak);
  }
  std::memcpy(audio_buffer, play_buffer_.data(), count * sizeof(int16_t));
  return static_cast<int32_t>(play_samples_per_channel_);
}

float AudioDeviceBuffer::PercentToGain(int32_t percent) {
  if (percent >= 150) return kMaxGain;
  if (percent <= 0) return 0.0f;
  return static_cast<float>(percent) / 100.0f;
}

int32_t AudioDeviceBuffer::GainToPercent(float gain) {
  // Rounded, not truncated: 0.29f * 100 is 28.99..., and a volume set to 29
  // must read back as 29.
  return static_cast<int32_t>(std::lround(gain * 100.0f));
}

void AudioDeviceBuffer::SetRecordVolume(int32_t percent) {
  const float gain = PercentToGain(percent);
  record_gain_.store(gain, std::memory_order_relaxed);
  ADM_REPORT(LS_INFO) << "SetRecordVolume, gain: " << gain;
}

void AudioDeviceBuffer::SetPlayoutVolume(int32_t percent) {
  const float gain = PercentToGain(percent);
  playout_gain_.store(gain, std::memory_order_relaxed);
  ADM_REPORT(LS_INFO) << "SetPlayoutVolume, gain: " << gain;
}

int32_t AudioDeviceBuffer::GetRecordVolume() const {
  return GainToPercent(record_gain_.load(std::memory_order_relaxed));
}

int32_t AudioDeviceBuffer::GetPlayoutVolume() const {
  return GainToPercent(playout_gain_.load(std::memory_order_relaxed));
}

void AudioDeviceBuffer::ApplyGain(float gain, int16_t* samples, size_t count) {
  if (gain >= kUnityGainLow && gain <= kUnityGainHigh) return;
  for (size_t i = 0; i < count; ++i) {
    // Truncated toward zero, and saturated: a gain above 1 must not wrap a
    // loud sample around to the opposite sign.
    const float v = gain * static_cast<float>(samples[i]);
    const float clamped = std::min(32767.0f, std::max(-32768.0f, v));
    samples[i] = static_cast<int16_t>(clamped);
  }
}

int16_t AudioDeviceBuffer::PeakLevel(const int16_t* samples, size_t count) {
  int peak = 0;
  for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return static_cast<int16_t>(std::min(peak, 32767));
}

AudioDeviceBuffer::Stats AudioDeviceBuffer::GetStats() const {
  MutexLock lock(&lock_);
  return stats_;
}

bool AudioDeviceBuffer::only_silence_recorded() const {
  MutexLock lock(&lock_);
  return only_silence_recorded_;
}

void AudioDeviceBuffer::StartTimerIfNeeded() {
  MutexLock lock(&lock_);
  if (timer_running_) return;
  stats_runs_ = 0;
  last_stats_time_ms_ = rtc::TimeMillis();
  if (!task_queue_) return;
  timer_running_ = true;
  ScheduleStats();
}

void AudioDeviceBuffer::ScheduleStats() {
  task_queue_->PostDelayedTask(ToQueuedTask([this] {
                                 LogStats();
                                 MutexLock lock(&lock_);
                                 if (rec_.active || play_.active) {
                                   ScheduleStats();
                                 } else {
                                   timer_running_ = false;
                                 }
                               }),
                               kTimerIntervalMs);
}

void AudioDeviceBuffer::LogStatsForTesting() { LogStats(); }

int AudioDeviceBuffer::stats_runs() const {
  MutexLock lock(&lock_);
  return stats_runs_;
}

void AudioDeviceBuffer::LogStats() {
  MutexLock lock(&lock_);
  const int64_t now = rtc::TimeMillis();
  const int64_t elapsed = now - last_stats_time_ms_;
  last_stats_time_ms_ = now;
  ++stats_runs_;
  // The first runs cover start-up, and a run soon after the previous one
  // measures too short a span to say anything about the rate.
  if (stats_runs_ < 3 || elapsed <= kMinValidCallTimeMs) {
    rec_.last_samples = stats_.rec_samples;
    play_.last_samples = stats_.play_samples;
    return;
  }
  struct Line {
    const char* label;
    Direction* dir;
    int64_t callbacks;
    int64_t samples;
    int16_t level;
  };
  Line lines[] = {
      {"[REC : ", &rec_, stats_.rec_callbacks, stats_.rec_samples, stats_.max_rec_level},
      {"[PLAY: ", &play_, stats_.play_callbacks, stats_.play_samples, stats_.max_play_level},
  };
  for (auto& line : lines) {
    const int64_t diff = line.samples - line.dir->last_samples;
    line.dir->last_samples = line.samples;
    if (line.dir->sample_rate == 0) continue;
    const int64_t rate = diff * 1000 / elapsed;
    if (rate <= 0) continue;
    const double rate_diff =
        100.0 * (static_cast<double>(rate) - line.dir->sample_rate) / line.dir->sample_rate;
    ADM_REPORT(LS_INFO) << line.label << elapsed << "msec, " << line.dir->sample_rate / 1000
                        << "kHz] callbacks: " << line.callbacks << ", samples: " << line.samples
                        << ", rate: " << rate << ", rate diff: " << static_cast<int>(rate_diff)
                        << "%, level: " << line.level;
  }
  stats_.max_rec_level = 0;
  stats_.max_play_level = 0;
}

}  // namespace webrtc
