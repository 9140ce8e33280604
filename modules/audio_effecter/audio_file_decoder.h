#ifndef MODULES_AUDIO_EFFECTER_AUDIO_FILE_DECODER_H_
#define MODULES_AUDIO_EFFECTER_AUDIO_FILE_DECODER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "api/task_queue/task_queue_base.h"
#include "api/task_queue/task_queue_factory.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct AVAudioFifo;

namespace zelk {

// Decodes the audio of one file ahead of its reader: a "music_dev" task
// queue keeps a FIFO of decoded samples (about 128 ms) filled, and the
// reader takes 10 ms at a time. At the end it loops back to the start
// position as often as asked.
//
// Locks: the seek lock serialises filling and seeking; the FIFO lock guards
// the FIFO and the positions. The seek lock is always taken first.
class AudioFileDecoder {
 public:
  static constexpr int kNoBuffer = -100;
  static constexpr int kFailed = -101;

  // Without `open_codec` only the container is read (for its duration).
  AudioFileDecoder(const std::string& path, int64_t start_ms, int64_t end_ms, int loop_count,
                   bool loop_forever, bool open_codec);
  ~AudioFileDecoder();
  AudioFileDecoder(const AudioFileDecoder&) = delete;
  AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

  // Up to `samples` per channel into `planes` (the file's sample format);
  // returns the bytes read, kNoBuffer or kFailed.
  int ReadSamples(uint8_t** planes, int samples);
  void Seek(int64_t ms);

  int sample_rate() const { return sample_rate_; }
  int channels() const { return channels_; }
  AVSampleFormat sample_format() const { return sample_format_; }
  int64_t GetDurationMs() const;
  int64_t current_position_ms() const;
  bool finished() const { return finished_; }

 private:
  enum class Receive { kAgain, kFull, kFailed };
  void PostFill();
  void FillLocked();
  void SendPacketsLocked();
  Receive ReceiveFramesLocked();
  void SeekLocked(int64_t ms);

  const std::string path_;
  const int64_t start_ms_;
  std::atomic<int> loop_count_;
  const bool loop_forever_;

  int stream_index_ = -1;
  double time_base_ = 0;
  double stream_start_s_ = 0;
  double duration_s_ = -1;
  int sample_rate_ = 0;
  int channels_ = 0;
  AVSampleFormat sample_format_ = AV_SAMPLE_FMT_NONE;

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  bool need_packet_ = true;
  bool need_frame_ = true;

  std::mutex seek_lock_;
  mutable std::mutex fifo_lock_;
  AVAudioFifo* fifo_ = nullptr;
  int fifo_capacity_ = 0;
  std::atomic<bool> eof_read_{false};
  bool flush_pending_ = false;  // the end is read, the decoder not yet told
  bool decoder_hungry_ = false;  // its last answer was "more input"
  std::atomic<bool> drained_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> seeking_{false};
  std::atomic<bool> fill_posted_{false};
  int64_t decoded_position_ms_ = 0;
  int64_t current_position_ms_ = 0;

  std::unique_ptr<webrtc::TaskQueueFactory> queue_factory_;
  // Last: deleted first, so no fill runs on what is being torn down.
  std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> queue_;
};

}  // namespace zelk

#endif  // MODULES_AUDIO_EFFECTER_AUDIO_FILE_DECODER_H_
