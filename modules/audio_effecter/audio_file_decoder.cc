/*
 * Decodes one audio stream of a file with FFmpeg into a FIFO and hands it out in the decoder's own
 * sample format. The constructor opens the file and fills the FIFO once; after that ReadSamples
 * drains it, has it refilled on a task queue, decodes on the spot when it runs short, and seeks
 * back to loop. seek_lock_ guards the demuxer, the codec and the packet and frame in hand,
 * fifo_lock_ the FIFO and the positions. Where both are held, seek_lock_ is taken first. A pass
 * can stop half way, with its packet or frame kept for the next one.
 */
#include "modules/audio_effecter/audio_file_decoder.h"

#include <algorithm>

#include "api/task_queue/queued_task.h"
#include "rtc_base/logging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
}

namespace zelk {
namespace {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof(text));
  return text;
}

}  // namespace

// Failures are logged and end the setup early, so callers learn of them from the methods: without
// a FIFO, ReadSamples returns kNoBuffer and Seek does nothing. With open_codec false only the
// stream's properties are read, which is enough for GetDurationMs.
AudioFileDecoder::AudioFileDecoder(const std::string& path, int64_t start_ms, int64_t end_ms,
                                   int loop_count, bool loop_forever, bool open_codec)
    : path_(path), start_ms_(start_ms), loop_count_(loop_count), loop_forever_(loop_forever) {
  (void)end_ms;  // carried, without effect
  queue_factory_ = webrtc::CreateDefaultTaskQueueFactory();
  queue_ = queue_factory_->CreateTaskQueue("music_dev", webrtc::TaskQueueFactory::Priority::HIGH);
  int r = avformat_network_init();
  if (r < 0) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: avformat_network_init fail " << path << " "
                      << ErrorText(r);
  }
  r = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: avformat_open_input fail " << path << " "
                      << ErrorText(r);
    // A null format makes GetDurationMs return -1 and leaves the destructor nothing to close.
    format_ = nullptr;
    return;
  }
  r = avformat_find_stream_info(format_, nullptr);
  if (r < 0) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: avformat_find_stream_info fail " << ErrorText(r);
    return;
  }
  const AVCodec* decoder = nullptr;
  r = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (r < 0 || !decoder) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: av_find_best_stream fail " << ErrorText(r)
                      << ", codec " << static_cast<const void*>(decoder);
    return;
  }
  stream_index_ = r;
  AVStream* stream = format_->streams[stream_index_];
  // The time base is divided by when seeking and scales each timestamp, so a zero in either half
  // is refused here.
  if (stream->time_base.den == 0 || stream->time_base.num == 0) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: time_base is zero";
    return;
  }
  time_base_ = static_cast<double>(stream->time_base.num) / stream->time_base.den;
  stream_start_s_ = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time * time_base_;
  // The stream's own duration comes first, in its time base; the container's is the fallback and
  // counts in AV_TIME_BASE units.
  if (stream->duration != AV_NOPTS_VALUE) {
    duration_s_ = stream->duration * time_base_;
  } else if (format_->duration != AV_NOPTS_VALUE) {
    duration_s_ = static_cast<double>(format_->duration) / AV_TIME_BASE;
  }
  codec_ = avcodec_alloc_context3(decoder);
  if (!codec_) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: avcodec_alloc_context3 fail";
    return;
  }
  r = avcodec_parameters_to_context(codec_, stream->codecpar);
  if (r < 0) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: avcodec_parameters_to_context fail "
                      << ErrorText(r);
    return;
  }
  sample_rate_ = codec_->sample_rate;
  channels_ = codec_->ch_layout.nb_channels;
  sample_format_ = codec_->sample_fmt;
  RTC_LOG(LS_INFO) << "AudioFileDecoder create: start ts " << stream_start_s_ << " s, duration "
                   << duration_s_ << " s, rate " << sample_rate_ << ", channels " << channels_;
  if (!open_codec) return;
  frame_ = av_frame_alloc();
  if (!frame_) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: av_frame_alloc fail";
    return;
  }
  packet_ = av_packet_alloc();
  if (!packet_) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: av_packet_alloc fail";
    return;
  }
  r = avcodec_open2(codec_, decoder, nullptr);
  if (r < 0) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: avcodec_open2 fail " << ErrorText(r);
    return;
  }
  // Read again because opening the codec can settle on another format, and the FIFO must be
  // allocated with the one the frames will have.
  sample_format_ = codec_->sample_fmt;
  // In samples per channel: 100 ms, but at least 6144. At 48000 Hz that gives 6144 (128 ms), at
  // 96000 Hz 9600.
  fifo_capacity_ =
      sample_rate_ * 100 < 6144000 ? 6144 : static_cast<int>(int64_t{sample_rate_} * 100 / 1000);
  fifo_ = av_audio_fifo_alloc(sample_format_, channels_, fifo_capacity_);
  if (!fifo_) {
    RTC_LOG(LS_ERROR) << "AudioFileDecoder:: av_audio_fifo_alloc fail";
    return;
  }
  // Before the first fill, so that nothing from the file's beginning gets into the FIFO.
  if (start_ms_ > 0) Seek(start_ms_);
  {
    // Filled here and not on the queue, so the first read already finds samples.
    std::lock_guard<std::mutex> lock(seek_lock_);
    FillLocked();
  }
  PostFill();
}

AudioFileDecoder::~AudioFileDecoder() {
  // Has to come first: a queued fill uses the codec, packet, frame and FIFO that are freed below.
  queue_.reset();  // waits for a fill under way
  if (fifo_) av_audio_fifo_free(fifo_);
  if (frame_) av_frame_free(&frame_);
  if (packet_) av_packet_free(&packet_);
  if (codec_) avcodec_free_context(&codec_);
  if (format_) avformat_close_input(&format_);
}

int64_t AudioFileDecoder::GetDurationMs() const {
  if (!format_ || duration_s_ < 0) return -1;
  // Rounded to the nearest millisecond: 1.9996 s gives 2000, not 1999.
  return static_cast<int64_t>(duration_s_ * 1000 + 0.5);
}

int64_t AudioFileDecoder::current_position_ms() const {
  std::lock_guard<std::mutex> lock(fifo_lock_);
  return current_position_ms_;
}

void AudioFileDecoder::PostFill() {
  if (!queue_ || !fifo_) return;
  // One fill queued at a time: more would only wake the queue for nothing.
  if (fill_posted_.exchange(true)) return;
  queue_->PostTask(webrtc::ToQueuedTask([this] {
    // Cleared before the fill starts, so a request made while it runs queues another one instead
    // of being lost.
    fill_posted_ = false;
    std::lock_guard<std::mutex> lock(seek_lock_);
    FillLocked();
  }));
}

// The caller holds seek_lock_. Packets go in and frames come out in turn until the FIFO is full,
// the file is drained or something fails. Seek sets seeking_ before it waits for the lock, which
// makes a long fill give way after its current pass.
void AudioFileDecoder::FillLocked() {
  while (!drained_ && !failed_ && !seeking_) {
    SendPacketsLocked();
    const Receive r = ReceiveFramesLocked();
    if (r != Receive::kAgain) break;
  }
}

void AudioFileDecoder::SendPacketsLocked() {
  // One packet per pass, its frames taken before the next. The decoder is
  // told of the end only once it asked for more input: told while it still
  // holds a packet, it drops that packet.
  while (!failed_) {
    if (eof_read_) {
      // The null packet tells the decoder that no more input follows, so it releases the frames it
      // still holds. If it is refused with EAGAIN, the flush stays pending for a later pass.
      if (flush_pending_ && decoder_hungry_ &&
          avcodec_send_packet(codec_, nullptr) != AVERROR(EAGAIN)) {
        flush_pending_ = false;
      }
      return;
    }
    // False when the decoder refused the last packet; that one is then sent again before another
    // is read.
    if (need_packet_) {
      const int r = av_read_frame(format_, packet_);
      if (r == AVERROR_EOF) {
        eof_read_ = true;
        flush_pending_ = true;
        continue;
      }
      if (r < 0) {
        failed_ = true;
        return;
      }
      // The file may hold other streams, such as a cover picture. Their packets are released at
      // once, as the next read reuses packet_.
      if (packet_->stream_index != stream_index_) {
        av_packet_unref(packet_);
        continue;
      }
      need_packet_ = false;
    }
    const int r = avcodec_send_packet(codec_, packet_);
    if (r == AVERROR(EAGAIN)) return;  // kept for the next pass
    if (r < 0) {
      RTC_LOG(LS_ERROR) << "FillDecoder::avcodec_send_packet error " << ErrorText(r);
      failed_ = true;
    }
    av_packet_unref(packet_);
    need_packet_ = true;
    return;
  }
}

// Moves frames from the decoder to the FIFO. kAgain asks for another pass, also at the end, where
// drained_ stops the caller's loop; kFull leaves the frame in frame_ with need_frame_ false, so
// the next call starts by storing it.
AudioFileDecoder::Receive AudioFileDecoder::ReceiveFramesLocked() {
  while (!failed_) {
    if (need_frame_) {
      const int r = avcodec_receive_frame(codec_, frame_);
      // Once the flush is sent, EAGAIN counts as the end too. Taken as a wish for input it would
      // keep FillLocked looping, as there is nothing left to send.
      if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && eof_read_ && !flush_pending_)) {
        drained_ = true;
        return Receive::kAgain;
      }
      if (r == AVERROR(EAGAIN)) {
        decoder_hungry_ = true;
        return Receive::kAgain;
      }
      if (r < 0) {
        RTC_LOG(LS_ERROR) << "avcodec_receive_frame error " << ErrorText(r);
        failed_ = true;
        return Receive::kFailed;
      }
      decoder_hungry_ = false;
      need_frame_ = false;
    }
    {
      std::lock_guard<std::mutex> lock(fifo_lock_);
      // With 1024-sample frames and a capacity of 6144, a FIFO holding 5120 counts as full, since
      // 5120 + 1024 reaches the capacity.
      const int held = av_audio_fifo_size(fifo_);
      // Kept for later when full; an empty FIFO takes any frame (it grows).
      if (held > 0 && held + frame_->nb_samples >= fifo_capacity_) return Receive::kFull;
      if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(frame_->extended_data),
                              frame_->nb_samples) < frame_->nb_samples) {
        RTC_LOG(LS_ERROR) << "av_audio_fifo_write error";
        failed_ = true;
        return Receive::kFailed;
      }
      const int64_t pts = frame_->pts == AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
      // The file time at the end of the newest sample in the FIFO: a frame at 1000 ms with 1024
      // samples at 48000 Hz gives 1021. It changes under the same lock as the FIFO, so the two
      // stay in step for ReadSamples.
      decoded_position_ms_ = static_cast<int64_t>(pts * time_base_ * 1000) +
                             int64_t{frame_->nb_samples} * 1000 / sample_rate_;
    }
    av_frame_unref(frame_);
    need_frame_ = true;
  }
  return Receive::kFailed;
}

// Takes samples per channel but returns bytes over all channels: 480 stereo samples of 16 bits
// give 1920. Zero means nothing was available, and negative FIFO results become kFailed. The
// planes must have room for the requested samples in the decoder's format.
int AudioFileDecoder::ReadSamples(uint8_t** planes, int samples) {
  if (!fifo_ || sample_rate_ <= 0) return kNoBuffer;
  // After a decoding error the samples still in the FIFO are not handed out.
  if (failed_) return kFailed;
  // Behind (a reader pulling faster than real time): decode here rather
  // than hand out a short read in the middle of the file.
  bool behind;
  bool low;
  {
    std::lock_guard<std::mutex> lock(fifo_lock_);
    behind = av_audio_fifo_size(fifo_) < samples;
    // Filled ahead in the background once half of it is gone.
    low = av_audio_fifo_size(fifo_) < fifo_capacity_ / 2;
  }
  // Once drained there is nothing left to decode, so the tail of the file goes out as a short
  // read.
  if (behind && !drained_) {
    std::lock_guard<std::mutex> lock(seek_lock_);
    FillLocked();
  } else if (low) {
    PostFill();
  }
  int got = 0;
  // A second pass only right after looping back, so the loop leaves no gap.
  for (int pass = 0; pass < 2; ++pass) {
    bool loop = false;
    {
      std::lock_guard<std::mutex> lock(fifo_lock_);
      const int held = av_audio_fifo_size(fifo_);
      const int want = std::min(samples, held);
      if (want > 0) got = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(planes), want);
      // What was decoded minus what still waits: with 1021 ms decoded and 480 samples left at
      // 48000 Hz, the reader is at 1011 ms.
      current_position_ms_ =
          decoded_position_ms_ - int64_t{av_audio_fifo_size(fifo_)} * 1000 / sample_rate_;
      // Both conditions are needed: a drained decoder may still have its last samples in the FIFO.
      // loop_count_ counts the repeats left, so a value of 2 plays the file three times.
      if (got == 0 && drained_) {
        if (loop_forever_ || loop_count_ >= 1) {
          loop = true;
        } else {
          finished_ = true;
        }
      }
    }
    if (!loop) break;
    // The seek takes the seek lock, then the FIFO lock: never inside the
    // FIFO lock, or it would wait on a fill that waits on the FIFO.
    const int64_t target =
        start_ms_ > 0 ? start_ms_ : static_cast<int64_t>(stream_start_s_ * 1000);
    // Loops go back to the requested start, or to the stream's own first timestamp when no start
    // was given.
    Seek(target);
    RTC_LOG(LS_INFO) << "go loop[" << loop_count_ << "]";
    --loop_count_;
    std::lock_guard<std::mutex> lock(seek_lock_);
    // Puts samples in the FIFO for the second pass, which reads them in this same call.
    FillLocked();
  }
  if (got < 0) return kFailed;
  return got * av_get_bytes_per_sample(sample_format_) * channels_;
}

void AudioFileDecoder::Seek(int64_t ms) {
  if (!fifo_) return;
  // Raised before waiting for the lock, so that a fill holding it stops early.
  seeking_ = true;
  std::lock_guard<std::mutex> lock(seek_lock_);
  SeekLocked(ms);
}

// The caller holds seek_lock_. Drops what is buffered, jumps to a point before the target and
// decodes forward until a frame reaches past it.
void AudioFileDecoder::SeekLocked(int64_t ms) {
  RTC_LOG(LS_INFO) << "AudioFileDecoder::Seek start, want " << ms;
  {
    std::lock_guard<std::mutex> lock(fifo_lock_);
    av_audio_fifo_reset(fifo_);
  }
  // Lands 100 ms early, so the frames up to the target are decoded and dropped. For 1000 ms and a
  // time base of 1/48000 that is 43200; targets below 100 ms are clamped to 0.
  const int64_t ts = static_cast<int64_t>((ms - 100) / 1000.0 / time_base_);
  av_seek_frame(format_, stream_index_, std::max<int64_t>(ts, 0), AVSEEK_FLAG_ANY);
  // Drops frames from the old position and lets a decoder that was told of the end take input
  // again, which looping depends on.
  avcodec_flush_buffers(codec_);
  // A packet or frame kept from an unfinished pass belongs to the old position.
  av_packet_unref(packet_);
  av_frame_unref(frame_);
  need_packet_ = true;
  need_frame_ = true;
  eof_read_ = false;
  flush_pending_ = false;
  decoder_hungry_ = false;
  drained_ = false;
  finished_ = false;
  // Frames that end before the target are dropped; the one holding it is
  // kept, so playing resumes at the target, not a frame after it.
  int64_t position = 0;
  int64_t decoded_position_end = 0;
  while (!drained_ && !failed_) {
    SendPacketsLocked();
    const int r = avcodec_receive_frame(codec_, frame_);
    if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && eof_read_ && !flush_pending_)) {
      // Reached when the target lies past the end. The FIFO is then empty, and the next read loops
      // or finishes.
      drained_ = true;
      continue;
    }
    if (r == AVERROR(EAGAIN)) {
      decoder_hungry_ = true;
      continue;
    }
    decoder_hungry_ = false;
    if (r < 0) {
      failed_ = true;
      break;
    }
    const int64_t pts = frame_->pts == AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
    position = static_cast<int64_t>(pts * time_base_ * 1000);
    const int64_t end = position + int64_t{frame_->nb_samples} * 1000 / sample_rate_;
    // A frame that ends exactly on the target holds nothing of it. With a target of 1010 ms, a
    // frame at 1000 ms with 1024 samples at 48000 Hz ends at 1021, so 480 samples are skipped and
    // 544 are stored.
    if (end > ms) {
      // Only the part from the target on goes to the FIFO.
      const int skip = static_cast<int>(
          std::min<int64_t>(frame_->nb_samples,
                            std::max<int64_t>(0, (ms - position) * sample_rate_ / 1000)));
      const int bps = av_get_bytes_per_sample(sample_format_);
      const bool planar = av_sample_fmt_is_planar(sample_format_);
      uint8_t* planes[AV_NUM_DATA_POINTERS] = {nullptr};
      const int plane_count = planar ? channels_ : 1;
      for (int p = 0; p < plane_count && p < AV_NUM_DATA_POINTERS; ++p) {
        // Planar audio has one plane per channel, so 480 skipped 16-bit samples move each pointer
        // by 960 bytes. Interleaved stereo has a single plane, which moves by 1920.
        planes[p] = frame_->extended_data[p] + static_cast<size_t>(skip) * bps * (planar ? 1 : channels_);
      }
      {
        std::lock_guard<std::mutex> lock(fifo_lock_);
        av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), frame_->nb_samples - skip);
      }
      position = ms;
      decoded_position_end = end;
      av_frame_unref(frame_);
      break;
    }
    av_frame_unref(frame_);
  }
  seeking_ = false;
  std::lock_guard<std::mutex> lock(fifo_lock_);
  current_position_ms_ = position;
  // If no frame reached the target, the end is still 0 and the position takes its place, so the
  // decoded position does not fall behind the current one.
  decoded_position_ms_ = std::max(decoded_position_end, position);
  RTC_LOG(LS_INFO) << "AudioFileDecoder::Seek end, actual " << position
                   << ", fifo_size: " << av_audio_fifo_size(fifo_);
}

}  // namespace zelk
