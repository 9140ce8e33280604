#ifndef MODULES_MEDIA_PLAYER_READ_FILE_STREAM_H_
#define MODULES_MEDIA_PLAYER_READ_FILE_STREAM_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "modules/rtp_rtcp/source/rate_statistics.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct AVAudioFifo;
struct SwsContext;

namespace zelk {

struct MediaPlayerStreamStats {
  int32_t videofps = 0;
  int32_t videoBitrate = 0;  // kbps
  int32_t audioBitrate = 0;
  int32_t totalBitrate = 0;
  int32_t audiofps = 0;
};

// Demuxes and decodes one media file or network stream with FFmpeg: about
// one second of packets queued per stream, audio decoded into a sample FIFO
// that the playout pulls, video decoded a frame at a time and shown against
// the audio clock (the wall clock without audio).
//
// The owner's deliver thread calls everything but ReadAudioData, which the
// playout thread calls; the FIFO is under its own lock. Reads are cut short
// once `running` (the owner's flag) goes false, so a stalled network read
// never holds the owner's Stop.
class ReadFileStream {
 public:
  static constexpr int32_t kErrorOpenInput = -10001;
  static constexpr int32_t kErrorNetworkInit = -10003;
  static constexpr int32_t kErrorFormat = -10004;

  ReadFileStream(int64_t start_time_ms, int32_t loop_count,
                 const std::atomic<bool>* running = nullptr);
  ~ReadFileStream();
  ReadFileStream(const ReadFileStream&) = delete;
  ReadFileStream& operator=(const ReadFileStream&) = delete;

  int32_t Open(const std::string& path);
  int32_t Stop();
  // In PLAYING decodes up to the target; in any other state positions the
  // demuxer and leaves the dropping of early frames to the decoding that
  // follows, since nothing decodes outside PLAYING.
  int32_t Seek(int64_t position_ms);
  // Starts again from `position_ms` after the end: clears the end flags.
  int32_t Restart(int64_t position_ms);
  int32_t ReadFrame();
  // Planar formats take a buffer per channel. Returns the bytes handed out.
  int32_t ReadAudioData(uint8_t** buffers, int samples);
  void MaybeDeliverVideoFrame();
  bool MaybeLoopStart();

  bool IsPlayFinished() const;
  // A read or decode error after the open, with FFmpeg's text.
  bool HasError() const { return error_; }
  std::string error_text() const;

  int64_t GetBufferedDurationMs() const;
  int64_t GetDurationMs() const;
  int64_t GetAudioClockMs() const { return audio_clock_ms_; }
  int32_t GetSampleFormat() const;
  int32_t GetSampleRate() const;
  int32_t GetChannels() const;
  bool HasAudio() const { return audio_ctx_ != nullptr; }
  bool HasVideo() const { return video_ctx_ != nullptr; }
  int32_t fifo_capacity() const { return fifo_capacity_; }
  void GetStats(MediaPlayerStreamStats& stats);
  void SetMute(bool mute) { mute_ = mute; }
  void SetPlayerState(int32_t state) { player_state_ = state; }
  void SetVideoSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) { sink_ = sink; }

 private:
  static int InterruptCallback(void* opaque);
  int OpenStream(AVMediaType type);
  void DecodeAudioFrame();
  void DecodeVideoFrame();
  bool WriteAudioFifo();
  void DeliverVideoFrame();
  void DropVideoFrame();
  void ClearDecoderCache();
  void SetError(const char* what, int code);
  int64_t ToMs(int64_t ts, const AVRational& tb) const;
  int64_t VideoFrameMs() const;
  bool AudioExhausted() const;
  void ResetVideoClock();

  AVFormatContext* format_ctx_ = nullptr;
  AVCodecContext* audio_ctx_ = nullptr;
  AVCodecContext* video_ctx_ = nullptr;
  std::deque<AVPacket*> audio_queue_;
  std::deque<AVPacket*> video_queue_;
  bool audio_slot_free_ = true;
  bool video_slot_free_ = true;
  AVFrame* audio_frame_ = nullptr;
  int audio_frame_written_ = 0;  // samples of audio_frame_ already in the FIFO
  AVFrame* video_frame_ = nullptr;
  int audio_stream_index_ = -1;
  int video_stream_index_ = -1;
  int decoded_width_ = 0;
  int decoded_height_ = 0;
  double file_duration_s_ = 0;
  const int64_t start_time_ms_;
  int32_t loop_count_;
  const std::atomic<bool>* const running_;

  bool read_frame_eof_ = false;
  bool audio_decode_frame_eof_ = false;
  bool video_decode_frame_eof_ = false;
  std::atomic<bool> error_{false};
  mutable std::mutex error_lock_;
  std::string error_text_;

  std::atomic<bool> seeking_{false};
  bool audio_seeking_ = false;
  bool video_seeking_ = false;
  int64_t seek_target_ms_ = 0;
  std::atomic<bool> mute_{false};

  mutable std::mutex fifo_lock_;
  int32_t fifo_capacity_ = 0;
  AVAudioFifo* fifo_ = nullptr;
  int64_t last_fifo_ms_ = 0;

  rtc::VideoSinkInterface<webrtc::VideoFrame>* sink_ = nullptr;
  std::atomic<int64_t> audio_clock_ms_{0};
  std::atomic<bool> eos_{false};
  bool opened_ = false;
  std::atomic<int32_t> player_state_{0};

  // The wall clock and the frame time the video is paced from.
  int64_t anchor_clock_ms_ = 0;
  int64_t anchor_pts_ms_ = 0;
  bool anchored_ = false;
  int64_t last_video_pts_ms_ = 0;  // of the last frame shown or dropped
  SwsContext* sws_ = nullptr;

  // Every input is read and decoded; kept by the deliver thread for the
  // playout thread's end-of-stream rule.
  std::atomic<bool> inputs_ended_{false};
  void UpdateInputsEnded();

  // Fed by the deliver thread, read by the owner's timer thread.
  std::mutex stats_lock_;
  webrtc::RateStatistics video_fps_{1000, 1000};
  webrtc::RateStatistics audio_fps_{1000, 1000};
  int64_t video_bytes_ = 0;
  int64_t audio_bytes_ = 0;
  int64_t stats_read_ms_ = 0;
};

}  // namespace zelk

#endif  // MODULES_MEDIA_PLAYER_READ_FILE_STREAM_H_
