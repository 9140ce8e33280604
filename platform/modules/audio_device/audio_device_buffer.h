#ifndef MODULES_AUDIO_DEVICE_AUDIO_DEVICE_BUFFER_H_
#define MODULES_AUDIO_DEVICE_AUDIO_DEVICE_BUFFER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/task_queue/task_queue_base.h"
#include "api/task_queue/task_queue_factory.h"
#include "modules/audio_device/include/audio_device_defines.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// Sits between an audio device and the engine's AudioTransport: the device
// hands recorded blocks in and asks for blocks to play; the buffer applies
// the software gains, keeps statistics and calls the transport.
//
// Threads: the control operations run on the module's owner thread; the
// recorded-data operations on the device's capture thread and the playout
// ones on its render thread. A mutex guards the transport and the state.
class AudioDeviceBuffer {
 public:
  // Counters of the two directions, for tests and statistics.
  struct Stats {
    int64_t rec_callbacks = 0;
    int64_t rec_samples = 0;
    int16_t max_rec_level = 0;
    int64_t play_callbacks = 0;
    int64_t play_samples = 0;
    int16_t max_play_level = 0;
  };

  // Period of the statistics task, and the least gap between two logged runs.
  static constexpr int kTimerIntervalMs = 30000;
  static constexpr int kMinValidCallTimeMs = 15000;

  explicit AudioDeviceBuffer(TaskQueueFactory* task_queue_factory);
  ~AudioDeviceBuffer();
  AudioDeviceBuffer(const AudioDeviceBuffer&) = delete;
  AudioDeviceBuffer& operator=(const AudioDeviceBuffer&) = delete;

  // -1 (with an error line) while playout or recording is active.
  int32_t RegisterAudioCallback(AudioTransport* audio_callback);

  void StartPlayout();
  void StartRecording();
  void StopPlayout();
  void StopRecording();
  bool playing() const;
  bool recording() const;

  int32_t SetRecordingSampleRate(uint32_t fsHz);
  int32_t SetPlayoutSampleRate(uint32_t fsHz);
  uint32_t RecordingSampleRate() const;
  uint32_t PlayoutSampleRate() const;
  int32_t SetRecordingChannels(size_t channels);
  int32_t SetPlayoutChannels(size_t channels);
  size_t RecordingChannels() const;
  size_t PlayoutChannels() const;

  // Copies one recorded block of `samples_per_channel` frames (interleaved,
  // in the recording format) and applies the record gain. -1 when the
  // recording format is not set.
  int32_t SetRecordedBuffer(const void* audio_buffer, size_t samples_per_channel);
  void SetVQEData(int play_delay_ms, int rec_delay_ms);
  void SetTypingStatus(bool typing_status);
  // Hands the last recorded block to the transport.
  int32_t DeliverRecordedData();

  // Asks the transport for `samples_per_channel` frames to play; returns
  // how many it gave (silence when no transport is registered).
  int32_t RequestPlayoutData(size_t samples_per_channel);
  // Copies the requested block, with the playout gain applied, to
  // `audio_buffer`; returns the frames per channel copied.
  int32_t GetPlayoutData(void* audio_buffer);

  // Software gains in percent (0..150, clamped); each writes a report line.
  void SetRecordVolume(int32_t percent);
  void SetPlayoutVolume(int32_t percent);
  int32_t GetRecordVolume() const;
  int32_t GetPlayoutVolume() const;

  Stats GetStats() const;
  // True when every sample recorded since the start was zero.
  bool only_silence_recorded() const;

  // Runs the statistics step now, as the periodic task would (for tests).
  void LogStatsForTesting();
  // Statistics steps run since the first direction started.
  int stats_runs() const;

 private:
  struct Direction {
    uint32_t sample_rate = 0;
    size_t channels = 0;
    bool active = false;
    int64_t start_time_ms = 0;
    // Samples at the last logged statistics run, to measure the rate.
    int64_t last_samples = 0;
  };

  void StartTimerIfNeeded();
  void ScheduleStats();
  void LogStats();
  static float PercentToGain(int32_t percent);
  static int32_t GainToPercent(float gain);
  static void ApplyGain(float gain, int16_t* samples, size_t count);
  static int16_t PeakLevel(const int16_t* samples, size_t count);

  // Held across the transport's recording and playout callbacks, one for
  // each direction: the two device threads must not wait for each other's
  // processing, or a slow block on one side delays the other and the echo
  // canceller sees their blocks come in bursts. The transport is swapped
  // only under both.
  Mutex record_transport_lock_;
  Mutex play_transport_lock_;
  AudioTransport* audio_transport_ = nullptr;

  // Guards the formats, the state and the statistics.
  mutable Mutex lock_;
  Direction rec_;
  Direction play_;
  // Touched only by the capture thread, respectively the render thread.
  std::vector<int16_t> rec_buffer_;
  size_t rec_samples_per_channel_ = 0;
  std::vector<int16_t> play_buffer_;
  size_t play_samples_per_channel_ = 0;
  size_t play_channels_ = 0;
  int play_delay_ms_ = 0;
  int rec_delay_ms_ = 0;
  bool typing_status_ = false;
  uint32_t new_mic_level_ = 0;
  bool only_silence_recorded_ = true;
  Stats stats_;
  // Statistics timer state.
  int stats_runs_ = 0;
  int64_t last_stats_time_ms_ = 0;
  bool timer_running_ = false;

  // Written by the volume operations, read by the audio threads at each
  // block; a block may see the old or the new gain.
  std::atomic<float> record_gain_{1.0f};
  std::atomic<float> playout_gain_{1.0f};

  // Last: the queue is deleted first, so no statistics task outlives the
  // members above.
  std::unique_ptr<TaskQueueBase, TaskQueueDeleter> task_queue_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_DEVICE_AUDIO_DEVICE_BUFFER_H_
