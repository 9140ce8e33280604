#include "media_player_observer_adapter.h"

#include <utility>

#include "modules/media_player/media_player_stream.h"
#include "rtc_base/logging.h"
#include "zelkcore_media_player_manager_impl.h"

namespace zelk {

int32_t ClampPlayerState(int32_t state) { return state >= 1 && state <= 7 ? state : 0; }
int32_t ClampPlayerReason(int32_t reason) { return reason >= 1 && reason <= 5 ? reason : 0; }
int32_t ClampPlayerEvent(int32_t event) { return event >= 1 && event <= 4 ? event : 0; }

MediaPlayerManagerLink::MediaPlayerManagerLink(ZELKCoreMediaPlayerManagerImpl* manager,
                                               rtc::Thread* engine_thread)
    : manager_(manager), engine_thread_(engine_thread) {}

void MediaPlayerManagerLink::Post(const char* name, Task task) {
  if (!engine_thread_) {
    Run(task);
    return;
  }
  // Under the lock, so that Detach on the engine thread and the thread's
  // end come after any post already under way.
  std::lock_guard<std::mutex> lock(mu_);
  if (!manager_) return;
  rtc::scoped_refptr<MediaPlayerManagerLink> self(this);
  engine_thread_->PostTask(rtc::Location(name, __FILE__, __LINE__),
                           [self, task = std::move(task)] { self->Run(task); });
}

void MediaPlayerManagerLink::Run(const Task& task) {
  rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> manager;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Attached means the engine still holds the manager: the reference
    // keeps it for the task even if the engine lets go meanwhile.
    manager = manager_;
  }
  if (manager) task(manager.get());
}

void MediaPlayerManagerLink::Detach() {
  std::lock_guard<std::mutex> lock(mu_);
  manager_ = nullptr;
}

bool MediaPlayerManagerLink::attached() {
  std::lock_guard<std::mutex> lock(mu_);
  return manager_ != nullptr;
}

MediaPlayerObserverAdapter::MediaPlayerObserverAdapter(
    ZELKCoreMediaPlayerObserver* observer, rtc::scoped_refptr<MediaPlayerManagerLink> link)
    : observer_(observer), link_(std::move(link)) {}

void MediaPlayerObserverAdapter::OnPlayerStateChanged(int32_t player_id, int32_t state,
                                                      int32_t reason,
                                                      const std::string& message) {
  if (observer_) {
    observer_->OnPlayerStateChanged(player_id, ClampPlayerState(state), ClampPlayerReason(reason),
                                    message.c_str());
    ZLOG(LS_INFO) << "mediaplayer OnPlayerStateChanged, playerId:" << player_id << " state["
                  << PlayerStateName(state) << "], reason[" << PlayerReasonName(reason)
                  << "], msg[" << message << "]";
  }
  if (state == webrtc::kPlayerStateOpenCompleted) {
    link_->Post("AutoPlay",
                [player_id](ZELKCoreMediaPlayerManagerImpl* m) { m->AutoPlay(player_id); });
  }
}

void MediaPlayerObserverAdapter::OnPlayProgress(int32_t player_id, int64_t position_ms,
                                                int64_t duration_ms) {
  if (observer_) observer_->OnPlayProgress(player_id, position_ms, duration_ms);
}

void MediaPlayerObserverAdapter::OnPlayBufferUpdated(int32_t player_id, int64_t buffered_ms) {
  if (observer_) observer_->OnPlayBufferUpdated(player_id, buffered_ms);
}

void MediaPlayerObserverAdapter::OnPlayerEvent(int32_t player_id, int32_t event, int64_t value,
                                               const std::string& message) {
  if (!observer_) return;
  observer_->OnPlayerEvent(player_id, ClampPlayerEvent(event), value, message.c_str());
  ZLOG(LS_INFO) << "mediaplayer OnPlayerEvent playerId [" << player_id << "], event["
                << PlayerEventName(event) << "], elapsedTime[" << value << "], msg[" << message
                << "]";
}

void MediaPlayerObserverAdapter::OnPlayerMediaStats(int32_t player_id,
                                                    const webrtc::ZELKCoreMediaPlayerStats& stats) {
  if (observer_) observer_->OnPlayerMediaStats(player_id, stats);
}

void MediaPlayerObserverAdapter::OnStreamInfo(int32_t player_id,
                                              const webrtc::ZELKCoreMediaPlayerStreamInfo& info) {
  if (!observer_) return;
  const ZELKCoreMediaPlayerStreamInfo copy = info;
  observer_->OnStreamInfo(player_id, copy);
  ZLOG(LS_INFO) << "mediaplayer OnStreamInfo playerId:" << player_id << " hasAudio["
                << info.has_audio << "], hasVideo[" << info.has_video << "], width:["
                << info.width << "], height:[" << info.height << "], audioSamples["
                << info.audio_sample_rate << "], audioChannels[" << info.audio_channels << "]";
  if (info.width > 0 && info.height > 0) {
    const int32_t width = info.width;
    const int32_t height = info.height;
    link_->Post("CheckOrUpdateEncParam", [player_id, width, height](ZELKCoreMediaPlayerManagerImpl* m) {
      m->CheckOrUpdateEncParam(player_id, width, height);
    });
  }
}

}  // namespace zelk
