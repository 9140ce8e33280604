#ifndef MEDIA_PLAYER_OBSERVER_ADAPTER_H_
#define MEDIA_PLAYER_OBSERVER_ADAPTER_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "api/scoped_refptr.h"
#include "media/engine/media_player_mgr.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"
#include "zelkcore_media_player_manager.h"

namespace zelk {

class ZELKCoreMediaPlayerManagerImpl;

// A weak handle on the manager for the player module's threads. Work for
// the manager is posted to the engine thread, never invoked, so a player
// thread that the engine thread is joining does not wait for it; the
// manager detaches the handle on the engine thread before it goes, and a
// task that runs after that finds no manager.
class MediaPlayerManagerLink : public rtc::RefCountInterface {
 public:
  using Task = std::function<void(ZELKCoreMediaPlayerManagerImpl*)>;

  MediaPlayerManagerLink(ZELKCoreMediaPlayerManagerImpl* manager, rtc::Thread* engine_thread);

  // Queues `task` on the engine thread (named `name`); dropped once
  // detached. Without an engine thread it runs at once.
  void Post(const char* name, Task task);
  // Engine thread.
  void Detach();
  bool attached();

 protected:
  ~MediaPlayerManagerLink() override = default;

 private:
  // Engine thread: Detach runs there too, so the manager stays for the task.
  void Run(const Task& task);

  std::mutex mu_;
  ZELKCoreMediaPlayerManagerImpl* manager_;
  rtc::Thread* const engine_thread_;
};

// The player module's observer: forwards each report to the application's
// observer on the thread that reported, with the codes brought into their
// known ranges, and hands auto play and the encoder update to the manager
// through the link.
class MediaPlayerObserverAdapter : public webrtc::MediaPlayerObserver {
 public:
  // `observer` is the application's, not owned, may be null.
  MediaPlayerObserverAdapter(ZELKCoreMediaPlayerObserver* observer,
                             rtc::scoped_refptr<MediaPlayerManagerLink> link);

  void OnPlayerStateChanged(int32_t player_id, int32_t state, int32_t reason,
                            const std::string& message) override;
  void OnPlayProgress(int32_t player_id, int64_t position_ms, int64_t duration_ms) override;
  void OnPlayBufferUpdated(int32_t player_id, int64_t buffered_ms) override;
  void OnPlayerEvent(int32_t player_id, int32_t event, int64_t value,
                     const std::string& message) override;
  void OnPlayerMediaStats(int32_t player_id, const webrtc::ZELKCoreMediaPlayerStats& stats) override;
  void OnStreamInfo(int32_t player_id, const webrtc::ZELKCoreMediaPlayerStreamInfo& info) override;

 protected:
  ~MediaPlayerObserverAdapter() override = default;

 private:
  ZELKCoreMediaPlayerObserver* const observer_;
  const rtc::scoped_refptr<MediaPlayerManagerLink> link_;
};

// The codes the application may see: anything unknown becomes 0.
int32_t ClampPlayerState(int32_t state);
int32_t ClampPlayerReason(int32_t reason);
int32_t ClampPlayerEvent(int32_t event);

}  // namespace zelk

#endif  // MEDIA_PLAYER_OBSERVER_ADAPTER_H_
