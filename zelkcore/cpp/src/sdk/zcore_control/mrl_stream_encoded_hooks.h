#ifndef SDK_ZCORE_CONTROL_MRL_STREAM_ENCODED_HOOKS_H_
#define SDK_ZCORE_CONTROL_MRL_STREAM_ENCODED_HOOKS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "api/media_frame_observers.h"
#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"
#include "sdk/zcore_net/mrl_observer_registry.h"

namespace zelk {

class MrlStream;
class MrlStreamObserver;

// Encoded media of a remote stream, as a hook of its peer connection sees
// it. Any thread.
class MrlRemoteEncodedDataHook : public rtc::RefCountInterface {
 public:
  // True when the hook wants a key frame.
  virtual bool OnEncodedVideoFrame(const uint8_t* data, size_t size, int64_t timestamp_ms,
                                   bool key_frame, int32_t layer) = 0;
  virtual void OnEncodedAudioFrame(const uint8_t* data, size_t size, int64_t timestamp_ms) = 0;

 protected:
  ~MrlRemoteEncodedDataHook() override = default;
};

// Events of a local stream's encoded-data path. Any thread.
class MrlLocalEncodedDataHook : public rtc::RefCountInterface {
 public:
  virtual void OnEncodedDataEvent(int32_t value) = 0;
  virtual void OnEncodedDataNotice() = 0;

 protected:
  ~MrlLocalEncodedDataHook() override = default;
};

// The hooks one stream hands its peer connections. They outlive the stream
// where the platform keeps them, so they reach the stream's observer only
// until Detach.
class MrlStreamEncodedHooks {
 public:
  explicit MrlStreamEncodedHooks(MrlStream* stream);
  ~MrlStreamEncodedHooks();
  MrlStreamEncodedHooks(const MrlStreamEncodedHooks&) = delete;
  MrlStreamEncodedHooks& operator=(const MrlStreamEncodedHooks&) = delete;

  // What CreateStream passes to the peer connection.
  webrtc::CustomEncodedDataDependencies Dependencies() const { return dependencies_; }
  // A local stream's registries of its send streams' pre-encoded sinks:
  // whoever has pre-encoded media delivers it through them. None for a
  // remote stream (and for audio without audio).
  rtc::scoped_refptr<MrlVideoObserverRegistry> video_registry() const { return video_registry_; }
  rtc::scoped_refptr<MrlAudioObserverRegistry> audio_registry() const { return audio_registry_; }
  // From now on no hook calls the observer; waits for a call in flight on
  // another thread. Drops this side's hold on the registries.
  void Detach();

 private:
  // What the hooks call, shared with them.
  struct Target {
    std::mutex mu;
    std::condition_variable idle;
    MrlStreamObserver* observer = nullptr;  // guarded by mu; none once detached
    int in_flight = 0;                      // guarded by mu
    std::string user_id;
    int32_t stream_type = 0;
    const std::atomic<bool>* muted = nullptr;
    // Set by no operation yet: what the next video frame's answer asks.
    std::atomic<bool> key_frame_wanted{false};

    // The observer to call, counted in flight, or none.
    MrlStreamObserver* Enter();
    void Leave();
  };
  class RemoteHook;
  class LocalHook;

  const std::shared_ptr<Target> target_;
  rtc::scoped_refptr<MrlVideoObserverRegistry> video_registry_;
  rtc::scoped_refptr<MrlAudioObserverRegistry> audio_registry_;
  webrtc::CustomEncodedDataDependencies dependencies_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_STREAM_ENCODED_HOOKS_H_
