/*
 * Runs one media player: it opens a file, reads and decodes it, and hands out its sound, pictures
 * and reports. Open starts a deliver thread that owns the reading loop; Play, Pause and Seek
 * mostly set state and flags which that loop acts on in its next pass. Sound is pulled through
 * ReadAudio by the playback source that Play creates, while pictures come in at OnFrame and go on
 * to the sink. State changes are posted to a notify thread, and a timer thread sends the periodic
 * reports. The order is Open, Play, then Stop, which joins the loop before it frees the reader.
 */
#include "modules/media_player/media_player_stream.h"

#include <chrono>
#include <thread>

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {

using webrtc::kPlayerReasonUnknown;
using webrtc::kPlayerStateFailed;
using webrtc::kPlayerStateOpenCompleted;
using webrtc::kPlayerStateOpening;
using webrtc::kPlayerStatePaused;
using webrtc::kPlayerStatePlayCompleted;
using webrtc::kPlayerStatePlaying;
using webrtc::kPlayerStateStopped;

const char* PlayerStateName(int32_t state) {
  static const char* const kNames[] = {
      "PLAYER_STATE_IDLE",    "PLAYER_STATE_OPENING",        "PLAYER_STATE_OPEN_COMPLETED",
      "PLAYER_STATE_PLAYING", "PLAYER_STATE_PAUSED",         "PLAYER_STATE_PLAY_COMPLETED",
      "PLAYER_STATE_STOPPED", "PLAYER_STATE_FAILED"};
  // The bound must match the table: 7 is the index of its last entry, and a negative value is
  // caught before it can index.
  return state >= 0 && state <= 7 ? kNames[state] : "PLAYER_STATE_UNKNOWN";
}

const char* PlayerEventName(int32_t event) {
  static const char* const kNames[] = {"PLAYER_EVENT_FIRST_DISPLAYED", "PLAYER_EVENT_BUFFER_RECOVER",
                                       "PLAYER_EVENT_ERROR", "PLAYER_EVENT_SEEK_COMPLETE",
                                       "PLAYER_EVENT_SEEK_ERROR"};
  return event >= 0 && event <= 4 ? kNames[event] : "PLAYER_EVENT_UNKNOWN";
}

const char* PlayerReasonName(int32_t reason) {
  static const char* const kNames[] = {
      "PLAYER_REASON_NONE", "PLAYER_REASON_INVALID_ARGUMENTS", "PLAYER_REASON_OBJ_NOT_INITIALIZED",
      "PLAYER_REASON_SRC_BUFFER_UNDERFLOW", "PLAYER_REASON_CODEC_NOT_SUPPORTED",
      "PLAYER_REASON_UNKNOWN"};
  return reason >= 0 && reason <= 5 ? kNames[reason] : "PLAYER_REASON_UNKNOWN";
}

// Turns the reader's open result into the number that PlayerReasonName indexes: -10001 gives 1,
// PLAYER_REASON_INVALID_ARGUMENTS, and -10005 gives 4, PLAYER_REASON_CODEC_NOT_SUPPORTED. A code
// not listed, such as -10002, gives 5.
int32_t OpenErrorToReason(int32_t open_result) {
  switch (open_result) {
    case 0:
      return 0;
    case -10001:
      return 1;
    case -10003:
      return 2;
    case -10004:
    case -10005:
    case -10006:
    case -10007:
      return 4;
    default:
      return 5;
  }
}

// The timer and notify threads run for the whole life of the object; the deliver thread starts
// only in Open.
MediaPlayerStream::MediaPlayerStream(int32_t player_id, bool enable_sync_fix,
                                     rtc::scoped_refptr<webrtc::MediaPlayerObserver> observer)
    : player_id_(player_id), enable_sync_fix_(enable_sync_fix), observer_(std::move(observer)) {
  timer_thread_ = rtc::Thread::Create();
  timer_thread_->Start();
  notify_thread_ = rtc::Thread::Create();
  notify_thread_->SetName("mediaplayer_notify_thread", nullptr);
  notify_thread_->Start();
}

MediaPlayerStream::~MediaPlayerStream() {
  RTC_LOG(LS_INFO) << "mediaplayerstream ~MediaPlayerStream()";
  running_ = false;
  // The deliver loop uses the members and posts to the notify thread, so it is joined before that
  // queue is flushed and stopped.
  if (!deliver_thread_.empty()) deliver_thread_.Finalize();
  timer_thread_->Stop();
  ClearMessages();
  // The last reports (Stop's STOPPED among them) still reach the observer.
  invoker_.Flush(notify_thread_.get());
  notify_thread_->Stop();
  invoker_.Clear();
  RTC_LOG(LS_INFO) << "mediaplayerstream ~MediaPlayerStream() done";
}

// Takes members_lock_, which is not recursive, so a caller must have released it first. Where no
// reader exists yet, only state_ changes.
void MediaPlayerStream::SetState(int32_t state) {
  state_ = state;
  std::lock_guard<std::mutex> lock(members_lock_);
  if (reader_) reader_->SetPlayerState(state);
}

void MediaPlayerStream::PostStateChange(int32_t state, int32_t reason,
                                        const std::string& message) {
  if (!observer_) {
    RTC_LOG(LS_ERROR) << "mediaplayerstream observer_ is null";
    return;
  }
  // The task holds its own reference and copies and never touches this object. Posting also keeps
  // the reports in order and the observer's work off the calling thread.
  rtc::scoped_refptr<webrtc::MediaPlayerObserver> observer = observer_;
  const int32_t id = player_id_;
  invoker_.AsyncInvoke<void>(RTC_FROM_HERE, notify_thread_.get(),
                             [observer, id, state, reason, message] {
                               observer->OnPlayerStateChanged(id, state, reason, message);
                             });
}

// The state is taken now: read when the report runs, a quick change would
// report one state twice and skip the other.
void MediaPlayerStream::ReportPlayerState() {
  const int32_t state = state_;
  RTC_LOG(LS_INFO) << "mediaplayerstream state:" << PlayerStateName(state);
  PostStateChange(state, 0, "");
}

int32_t MediaPlayerStream::Open(const webrtc::MediaPlayerSourceConfig& config) {
  // A stream already running keeps its old config; Stop has to come before another Open can take
  // effect.
  if (running_) return 0;
  config_ = config;
  // After a failed open the loop has ended by itself but its thread is still joinable, so it is
  // joined before the handle is replaced.
  if (!deliver_thread_.empty()) deliver_thread_.Finalize();
  // Set before the thread starts, or the loop would see false and end at once.
  running_ = true;
  deliver_thread_ = rtc::PlatformThread::SpawnJoinable([this] { DeliverThreadLoop(); },
                                                       "media_player_deliver_thread",
                                                       rtc::ThreadPriority::kRealtime);
  // Says only that the thread was started. Whether the file opened comes later as an
  // OPEN_COMPLETED or FAILED report.
  return 0;
}

bool MediaPlayerStream::OpenMediaSourceInternal() {
  RTC_LOG(LS_INFO) << "mediaplayerstream OpenMediaSourceInternal";
  state_ = kPlayerStateOpening;
  ReportPlayerState();
  // The reader keeps the address of running_, so it must not outlive this object.
  auto reader = std::make_unique<ReadFileStream>(config_.start_time_ms, config_.loop_count,
                                                 &running_);
  ReadFileStream* raw = reader.get();
  {
    // The lock covers only the pointer's publication. The open itself runs on raw without it, so a
    // slow source does not block Seek or GetDurationInMS on other threads.
    std::lock_guard<std::mutex> lock(members_lock_);
    reader_ = std::move(reader);
  }
  const int32_t result = raw->Open(config_.path);
  if (result >= 0) {
    total_duration_ms_ = raw->GetDurationMs();
    // Frames come to this object first, so the sink can be set or changed at any time without
    // touching the reader.
    raw->SetVideoSink(this);
    RTC_LOG(LS_INFO) << "mediaplayerstream read_file_stream_ Open success total_duration_ms:"
                     << total_duration_ms_;
    SetState(kPlayerStateOpenCompleted);
    ReportPlayerState();
    RTC_LOG(LS_INFO) << "mediaplayerstream OpenMediaSourceInternal done";
    return true;
  }
  // Once Stop has cleared running_, a failed open is not reported, as Stop sends its own STOPPED
  // report.
  if (observer_ && running_) {
    RTC_LOG(LS_ERROR) << "mediaplayerstream read_file_stream_ Open failed ret:" << result;
    state_ = kPlayerStateFailed;
    PostStateChange(kPlayerStateFailed, OpenErrorToReason(result), "open file failed");
  }
  return false;
}

void MediaPlayerStream::DeliverThreadLoop() {
  RTC_LOG(LS_INFO) << "mediaplayerstream deliver thread start";
  if (!OpenMediaSourceInternal()) {
    // Lets a later Open start a new thread after the failure.
    running_ = false;
    RTC_LOG(LS_INFO) << "mediaplayerstream deliver thread end";
    return;
  }
  ReadFileStream* reader = reader_.get();  // this thread's until Stop joins it
  while (running_) {
    const int64_t t0 = rtc::TimeMillis();
    if (replay_requested_) {
      reader->Restart(0);
      // Only now: before the restart the playback source would see the
      // old end again and finish at once.
      if (auto source = GetPlaybackAudioMixerSource()) {
        source->ClearFinished();
        if (state_ == kPlayerStatePlaying) source->SetPause(false);
      }
      replay_requested_ = false;
    }
    if (seek_requested_) {
      // Read once, so that the event names the position that was really sought. Seeks that arrive
      // before this pass overwrite each other and only the last is applied. The observer is called
      // directly on the deliver thread here.
      const int64_t target = seek_target_ms_;
      const int32_t result = reader->Seek(target);
      if (observer_) {
        observer_->OnPlayerEvent(player_id_,
                                 result == 0 ? webrtc::kPlayerEventSeekComplete
                                             : webrtc::kPlayerEventSeekError,
                                 target, "");
      }
      seek_requested_ = false;
    }
    reader->ReadFrame();
    // An error seen after Stop has cleared running_ is not reported.
    if (reader->HasError() && running_) {
      // A failure mid-stream must not look like silent playing.
      const std::string text = reader->error_text();
      RTC_LOG(LS_ERROR) << "mediaplayerstream read or decode failed: " << text;
      SetState(kPlayerStateFailed);
      {
        std::lock_guard<std::mutex> lock(members_lock_);
        if (playback_source_) playback_source_->SetPause(true);
      }
      PostStateChange(kPlayerStateFailed, kPlayerReasonUnknown, text);
      break;
    }
    CheckPlayEnd();
    reader->MaybeDeliverVideoFrame();
    buffered_ms_ = reader->GetBufferedDurationMs();
    const int64_t elapsed = rtc::TimeMillis() - t0;
    // Fills a short pass up to about 5 ms: one that took 2 ms sleeps 3. From 5 to 10 ms the next
    // pass starts at once, and from 11 ms the delay is logged as well.
    if (elapsed >= 11) {
      RTC_LOG(LS_VERBOSE) << "lf thread timeout diff:" << elapsed;
    } else if (elapsed <= 4) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5 - elapsed));
    }
  }
  RTC_LOG(LS_INFO) << "mediaplayerstream deliver thread end";
}

void MediaPlayerStream::CheckPlayEnd() {
  ReadFileStream* reader = reader_.get();
  // A replay asked for is not yet applied: the end seen is the old one.
  if (replay_requested_) return;
  // The end counts only while playing, so a paused or completed stream is not completed again on
  // each pass.
  if (state_ != kPlayerStatePlaying || !reader->IsPlayFinished()) return;
  std::shared_ptr<PlaybackAudioMixerSource> source;
  {
    std::lock_guard<std::mutex> lock(members_lock_);
    source = playback_source_;
  }
  // With loops left the state stays PLAYING and nothing is reported: a loop count of 2 gives three
  // passes and a single PLAY_COMPLETED. The source has to forget the end it saw, or it would stay
  // finished in the next pass.
  if (reader->MaybeLoopStart()) {
    if (source) source->ClearFinished();
    return;
  }
  SetState(kPlayerStatePlayCompleted);
  if (source) source->SetPause(true);
  ReportPlayerState();
}

// Returns 0 when this call did the wiring, 1 when the stream was wired already or is playing, and
// -1 when it cannot play. The lock is released before each SetState, which takes it again.
int32_t MediaPlayerStream::Play() {
  RTC_LOG(LS_INFO) << "mediaplayerstream Play";
  std::unique_lock<std::mutex> lock(members_lock_);
  if (!reader_) {
    RTC_LOG(LS_WARNING) << "mediaplayerstream Play read_file_stream is null, return";
    return -1;
  }
  const int32_t state = state_;
  if (state == kPlayerStatePlaying) {
    RTC_LOG(LS_INFO) << "mediaplayerstream Play, state is PLAYER_STATE_PLAYING, return";
    return 1;
  }
  // wired_ tells a pause during playback from one made before the first Play. The latter has no
  // playback source yet and falls through to the wiring path.
  if (state == kPlayerStatePaused && wired_) {
    lock.unlock();
    SetState(kPlayerStatePlaying);
    ReportPlayerState();
    if (auto source = GetPlaybackAudioMixerSource()) source->SetPause(false);
    return 1;
  }
  if (state == kPlayerStatePlayCompleted && wired_) {
    // From the start, for every kind of source; the end flags and the
    // playback source go on with the restart on the deliver thread.
    lock.unlock();
    // Set before the state turns to PLAYING. The other way round, CheckPlayEnd could meet PLAYING
    // with the old end still in place and complete the stream again at once.
    replay_requested_ = true;
    SetState(kPlayerStatePlaying);
    ReportPlayerState();
    return 1;
  }
  if (state != kPlayerStateOpenCompleted && state != kPlayerStatePaused) {
    RTC_LOG(LS_ERROR) << "mediaplayerstream Play, state is not PLAYER_STATE_OPEN_COMPLETED, "
                         "state:"
                      << PlayerStateName(state);
    return -1;
  }
  // The wiring path: from OPEN_COMPLETED, or a pause that came first.
  auto source = std::make_shared<PlaybackAudioMixerSource>(
      player_id_, reader_->GetSampleRate(), reader_->GetChannels(), reader_->GetSampleFormat(),
      48000, enable_sync_fix_, this);
  // Without a usable source Play fails only if the file has audio. A file with video alone goes on
  // with no playback source, and the later code checks for null.
  if (!source->initialized()) {
    RTC_LOG(LS_INFO) << "mediaplayerstream Play playback_audio_mixer_source is not initialize";
    source.reset();
    if (reader_->HasAudio()) return -1;
  } else if (config_.publish) {
    // The send source hangs on the playback source and takes its channel count, so it comes and
    // goes with it.
    auto send = std::make_shared<SendAudioMixerSource>(player_id_, 48000, source->channels(),
                                                       true);
    send->SetMicSampleRate(48000);
    send->SetMixEnable(true);
    source->SetSendSource(send);
  }
  playback_source_ = source;
  lock.unlock();
  wired_ = true;
  SetState(kPlayerStatePlaying);
  ReportPlayerState();
  if (!timers_posted_) {
    // Each message re-posts itself: one chain of each per stream.
    timers_posted_ = true;
    timer_thread_->Post(RTC_FROM_HERE, this, kProgress);
    timer_thread_->Post(RTC_FROM_HERE, this, kStats);
    timer_thread_->Post(RTC_FROM_HERE, this, kBuffer);
  }
  RTC_LOG(LS_INFO) << "mediaplayerstream Play done";
  return 0;
}

// Only the state and the playback source change. The deliver loop runs on, so a seek is still
// carried out while paused.
int32_t MediaPlayerStream::Pause() {
  SetState(kPlayerStatePaused);
  if (auto source = GetPlaybackAudioMixerSource()) source->SetPause(true);
  ReportPlayerState();
  return 0;
}

// Creates no source and posts no timers, which is Play's work. A stopped or failed stream is
// refused.
int32_t MediaPlayerStream::Resume() {
  const int32_t state = state_;
  if (state == kPlayerStateStopped || state == kPlayerStateFailed) return -1;
  SetState(kPlayerStatePlaying);
  if (auto source = GetPlaybackAudioMixerSource()) source->SetPause(false);
  ReportPlayerState();
  return 0;
}

// Joins the deliver thread, so it must not be called on that thread, for instance from the seek
// event, which runs there.
int32_t MediaPlayerStream::Stop() {
  RTC_LOG(LS_INFO) << "mediaplayerstream Stop";
  running_ = false;
  state_ = kPlayerStateStopped;
  if (!deliver_thread_.empty()) deliver_thread_.Finalize();
  // The timer thread reads the reader and the playback source: no message
  // of ours runs after this, and none runs while they go.
  ClearMessages();
  // The cleared chains are gone, so the next wiring Play has to post them again.
  timers_posted_ = false;
  std::unique_ptr<ReadFileStream> reader;
  std::shared_ptr<PlaybackAudioMixerSource> source;
  {
    // Moved out under the lock, so other threads find null and answer -1, while the teardown below
    // runs without holding it.
    std::lock_guard<std::mutex> lock(members_lock_);
    reader = std::move(reader_);
    source = std::move(playback_source_);
  }
  if (reader) {
    reader->Stop();
    reader->SetVideoSink(nullptr);
  }
  reader.reset();
  source.reset();
  ReportPlayerState();
  RTC_LOG(LS_INFO) << "mediaplayerstream Stop done";
  return 0;
}

// Only records the request: 0 means accepted, and the outcome comes as a seek event. The target is
// written before the flag because the loop reads it as soon as it sees the flag.
int32_t MediaPlayerStream::Seek(int64_t position_ms) {
  std::lock_guard<std::mutex> lock(members_lock_);
  if (!reader_) return -1;
  seek_target_ms_ = position_ms;
  seek_requested_ = true;
  return 0;
}

int32_t MediaPlayerStream::MuteAudio(bool mute) {
  std::lock_guard<std::mutex> lock(members_lock_);
  if (!reader_) return -1;
  // Muting sits in the reader, not in the playback source, so it can be set before the first Play.
  reader_->SetMute(mute);
  return 0;
}

// Volume is a percentage up to 150: 50 gives a gain of 0.5 and 150 gives 1.5. It sets both the
// playout and the published gain, overwriting what the two setters below chose. With no playback
// source nothing changes and the answer is still 0.
int32_t MediaPlayerStream::SetAllAudioVolume(int32_t volume) {
  if (volume < 0 || volume > 150) return -1;
  RTC_LOG(LS_INFO) << "mediaplayerstream SetAllAudioVolume, volume[" << volume << "]";
  if (auto source = GetPlaybackAudioMixerSource()) {
    source->set_gain(volume / 100.0f);
    if (auto send = source->GetSendSource()) send->set_gain(volume / 100.0f);
  }
  return 0;
}

int32_t MediaPlayerStream::SetAudioPublishVolume(int32_t volume) {
  if (volume < 0 || volume > 150) return -1;
  RTC_LOG(LS_INFO) << "mediaplayerstream SetAudioPublishVolume, volume[" << volume << "]";
  if (auto send = GetAudioSendSource()) send->set_gain(volume / 100.0f);
  return 0;
}

int32_t MediaPlayerStream::SetAudioPlayoutVolume(int32_t volume) {
  if (volume < 0 || volume > 150) return -1;
  RTC_LOG(LS_INFO) << "mediaplayerstream SetAudioPlayoutVolume, volume[" << volume << "]";
  if (auto source = GetPlaybackAudioMixerSource()) source->set_gain(volume / 100.0f);
  return 0;
}

int64_t MediaPlayerStream::GetCurrentPlayPosInMS() {
  std::lock_guard<std::mutex> lock(members_lock_);
  if (!reader_) return -1;
  // The position is the audio clock, so a file without audio stays at 0; -1 means there is no
  // reader.
  return reader_->HasAudio() ? reader_->GetAudioClockMs() : 0;
}

int64_t MediaPlayerStream::GetDurationInMS() {
  std::lock_guard<std::mutex> lock(members_lock_);
  if (!reader_) return -1;
  return reader_->GetDurationMs();
}

void MediaPlayerStream::SetVideoSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  // OnFrame holds this lock while it delivers, so once this returns the old sink gets no more
  // frames and may be destroyed. A sink must not call this from its own OnFrame, which would
  // deadlock.
  std::lock_guard<std::mutex> lock(sink_lock_);
  sink_ = sink;
}

std::shared_ptr<PlaybackAudioMixerSource> MediaPlayerStream::GetPlaybackAudioMixerSource() {
  std::lock_guard<std::mutex> lock(members_lock_);
  // The copy keeps the source alive for the caller even if Stop lets go of it meanwhile.
  return playback_source_;
}

std::shared_ptr<SendAudioMixerSource> MediaPlayerStream::GetAudioSendSource() {
  auto source = GetPlaybackAudioMixerSource();
  return source ? source->GetSendSource() : nullptr;
}

void MediaPlayerStream::SetMicSampleRate(int rate) {
  auto source = GetPlaybackAudioMixerSource();
  if (!source) {
    RTC_LOG(LS_ERROR) << "mediaplayerstream playback_audio_mixer_source_ is null";
    return;
  }
  // A player that does not publish has no send source, and the rate is then ignored.
  if (auto send = source->GetSendSource()) send->SetMicSampleRate(rate);
}

int32_t MediaPlayerStream::ReadAudio(uint8_t** buffers, int samples) {
  // The reader goes only after the manager took the playback source out of
  // the playout, so no lock on this path.
  ReadFileStream* reader = reader_.get();
  if (!reader) return -1;
  return reader->ReadAudioData(buffers, samples);
}

bool MediaPlayerStream::IsFinished() {
  ReadFileStream* reader = reader_.get();
  // False without a reader, so a stream that is not open does not count as finished.
  return reader && reader->IsPlayFinished();
}

void MediaPlayerStream::OnFrame(const webrtc::VideoFrame& frame) {
  // Done once in the life of this object, as a replay does not set the flag again.
  if (first_frame_) {
    RTC_LOG(LS_INFO) << "mediaplayerstream OnFrame first video frame received, width:"
                     << frame.width() << " height:" << frame.height()
                     << ", timestamp:" << frame.timestamp_us() / 1000;
    first_frame_ = false;
    if (observer_) {
      webrtc::ZELKCoreMediaPlayerStreamInfo info;
      ReadFileStream* reader = reader_.get();
      info.has_video = true;
      info.has_audio = reader && reader->HasAudio();
      info.width = frame.width();
      info.height = frame.height();
      info.audio_sample_rate = reader ? reader->GetSampleRate() : 0;
      info.audio_channels = reader ? reader->GetChannels() : 0;
      rtc::scoped_refptr<webrtc::MediaPlayerObserver> observer = observer_;
      const int32_t id = player_id_;
      // Taken here so that the event carries the time the frame arrived, not the time the notify
      // thread got to it. Both tasks go to the same queue, so the stream info reaches the observer
      // before the event.
      const int64_t now = rtc::TimeMillis();
      invoker_.AsyncInvoke<void>(RTC_FROM_HERE, notify_thread_.get(),
                                 [observer, id, info] { observer->OnStreamInfo(id, info); });
      invoker_.AsyncInvoke<void>(RTC_FROM_HERE, notify_thread_.get(), [observer, id, now] {
        observer->OnPlayerEvent(id, webrtc::kPlayerEventFirstDisplayed, now, "");
      });
    }
  }
  std::lock_guard<std::mutex> lock(sink_lock_);
  if (sink_) sink_->OnFrame(frame);
}

// Runs on the timer thread. Each case posts itself again whatever the state, so a chain outlasts a
// pause and ends only when its messages are cleared.
void MediaPlayerStream::OnMessage(rtc::Message* msg) {
  const uint32_t id = msg->message_id;
  const int32_t state = state_;
  switch (id) {
    case kProgress: {
      int64_t position = -1;
      {
        // Released before the observer is called, so the observer may ask this stream for its
        // position without a deadlock. For a file without audio the position stays -1 and no
        // progress is sent.
        std::lock_guard<std::mutex> lock(members_lock_);
        if (reader_ && reader_->HasAudio()) position = reader_->GetAudioClockMs();
      }
      // An unchanged position is not reported twice.
      if (observer_ && state == kPlayerStatePlaying && position >= 0 &&
          position != last_position_ms_) {
        observer_->OnPlayProgress(player_id_, position, total_duration_ms_);
        last_position_ms_ = position;
      }
      timer_thread_->PostDelayed(RTC_FROM_HERE, 1000, this, kProgress);
      break;
    }
    case kStats: {
      if (state == kPlayerStatePlaying) {
        std::lock_guard<std::mutex> lock(members_lock_);
        if (observer_ && reader_) {
          MediaPlayerStreamStats stats;
          reader_->GetStats(stats);
          RTC_LOG(LS_INFO) << "mediaplayer stats: videofps:" << stats.videofps
                           << " videoBitrate:" << stats.videoBitrate
                           << " audioBitrate:" << stats.audioBitrate
                           << " totalBitrate:" << stats.totalBitrate
                           << " audiofps:" << stats.audiofps;
        }
        if (playback_source_) {
          int mix = 0, mute = 0, drop = 0;
          playback_source_->GetRates(&mix, &mute, &drop);
          RTC_LOG(LS_INFO) << "mediaplayer mix stats: mix:" << mix << ", mix mute:" << mute
                           << ", drop:" << drop;
        }
      }
      timer_thread_->PostDelayed(RTC_FROM_HERE, 2000, this, kStats);
      break;
    }
    case kBuffer: {
      // Unlike progress, this goes on while paused, as the deliver loop still updates buffered_ms_
      // then.
      if (observer_ && (state == kPlayerStatePlaying || state == kPlayerStatePaused)) {
        observer_->OnPlayBufferUpdated(player_id_, buffered_ms_);
      }
      timer_thread_->PostDelayed(RTC_FROM_HERE, 1000, this, kBuffer);
      break;
    }
    default:
      break;
  }
}

}  // namespace zelk
