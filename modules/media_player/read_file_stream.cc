/*
 * Reads a media file or network stream with FFmpeg, decodes its audio into a FIFO and its video
 * into a single pending frame, and hands both out in step. ReadFrame fills the packet queues up to
 * a target duration and then runs both decoders. ReadAudioData empties the FIFO and derives the
 * audio clock from what is left in it; MaybeDeliverVideoFrame holds, shows or drops the pending
 * frame by that clock, or by the wall clock once the audio is exhausted. Seek resets queues,
 * decoders, FIFO and clocks together, and looping is a seek back to the start position.
 */
#include "modules/media_player/read_file_stream.h"

#include <algorithm>
#include <cstring>
#include <regex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "api/video/i420_buffer.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

// ReadFrame stops demuxing once either queue spans this much, which bounds the packets held in
// memory.
constexpr int64_t kQueueTargetMs = 1000;
// After a seek, a frame up to this far before the target is accepted as the target: for 5000 ms, a
// frame at 4970 is kept and one at 4950 is dropped.
constexpr int64_t kSeekToleranceMs = 40;
// A frame further behind its clock than this is dropped.
constexpr int64_t kLateDropMs = 40;
// Further behind than this the wall clock is taken afresh: a stall or a
// pause, not a slow pass.
constexpr int64_t kReanchorMs = 1000;
// Decoding, video delivery and audio reads run in this state alone; in others the queues may still
// fill.
constexpr int kStatePlaying = 3;
constexpr int kStatePlayCompleted = 5;

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof(text));
  return text;
}

// An FFmpeg log callback is global to the process, so installing this one silences the library for
// its other users too.
void DiscardFfmpegLog(void*, int, const char*, va_list) {}

// The queues own their packets. av_packet_free clears just the loop's copy of the pointer, so the
// queue has to be emptied as well.
void FreePackets(std::deque<AVPacket*>& queue) {
  for (AVPacket* p : queue) av_packet_free(&p);
  queue.clear();
}

}  // namespace

// The running flag is kept as a pointer and read during blocking calls, so it must outlive the
// stream. It may be null, which counts as running.
ReadFileStream::ReadFileStream(int64_t start_time_ms, int32_t loop_count,
                               const std::atomic<bool>* running)
    : start_time_ms_(start_time_ms), loop_count_(loop_count), running_(running) {
  // Starts the first bitrate interval, which GetStats would otherwise measure from an unset time.
  stats_read_ms_ = rtc::TimeMillis();
  RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStream() loop_count_ = " << loop_count
                   << " start_time_ms = " << start_time_ms;
}

ReadFileStream::~ReadFileStream() {
  avformat_close_input(&format_ctx_);
  RTC_LOG(LS_INFO) << "mediaplayerfile ~ReadFileStream()";
  {
    // ReadAudioData uses the FIFO under the same lock and checks for null, so the free and the
    // reset belong together.
    std::lock_guard<std::mutex> lock(fifo_lock_);
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
  }
  // The FFmpeg free functions used here accept null, so a stream that failed halfway through Open
  // needs no special case.
  av_frame_free(&audio_frame_);
  av_frame_free(&video_frame_);
  FreePackets(audio_queue_);
  FreePackets(video_queue_);
  avcodec_free_context(&audio_ctx_);
  avcodec_free_context(&video_ctx_);
  sws_freeContext(sws_);
}

// FFmpeg polls this during blocking input calls. A return of 1 aborts the call, which then fails
// with AVERROR_EXIT; ReadFrame tells that apart from a real error.
int ReadFileStream::InterruptCallback(void* opaque) {
  auto* self = static_cast<ReadFileStream*>(opaque);
  return self->running_ && !self->running_->load() ? 1 : 0;
}

int64_t ReadFileStream::ToMs(int64_t ts, const AVRational& tb) const {
  // With a time base of 1/90000, a timestamp of 180000 becomes 2000 ms.
  return av_rescale_q(ts, tb, AVRational{1, 1000});
}

void ReadFileStream::SetError(const char* what, int code) {
  {
    std::lock_guard<std::mutex> lock(error_lock_);
    error_text_ = std::string(what) + ": " + ErrorText(code);
  }
  // Set after the text, so a thread that sees the flag finds the matching text.
  error_ = true;
  RTC_LOG(LS_ERROR) << "mediaplayerfile " << what << " error:" << code << " "
                    << ErrorText(code);
}

std::string ReadFileStream::error_text() const {
  std::lock_guard<std::mutex> lock(error_lock_);
  return error_text_;
}

// Prepares the decoder for the best stream of one type. The members are assigned at the very end,
// so a null audio_ctx_ or video_ctx_ means elsewhere that the type can't be used.
int ReadFileStream::OpenStream(AVMediaType type) {
  const bool audio = type == AVMEDIA_TYPE_AUDIO;
  const char* kind = audio ? "audio" : "video";
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format_ctx_, type, -1, -1, &codec, 0);
  if (index < 0 || !codec) {
    RTC_LOG(LS_WARNING) << "mediaplayerfile ReadFileStream:: av_find_best_stream " << kind
                        << " fail " << ErrorText(index) << ", error:" << index;
    if (index < 0) {
      RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStream:: not find " << kind << " stream";
      return -1;
    }
  }
  RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStream:: " << kind
                   << "_stream_index_ = " << index;
  AVStream* stream = format_ctx_->streams[index];
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream:: avcodec_alloc_context3 " << kind
                      << " fail";
    return -1;
  }
  int ret = avcodec_parameters_to_context(ctx, stream->codecpar);
  // A time base with a zero in it can't be used to convert timestamps to milliseconds.
  if (ret < 0 || stream->time_base.num == 0 || stream->time_base.den == 0) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream:: " << kind
                      << " parameters or time_base unusable";
    avcodec_free_context(&ctx);
    return -1;
  }
  // Lets the decoder interpret packet times, which the best-effort timestamps used later rely on.
  ctx->pkt_timebase = stream->time_base;
  // One decoding thread: the deliver thread paces itself, and the
  // reference the decoding is measured against decodes on one too.
  ctx->thread_count = 1;
  const double tb = av_q2d(stream->time_base);
  if (stream->duration != AV_NOPTS_VALUE) {
    // Keeps the longer of the two streams: audio of 10.0 s and video of 10.4 s give 10.4. Seek
    // refuses positions at or beyond this value.
    file_duration_s_ = std::max(file_duration_s_, tb * stream->duration);
  }
  ret = avcodec_open2(ctx, codec, nullptr);
  if (ret < 0) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream:: avcodec_open2 " << kind << " fail "
                      << ErrorText(ret) << ", error:" << ret;
    avcodec_free_context(&ctx);
    return -1;
  }
  AVFrame* frame = av_frame_alloc();
  if (!frame) {
    avcodec_free_context(&ctx);
    return -1;
  }
  if (audio) {
    const int channels = ctx->ch_layout.nb_channels;
    if (ctx->sample_rate <= 0 || channels <= 0) {
      av_frame_free(&frame);
      avcodec_free_context(&ctx);
      return -1;
    }
    std::lock_guard<std::mutex> lock(fifo_lock_);
    // Samples per channel, at least 100 ms of audio: 48000 Hz needs 4800 and gets 6144, while
    // 96000 Hz gets 9600. The FFmpeg FIFO grows by itself when overfilled, so WriteAudioFifo
    // enforces this limit.
    fifo_capacity_ = std::max(6144, ctx->sample_rate * 100 / 1000);
    fifo_ = av_audio_fifo_alloc(ctx->sample_fmt, channels, fifo_capacity_);
    if (!fifo_) {
      RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream:: av_audio_fifo_alloc fail";
      av_frame_free(&frame);
      avcodec_free_context(&ctx);
      return -1;
    }
    audio_ctx_ = ctx;
    audio_frame_ = frame;
    audio_stream_index_ = index;
    RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStream create audio start ts "
                     << (stream->start_time != AV_NOPTS_VALUE ? tb * stream->start_time : 0)
                     << " s, duration " << file_duration_s_ << " s, samplerate "
                     << ctx->sample_rate << ", channels " << channels << ", bytes_per_sample "
                     << av_get_bytes_per_sample(ctx->sample_fmt);
  } else {
    video_ctx_ = ctx;
    video_frame_ = frame;
    video_stream_index_ = index;
    RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStream create: video duration "
                     << file_duration_s_ << " s";
  }
  return 0;
}

// Opens the input and whichever of the two streams can be decoded; one is enough. Returns 0 or one
// of the kError codes, and opened_ is set last, so ReadFrame, Seek and video delivery do nothing
// before the setup is complete.
int32_t ReadFileStream::Open(const std::string& path) {
  RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStream:: Open " << path;
  // Searched anywhere in the path and without regard to case: "a.MP4?x=1" matches by its
  // extension, and a path with http in it needs none.
  static const std::regex kSupported(
      "(\\.(mp4|flv|hls|m3u8|ts|ps|mp3|mp2|wav|mov|mkv))|(rtmp|rtsp|http|https)",
      std::regex::ECMAScript | std::regex::icase);
  if (!std::regex_search(path, kSupported)) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream:: Open unsupported file format";
    return kErrorFormat;
  }
  int ret = avformat_network_init();
  if (ret < 0) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream:: avformat_network_init fail "
                      << ErrorText(ret);
    return kErrorNetworkInit;
  }
  av_log_set_callback(DiscardFfmpegLog);
  format_ctx_ = avformat_alloc_context();
  if (!format_ctx_) return kErrorOpenInput;
  // Before the open: the open itself may stall on the network.
  format_ctx_->interrupt_callback.callback = &ReadFileStream::InterruptCallback;
  // FFmpeg hands this pointer back to the callback, so the object must stay at its address while
  // the context is open.
  format_ctx_->interrupt_callback.opaque = this;
  ret = avformat_open_input(&format_ctx_, path.c_str(), nullptr, nullptr);
  if (ret < 0) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream:: avformat_open_input fail "
                      << ErrorText(ret);
    return kErrorOpenInput;  // avformat_open_input freed the context
  }
  ret = avformat_find_stream_info(format_ctx_, nullptr);
  if (ret < 0) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream:: avformat_find_stream_info fail "
                      << ErrorText(ret) << ", error:" << ret;
    return kErrorFormat;
  }
  // The results are ignored on purpose: a file may lack one type, and the check below looks at the
  // contexts instead.
  OpenStream(AVMEDIA_TYPE_AUDIO);
  OpenStream(AVMEDIA_TYPE_VIDEO);
  if (!audio_ctx_ && !video_ctx_) {
    RTC_LOG(LS_ERROR)
        << "mediaplayerfile ReadFileStream:: no valid stream, can not find audio or video";
    return kErrorFormat;
  }
  // Used when no stream states its own length. The container's duration is in units of
  // AV_TIME_BASE, not of a stream's time base.
  if (file_duration_s_ <= 0 && format_ctx_->duration > 0) {
    file_duration_s_ = static_cast<double>(format_ctx_->duration / AV_TIME_BASE);
  }
  RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStream::Open file success file_duration_s_:"
                   << file_duration_s_;
  opened_ = true;
  return 0;
}

// Changes flags alone. The context, queues and decoders stay allocated until the destructor, so
// the getters keep working.
int32_t ReadFileStream::Stop() {
  RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStream::Stop";
  opened_ = false;
  error_ = false;
  return 0;
}

// Measures from the oldest to the newest queued packet and takes the longer stream. Packets at
// 9000 and 99000 with a 1/90000 time base span 1000 ms. A single packet, or one without any
// timestamp at either end, counts as 0, so reading goes on.
int64_t ReadFileStream::GetBufferedDurationMs() const {
  int64_t best = 0;
  auto span = [this](const std::deque<AVPacket*>& q, int index) -> int64_t {
    if (q.empty() || index < 0) return 0;
    const AVRational tb = format_ctx_->streams[index]->time_base;
    const int64_t first = q.front()->pts != AV_NOPTS_VALUE ? q.front()->pts : q.front()->dts;
    const int64_t last = q.back()->pts != AV_NOPTS_VALUE ? q.back()->pts : q.back()->dts;
    if (first == AV_NOPTS_VALUE || last == AV_NOPTS_VALUE) return 0;
    return ToMs(last - first, tb);
  };
  best = std::max(span(audio_queue_, audio_stream_index_), span(video_queue_, video_stream_index_));
  return best;
}

// One pass of the reading thread's work: top up the queues, then decode. It returns the last
// av_read_frame result, or 0 when nothing was read, which is also the case on passes after the end
// of the file.
int32_t ReadFileStream::ReadFrame() {
  int result = 0;
  while (opened_ && !read_frame_eof_ && !error_ &&
         GetBufferedDurationMs() < kQueueTargetMs) {
    if (running_ && !running_->load()) break;
    AVPacket* packet = av_packet_alloc();
    result = av_read_frame(format_ctx_, packet);
    if (result != 0) {
      av_packet_free(&packet);
      if (result == AVERROR_EOF) {
        read_frame_eof_ = true;
        // The decoders still hold frames at this point; they are drained by the calls below on
        // this and later passes.
        RTC_LOG(LS_INFO) << "mediaplayerfile read_frame_eof_ :" << 1;
      } else if (result == AVERROR_EXIT && running_ && !running_->load()) {
        // Cut short by Stop: not the stream's fault.
      } else {
        SetError("ReadFileStream::ReadFrame fail, av_read_frame", result);
      }
      break;
    }
    if (packet->stream_index == video_stream_index_) {
      {
        std::lock_guard<std::mutex> lock(stats_lock_);
        video_bytes_ += packet->size;
      }
      // The queue takes over the packet; the decode step frees it after sending it.
      video_queue_.push_back(packet);
    } else if (packet->stream_index == audio_stream_index_) {
      {
        std::lock_guard<std::mutex> lock(stats_lock_);
        audio_bytes_ += packet->size;
      }
      audio_queue_.push_back(packet);
    } else {
      // Packets of other streams, such as subtitles or a second audio track, are freed here.
      av_packet_free(&packet);
    }
  }
  // Runs even when no packet was read, because the FIFO or the video slot may have gained room
  // since the last pass.
  DecodeAudioFrame();
  DecodeVideoFrame();
  UpdateInputsEnded();
  return result;
}

// Tells ReadAudioData that an empty FIFO means the end rather than an underrun. A decoded audio
// frame still waiting for room keeps this false, or its samples would be cut off. It is recomputed
// after the decoders ran, since they change the values it reads.
void ReadFileStream::UpdateInputsEnded() {
  inputs_ended_ = read_frame_eof_ &&
                  (!audio_ctx_ || ((audio_decode_frame_eof_ || audio_queue_.empty()) &&
                                   audio_slot_free_)) &&
                  (!video_ctx_ || video_decode_frame_eof_ || video_queue_.empty());
}

// Moves the pending decoded frame into the FIFO and returns true when no frame is left waiting. A
// false return leaves the rest for the next pass, with audio_frame_written_ marking how far it
// got.
bool ReadFileStream::WriteAudioFifo() {
  std::lock_guard<std::mutex> lock(fifo_lock_);
  if (!fifo_ || audio_slot_free_) return true;
  const int remaining = audio_frame_->nb_samples - audio_frame_written_;
  const int room = fifo_capacity_ - av_audio_fifo_size(fifo_);
  // A frame larger than the whole FIFO goes in pieces; a smaller one waits
  // until it fits whole.
  int count = remaining;
  if (remaining > room) {
    // With a capacity of 6144 and 5500 samples inside, room is 644. A frame of 1024 waits, while
    // one of 8192 could never fit whole, so 644 of it go in now and 7548 stay.
    if (audio_frame_->nb_samples <= fifo_capacity_ || room <= 0) return false;
    count = room;
  }
  const bool planar = av_sample_fmt_is_planar(audio_ctx_->sample_fmt);
  const int bps = av_get_bytes_per_sample(audio_ctx_->sample_fmt);
  const int channels = audio_ctx_->ch_layout.nb_channels;
  void* planes[AV_NUM_DATA_POINTERS] = {nullptr};
  const int planes_count = planar ? channels : 1;
  for (int i = 0; i < planes_count && i < AV_NUM_DATA_POINTERS; ++i) {
    uint8_t* base = audio_frame_->extended_data[i];
    // Skips what earlier passes wrote. After 644 samples of 16-bit stereo, interleaved data starts
    // 644 * 2 * 2 = 2576 bytes in, and each planar channel 1288 bytes in.
    planes[i] = base + static_cast<size_t>(audio_frame_written_) * bps * (planar ? 1 : channels);
  }
  if (av_audio_fifo_write(fifo_, planes, count) < count) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile av_audio_fifo_write error";
    error_ = true;
    // The frame is given up, so the slot is released with it.
    av_frame_unref(audio_frame_);
    audio_frame_written_ = 0;
    audio_slot_free_ = true;
    return false;
  }
  audio_frame_written_ += count;
  const AVRational tb = format_ctx_->streams[audio_stream_index_]->time_base;
  const int64_t pts = audio_frame_->best_effort_timestamp;
  if (pts != AV_NOPTS_VALUE) {
    // The time at which the newest sample in the FIFO ends: a frame at 2000 ms with 1024 samples
    // written at 48000 Hz gives 2021. It changes under the FIFO lock so that ReadAudioData sees a
    // time that matches the fill level.
    last_fifo_ms_ = ToMs(pts, tb) + static_cast<int64_t>(audio_frame_written_) * 1000 /
                                        audio_ctx_->sample_rate;
  } else {
    // Without a timestamp the time advances by the length just written.
    last_fifo_ms_ += static_cast<int64_t>(count) * 1000 / audio_ctx_->sample_rate;
  }
  if (audio_frame_written_ >= audio_frame_->nb_samples) {
    av_frame_unref(audio_frame_);
    audio_frame_written_ = 0;
    audio_slot_free_ = true;
  }
  return audio_slot_free_;
}

// Decodes until a frame no longer fits the FIFO or the packets run out, so the FIFO is kept as
// full as it can be. A frame left over from the last pass goes first, which keeps the samples in
// order and frees the frame for reuse.
void ReadFileStream::DecodeAudioFrame() {
  if (!audio_ctx_ || player_state_ != kStatePlaying) return;
  if (!audio_slot_free_) WriteAudioFifo();
  while (audio_slot_free_ && !audio_decode_frame_eof_ && !error_) {
    int ret;
    if (!audio_queue_.empty()) {
      AVPacket* packet = audio_queue_.front();
      audio_queue_.pop_front();
      ret = avcodec_send_packet(audio_ctx_, packet);
      av_packet_free(&packet);
      if (ret == AVERROR(EAGAIN)) {
        RTC_LOG(LS_VERBOSE) << "lf error audio ffmpeg avcodec_send_packet AVERROR(EAGAIN)";
        return;
      }
      if (ret < 0) {
        RTC_LOG(LS_ERROR) << "mediaplayerfile DecodeAudioFrame::avcodec_send_packet error "
                          << ErrorText(ret) << " " << ret;
        return;
      }
    } else if (read_frame_eof_) {
      avcodec_send_packet(audio_ctx_, nullptr);  // drain what the decoder holds
    } else {
      // No packets yet and no end of file: wait for the next read rather than drain the decoder,
      // which would then refuse further packets until flushed.
      return;
    }
    ret = avcodec_receive_frame(audio_ctx_, audio_frame_);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
      if (ret == AVERROR_EOF || (read_frame_eof_ && audio_queue_.empty())) {
        if (!audio_decode_frame_eof_) {
          RTC_LOG(LS_INFO) << "mediaplayerfile audio avcodec_receive_frame "
                              "audio_decode_frame_eof_:1, audio queue:"
                           << audio_queue_.size();
        }
        audio_decode_frame_eof_ = read_frame_eof_;
      }
      // The decoder wants more input before it can give a frame, and there is more in the queue.
      if (ret == AVERROR(EAGAIN) && !audio_queue_.empty()) continue;
      return;
    }
    if (ret < 0) {
      SetError("avcodec_receive_frame audio", ret);
      return;
    }
    // The demuxer may land before the target, so earlier frames are decoded and thrown away. A
    // frame without a timestamp is taken to be at the target and ends the search.
    if (audio_seeking_) {
      const AVRational tb = format_ctx_->streams[audio_stream_index_]->time_base;
      const int64_t ms = audio_frame_->best_effort_timestamp != AV_NOPTS_VALUE
                             ? ToMs(audio_frame_->best_effort_timestamp, tb)
                             : seek_target_ms_;
      if (std::llabs(ms - seek_target_ms_) > kSeekToleranceMs && seek_target_ms_ != 0 &&
          ms < seek_target_ms_) {
        RTC_LOG(LS_VERBOSE) << "mediaplayerfile delete audio frame, pts:" << ms;
        av_frame_unref(audio_frame_);
        continue;
      }
      audio_seeking_ = false;
      // The clock takes the time of the frame really found, which may differ from the requested
      // position.
      audio_clock_ms_ = ms;
      RTC_LOG(LS_INFO) << "mediaplayerfile seek audio done, pts:" << ms;
    }
    audio_slot_free_ = false;
    audio_frame_written_ = 0;
    {
      std::lock_guard<std::mutex> lock(stats_lock_);
      audio_fps_.Update(1, rtc::TimeMillis());
    }
    // If the frame fits, the slot is free again and the loop decodes the next one; if not, the
    // loop ends with the frame pending.
    WriteAudioFifo();
  }
}

int64_t ReadFileStream::VideoFrameMs() const {
  const AVRational tb = format_ctx_->streams[video_stream_index_]->time_base;
  int64_t pts = video_frame_->pts;
  // No pts: FFmpeg's guess from the packets' times.
  if (pts == AV_NOPTS_VALUE) pts = video_frame_->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return ToMs(pts, tb);
}

// Decodes until one frame is pending. Nothing more is decoded until that frame is shown or
// dropped, so the pacing in MaybeDeliverVideoFrame also limits the decoding.
void ReadFileStream::DecodeVideoFrame() {
  if (!video_ctx_ || player_state_ != kStatePlaying) return;
  while (video_slot_free_ && !video_decode_frame_eof_ && !error_) {
    if (!video_queue_.empty()) {
      AVPacket* packet = video_queue_.front();
      video_queue_.pop_front();
      const int ret = avcodec_send_packet(video_ctx_, packet);
      av_packet_free(&packet);
      if (ret < 0 && ret != AVERROR(EAGAIN)) {
        RTC_LOG(LS_WARNING) << "mediaplayerfile DecodeVideoFrame::avcodec_send_packet error "
                            << ErrorText(ret);
        return;
      }
    } else if (read_frame_eof_) {
      // A null packet makes the decoder give out the frames it still holds for reordering.
      avcodec_send_packet(video_ctx_, nullptr);
    }
    const int ret = avcodec_receive_frame(video_ctx_, video_frame_);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
      if (ret == AVERROR_EOF || (read_frame_eof_ && video_queue_.empty())) {
        // After a drain the decoder reports its end, and the flag stops this loop from asking
        // again.
        video_decode_frame_eof_ = read_frame_eof_;
      }
      if (ret == AVERROR(EAGAIN) && !video_queue_.empty()) continue;
      return;
    }
    if (ret < 0) {
      SetError("avcodec_receive_frame video", ret);
      return;
    }
    if (video_seeking_) {
      const int64_t ms = VideoFrameMs();
      RTC_LOG(LS_VERBOSE) << "mediaplayerfile video decode, pts:" << ms;
      // Seeking starts from an earlier key frame, so the frames between it and the target have to
      // be decoded but not shown. A frame without a time is accepted.
      if (ms != AV_NOPTS_VALUE && ms < seek_target_ms_ - kSeekToleranceMs) {
        RTC_LOG(LS_VERBOSE) << "mediaplayerfile delete video frame pts:" << ms;
        av_frame_unref(video_frame_);
        continue;
      }
      video_seeking_ = false;
      RTC_LOG(LS_INFO) << "mediaplayerfile seek video done, pts:" << ms;
    }
    video_slot_free_ = false;
  }
}

// Decides which clock paces the video. True without audio, or once the last audio frame is
// decoded, when the audio clock will soon stop advancing.
bool ReadFileStream::AudioExhausted() const {
  return !audio_ctx_ || (audio_queue_.empty() && audio_decode_frame_eof_);
}

// The next frame paced by the wall clock sets a new anchor.
void ReadFileStream::ResetVideoClock() { anchored_ = false; }

// Releases the slot as well as the frame; without that, DecodeVideoFrame would stay blocked. Also
// used once a frame has been copied out for the sink.
void ReadFileStream::DropVideoFrame() {
  av_frame_unref(video_frame_);
  video_slot_free_ = true;
}

// Decides what happens to the pending frame now: keep it for a later call, show it or drop it. It
// has to be called often, since a frame that is early is simply left in place.
void ReadFileStream::MaybeDeliverVideoFrame() {
  if (!opened_ || video_slot_free_ || player_state_ != kStatePlaying) return;
  const int64_t t = VideoFrameMs();
  if (t == AV_NOPTS_VALUE) {
    // Nothing to pace it by: show it rather than hold the video up.
    DeliverVideoFrame();
    return;
  }
  const int64_t now = rtc::TimeMillis();
  if (!AudioExhausted()) {
    const int64_t clock = audio_clock_ms_;
    // With the audio clock at 5000, a frame at 5010 waits and one at 4980 is shown. One at 4930 is
    // 70 ms late and is dropped, while one 1000 ms or more behind is shown, so that the picture
    // doesn't freeze on a large offset.
    if (clock < t) return;
    if (clock - t > kLateDropMs && clock - t < kReanchorMs) {
      DropVideoFrame();
      return;
    }
    DeliverVideoFrame();
    return;
  }
  // The first frame without an audio clock ties its timestamp to the current time, so it is shown
  // at once.
  if (!anchored_) {
    anchor_clock_ms_ = now;
    anchor_pts_ms_ = t;
    last_video_pts_ms_ = t;
    anchored_ = true;
  }
  // Time passed since the anchor less media time since the anchor. After 100 ms, a frame 80 ms
  // past the anchor is 20 late and shown, one at 120 is early by 20 and waits, and one at 40 is 60
  // late and dropped.
  const int64_t late = (now - anchor_clock_ms_) - (t - anchor_pts_ms_);
  // A jump of the timestamps (clips one after the other, a wrap) starts
  // the clock afresh rather than holding or dropping everything after it.
  const bool jumped = t < last_video_pts_ms_ || late < -kReanchorMs;
  // Updated even for a frame that then waits; on the next try its time equals this value and
  // doesn't count as a jump back.
  last_video_pts_ms_ = t;
  if (late < 0 && !jumped) return;  // early
  if (late > kReanchorMs || jumped) {
    anchor_clock_ms_ = now;
    anchor_pts_ms_ = t;
  } else if (late > kLateDropMs) {
    DropVideoFrame();
    return;
  }
  DeliverVideoFrame();
}

// Copies the pending frame into an I420 buffer and passes it to the sink. The slot is free again
// on return, whether the frame went out or not.
void ReadFileStream::DeliverVideoFrame() {
  AVFrame* f = video_frame_;
  const int w = f->width;
  const int h = f->height;
  // True for the first frame, so its size is logged once.
  if (decoded_width_ == 0) {
    if (w > 4096 || h > 3112) {
      RTC_LOG(LS_ERROR) << "mediaplayerfile video decode exception w:" << w << "h:" << h;
    }
    RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStreamset decode success w:" << video_ctx_->width
                     << "h:" << video_ctx_->height << ",frame w:" << w << ",height:" << h;
  }
  decoded_width_ = w;
  decoded_height_ = h;
  if (w <= 0 || h <= 0) {
    DropVideoFrame();
    return;
  }
  // A buffer of this frame's own size: the size may change mid-stream.
  rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(w, h);
  // Chroma planes are rounded up: a width of 5 has 3 chroma samples.
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  // Both formats have the three-plane layout of the target, so the planes are copied without the
  // scaler. Strides may differ from the width, hence a copy by rows.
  if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
    av_image_copy_plane(buffer->MutableDataY(), buffer->StrideY(), f->data[0], f->linesize[0], w,
                        h);
    av_image_copy_plane(buffer->MutableDataU(), buffer->StrideU(), f->data[1], f->linesize[1], cw,
                        ch);
    av_image_copy_plane(buffer->MutableDataV(), buffer->StrideV(), f->data[2], f->linesize[2], cw,
                        ch);
  } else {
    // Reuses the context while size and format stay the same and replaces it when they change.
    // Source and target size are equal; only the pixel format is converted.
    sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(f->format), w, h,
                                AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) {
      RTC_LOG(LS_ERROR) << "mediaplayerfile no conversion from pixel format " << f->format;
      DropVideoFrame();
      return;
    }
    uint8_t* dst[4] = {buffer->MutableDataY(), buffer->MutableDataU(), buffer->MutableDataV(),
                       nullptr};
    int dst_stride[4] = {buffer->StrideY(), buffer->StrideU(), buffer->StrideV(), 0};
    sws_scale(sws_, f->data, f->linesize, 0, h, dst, dst_stride);
  }
  const int64_t now = rtc::TimeMillis();
  {
    std::lock_guard<std::mutex> lock(stats_lock_);
    video_fps_.Update(1, now);
  }
  webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                 .set_video_frame_buffer(buffer)
                                 .set_rotation(webrtc::kVideoRotation_0)
                                 .set_timestamp_ms(now)
                                 .set_timestamp_rtp(0)
                                 .build();
  // The buffer holds its own copy, so the decoder's frame can be released before the sink runs.
  DropVideoFrame();
  if (sink_) sink_->OnFrame(frame);
}

// Takes up to the given number of samples per channel and returns the bytes read over all
// channels: 480 samples of 16-bit stereo give 1920. Returns 0 while not playing, during a seek,
// without audio or on an underrun.
int32_t ReadFileStream::ReadAudioData(uint8_t** buffers, int samples) {
  if (player_state_ != kStatePlaying || seeking_ || !audio_ctx_) return 0;
  int read = 0;
  {
    std::lock_guard<std::mutex> lock(fifo_lock_);
    if (!fifo_) return 0;
    const int size = av_audio_fifo_size(fifo_);
    read = std::min(samples, size);
    if (read > 0) read = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(buffers), read);
    if (read < 0) read = 0;
    // The time of the next sample to be read: the end of the FIFO less what it still holds. With
    // 2021 ms at the end and 480 samples left at 48000 Hz, the clock is 2011.
    audio_clock_ms_ = last_fifo_ms_ - static_cast<int64_t>(av_audio_fifo_size(fifo_)) * 1000 /
                                          audio_ctx_->sample_rate;
  }
  // Both conditions are needed: an empty FIFO alone may be an underrun, and ended inputs may still
  // have samples waiting in the FIFO.
  if (read == 0 && inputs_ended_) eos_ = true;
  const int bps = av_get_bytes_per_sample(audio_ctx_->sample_fmt);
  const int channels = audio_ctx_->ch_layout.nb_channels;
  // Muting clears the samples after the read, so the FIFO drains and the audio clock, which paces
  // the video, moves on as usual.
  if (mute_ && read > 0) {
    if (av_sample_fmt_is_planar(audio_ctx_->sample_fmt)) {
      for (int c = 0; c < channels; ++c) std::memset(buffers[c], 0, read * bps);
    } else {
      std::memset(buffers[0], 0, static_cast<size_t>(read) * bps * channels);
    }
  }
  return read * bps * channels;
}

// Reports the end until the player state becomes completed, so the owner doesn't handle the same
// end again afterwards.
bool ReadFileStream::IsPlayFinished() const {
  if (!audio_ctx_) {
    // Without audio nobody pulls the FIFO: the end is the video's.
    const bool video_done = read_frame_eof_ && video_decode_frame_eof_ && video_slot_free_;
    return video_done && player_state_ != kStatePlayCompleted;
  }
  return eos_ && player_state_ != kStatePlayCompleted;
}

// Flushing drops frames from the old position and also lets a decoder that was drained to its end
// accept packets again.
void ReadFileStream::ClearDecoderCache() {
  if (audio_ctx_) avcodec_flush_buffers(audio_ctx_);
  if (video_ctx_) avcodec_flush_buffers(video_ctx_);
  if (audio_frame_) av_frame_unref(audio_frame_);
  if (video_frame_) av_frame_unref(video_frame_);
}

// Moves playback to a position in milliseconds and returns 0, or -1 when it is out of range,
// nothing is open or FFmpeg fails. With a duration of 0 every position is refused, including 0.
int32_t ReadFileStream::Seek(int64_t position_ms) {
  RTC_LOG(LS_INFO) << "mediaplayerfile ReadFileStream::Seek new_pos: " << position_ms;
  if (position_ms < 0 || position_ms >= static_cast<int64_t>(file_duration_s_ * 1000)) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream::Seek new_pos < 0";
    return -1;
  }
  if (!opened_) {
    RTC_LOG(LS_WARNING) << "mediaplayerfile ReadFileStream::Seek fail, file not open";
    return -1;
  }
  // Makes ReadAudioData return nothing while the FIFO, the clocks and the end flags are being
  // replaced.
  seeking_ = true;
  seek_target_ms_ = position_ms;
  int ret;
  if (!video_ctx_) {
    const AVRational tb = format_ctx_->streams[audio_stream_index_]->time_base;
    ret = av_seek_frame(format_ctx_, audio_stream_index_,
                        av_rescale_q(position_ms, AVRational{1, 1000}, tb), AVSEEK_FLAG_ANY);
  } else {
    const AVRational tb = format_ctx_->streams[video_stream_index_]->time_base;
    // With video, the seek goes to a key frame at or before the target, because decoding can't
    // start in between. Audio alone can start at any packet.
    ret = av_seek_frame(format_ctx_, video_stream_index_,
                        av_rescale_q(position_ms, AVRational{1, 1000}, tb),
                        AVSEEK_FLAG_BACKWARD);
  }
  if (ret < 0) {
    RTC_LOG(LS_ERROR) << "mediaplayerfile ReadFileStream::Seek fail, av_seek_frame error:"
                      << ret;
    // Queues and decoders haven't been touched yet, so playback can go on from the old position.
    seeking_ = false;
    return -1;
  }
  audio_seeking_ = audio_ctx_ != nullptr;
  video_seeking_ = video_ctx_ != nullptr;
  {
    std::lock_guard<std::mutex> lock(fifo_lock_);
    if (fifo_) av_audio_fifo_reset(fifo_);
  }
  // Packets from before the seek must go before decoding resumes, or they would be played at the
  // new position.
  FreePackets(audio_queue_);
  FreePackets(video_queue_);
  ClearDecoderCache();
  read_frame_eof_ = false;
  audio_decode_frame_eof_ = false;
  video_decode_frame_eof_ = false;
  // The frames were released by ClearDecoderCache, so both slots are marked free and no part of an
  // old frame counts as written.
  audio_slot_free_ = true;
  video_slot_free_ = true;
  audio_frame_written_ = 0;
  eos_ = false;
  inputs_ended_ = false;
  ResetVideoClock();
  // Until the first frame is found, both clocks stand at the target. Left at the old position, the
  // audio clock would hold back or drop the new video frames.
  audio_clock_ms_ = position_ms;
  last_fifo_ms_ = position_ms;
  // Decoding runs only while playing; otherwise the first decoding after
  // the next Play drops the frames before the target.
  if (player_state_ == kStatePlaying) {
    // Decodes up to the target before returning. An error, a cleared running flag or the end of
    // the file also ends the loop, so it can't wait for a frame that won't come.
    while ((audio_seeking_ || video_seeking_) && !error_ &&
           !(running_ && !running_->load())) {
      DecodeAudioFrame();
      DecodeVideoFrame();
      if (!audio_seeking_ && !video_seeking_) break;
      // The flag is checked too, because ReadFrame returns 0 when the end was already reached on
      // an earlier pass.
      if (ReadFrame() == AVERROR_EOF || read_frame_eof_) {
        RTC_LOG(LS_INFO) << "mediaplayerfile ReadFrame eof";
        break;
      }
    }
    RTC_LOG(LS_INFO) << "mediaplayerfile seek success audio_seeking_" << audio_seeking_
                     << " video_seeking_" << video_seeking_;
  }
  seeking_ = false;
  RTC_LOG(LS_INFO) << "mediaplayerfile Seek done";
  return 0;
}

int32_t ReadFileStream::Restart(int64_t position_ms) {
  // In this order: the playout thread sets the end from inputs_ended_.
  inputs_ended_ = false;
  eos_ = false;
  // Reading and decoding stop while error_ is set, so it has to be cleared before the seek.
  error_ = false;
  return Seek(position_ms);
}

// Starts the next round and returns true, or returns false when no rounds are left. A count of 2
// restarts twice, going 2, 1, 0, and the third call returns false; -1 is never counted down and
// loops without end.
bool ReadFileStream::MaybeLoopStart() {
  RTC_LOG(LS_INFO) << "mediaplayerfile MaybeLoopStart loop_count_:" << loop_count_;
  if (loop_count_ < 1 && loop_count_ != -1) return false;
  audio_clock_ms_ = 0;
  last_fifo_ms_ = 0;
  Restart(start_time_ms_);
  RTC_LOG(LS_INFO) << "mediaplayerfile go loop[" << loop_count_ << "]";
  if (loop_count_ != -1) --loop_count_;
  return true;
}

// Returns -1 when there is no open context, and 0 when it is open but its length is unknown.
int64_t ReadFileStream::GetDurationMs() const {
  if (!format_ctx_) return -1;
  return static_cast<int64_t>(file_duration_s_ * 1000);
}

int32_t ReadFileStream::GetSampleFormat() const {
  return audio_ctx_ ? static_cast<int32_t>(audio_ctx_->sample_fmt) : -1;
}

int32_t ReadFileStream::GetSampleRate() const { return audio_ctx_ ? audio_ctx_->sample_rate : 0; }

int32_t ReadFileStream::GetChannels() const {
  return audio_ctx_ ? audio_ctx_->ch_layout.nb_channels : 0;
}

// Bitrates cover the time since the previous call, since the byte counters are reset here. Two
// callers would therefore split the bytes between them.
void ReadFileStream::GetStats(MediaPlayerStreamStats& stats) {
  const int64_t now = rtc::TimeMillis();
  std::lock_guard<std::mutex> lock(stats_lock_);
  stats.videofps = static_cast<int32_t>(video_fps_.Rate(now).value_or(0));
  stats.audiofps = static_cast<int32_t>(audio_fps_.Rate(now).value_or(0));
  // At least 1, so that two calls within the same millisecond don't divide by zero.
  const int64_t elapsed = std::max<int64_t>(1, now - stats_read_ms_);
  // Kilobits per second: 250000 bytes in 2000 ms are 125000 bytes per second, then 125, then 1000.
  // The division comes before the factor of 8, so the result is a multiple of 8.
  stats.videoBitrate = static_cast<int32_t>(video_bytes_ * 1000 / elapsed / 1000 * 8);
  stats.audioBitrate = static_cast<int32_t>(audio_bytes_ * 1000 / elapsed / 1000 * 8);
  stats.totalBitrate = stats.videoBitrate + stats.audioBitrate;
  video_bytes_ = 0;
  audio_bytes_ = 0;
  stats_read_ms_ = now;
}

}  // namespace zelk
