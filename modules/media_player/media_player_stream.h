#ifndef MODULES_MEDIA_PLAYER_MEDIA_PLAYER_STREAM_H_
#define MODULES_MEDIA_PLAYER_MEDIA_PLAYER_STREAM_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "api/scoped_refptr.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "media/engine/media_player_mgr.h"
#include "modules/media_player/media_player_audio_provider.h"
#include "modules/media_player/playback_audio_mixer_source.h"
#include "modules/media_player/read_file_stream.h"
#include "rtc_base/async_invoker.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/platform_thread.h"
#include "rtc_base/thread.h"

namespace zelk {

const char* PlayerStateName(int32_t state);
const char* PlayerEventName(int32_t event);
const char* PlayerReasonName(int32_t reason);
int32_t OpenErrorToReason(int32_t open_result);

// One player: its reader, its audio sources and three threads. The deliver
// thread opens, reads, decodes and paces every 5 ms; the timer thread sends
// progress and buffer reports; the notify thread carries state reports.
// Control comes from the engine thread through MediaPlayerMgr.
class MediaPlayerStream : public MediaPlayerAudioProvider,
                          public rtc::VideoSinkInterface<webrtc::VideoFrame>,
                          public rtc::MessageHandler {
 public:
  MediaPlayerStream(int32_t player_id, bool enable_sync_fix,
                    rtc::scoped_refptr<webrtc::MediaPlayerObserver> observer);
  ~MediaPlayerStream() override;

  int32_t Open(const webrtc::MediaPlayerSourceConfig& config);
  // 0: started from OPEN_COMPLETED, the audio is to be wired; 1: was
  // playing or went on; -1: not possible.
  int32_t Play();
  int32_t Stop();
  int32_t Pause();
  // -1, changing nothing, once stopped or failed.
  int32_t Resume();
  int32_t Seek(int64_t position_ms);
  int32_t MuteAudio(bool mute);
  int32_t SetAllAudioVolume(int32_t volume);
  int32_t SetAudioPublishVolume(int32_t volume);
  int32_t SetAudioPlayoutVolume(int32_t volume);
  int64_t GetCurrentPlayPosInMS();
  int64_t GetDurationInMS();
  int32_t GetState() const { return state_; }
  // Play has been through the wiring path (the manager wired its audio).
  bool wired() const { return wired_; }
  void SetVideoSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink);
  std::shared_ptr<PlaybackAudioMixerSource> GetPlaybackAudioMixerSource();
  std::shared_ptr<SendAudioMixerSource> GetAudioSendSource();
  void SetMicSampleRate(int rate);

  // MediaPlayerAudioProvider, playout thread.
  int32_t ReadAudio(uint8_t** buffers, int samples) override;
  bool IsFinished() override;
  // The reader's frames, deliver thread.
  void OnFrame(const webrtc::VideoFrame& frame) override;
  // Timer messages.
  void OnMessage(rtc::Message* msg) override;

 private:
  enum TimerMessage : uint32_t { kProgress = 99, kStats = 98, kBuffer = 97 };

  void DeliverThreadLoop();
  bool OpenMediaSourceInternal();
  void CheckPlayEnd();
  void SetState(int32_t state);
  void ReportPlayerState();
  void PostStateChange(int32_t state, int32_t reason, const std::string& message);

  const int32_t player_id_;
  const bool enable_sync_fix_;
  rtc::scoped_refptr<webrtc::MediaPlayerObserver> observer_;

  // The reader and the playback source are set on the deliver and engine
  // threads and read on the timer and playout threads: members_lock_ keeps
  // them alive for a reader that holds it.
  mutable std::mutex members_lock_;
  std::unique_ptr<ReadFileStream> reader_;
  std::shared_ptr<PlaybackAudioMixerSource> playback_source_;

  std::atomic<bool> running_{false};
  rtc::PlatformThread deliver_thread_;
  std::mutex sink_lock_;
  rtc::VideoSinkInterface<webrtc::VideoFrame>* sink_ = nullptr;
  webrtc::MediaPlayerSourceConfig config_;
  std::atomic<int32_t> state_{0};
  std::unique_ptr<rtc::Thread> timer_thread_;
  bool timers_posted_ = false;
  int64_t last_position_ms_ = 0;
  std::atomic<int64_t> total_duration_ms_{0};
  std::atomic<bool> seek_requested_{false};
  std::atomic<int64_t> seek_target_ms_{0};
  std::atomic<bool> replay_requested_{false};
  bool first_frame_ = true;
  std::unique_ptr<rtc::Thread> notify_thread_;
  rtc::AsyncInvoker invoker_;
  std::atomic<int64_t> buffered_ms_{0};
  std::atomic<bool> wired_{false};
};

}  // namespace zelk

#endif  // MODULES_MEDIA_PLAYER_MEDIA_PLAYER_STREAM_H_
