#ifndef SDK_ZCORE_NET_MRL_OBSERVER_REGISTRY_H_
#define SDK_ZCORE_NET_MRL_OBSERVER_REGISTRY_H_

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "api/scoped_refptr.h"
#include "audio/external_audio_encoded_data.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/ref_counted_object.h"
#include "video/video_stream_encoder_interface.h"

namespace zelk {

// A thread-safe, ordered set of sinks of pre-encoded media, not owned. A
// local stream hands it to the peer connection as `Source`, the platform's
// registration interface, and the platform's send streams add and remove
// themselves through it; the stream's owner delivers frames with ForEach.
//
// ForEach calls the sinks outside the mutex, each while it is pinned, so a
// sink may add or remove sinks (itself too) from within its call. A sink
// removed from another thread is not called once RemoveSink has returned:
// RemoveSink waits for a call into it in flight elsewhere, as the platform
// deletes its sinks right after removing them.
template <class Source, class Sink>
class MrlObserverRegistry : public Source, public rtc::RefCountInterface {
 public:
  static rtc::scoped_refptr<MrlObserverRegistry> Create() {
    return rtc::scoped_refptr<MrlObserverRegistry>(
        new rtc::RefCountedObject<MrlObserverRegistry>());
  }

  // A sink already registered keeps its one place.
  void AddSink(Sink* sink) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
  }

  void RemoveSink(Sink* sink) override {
    std::unique_lock<std::mutex> lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    const std::thread::id self = std::this_thread::get_id();
    idle_.wait(lock, [&] {
      return std::none_of(in_flight_.begin(), in_flight_.end(), [&](const Call& call) {
        return call.sink == sink && call.thread != self;
      });
    });
  }

  // Calls `fn` with every sink, in the order of registration. A sink added
  // during the round waits for the next one; a sink removed during the round
  // is not called.
  template <class Fn>
  void ForEach(Fn&& fn) {
    const std::vector<Sink*> copy = Sinks();
    const std::thread::id self = std::this_thread::get_id();
    for (Sink* sink : copy) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) continue;
        in_flight_.push_back({sink, self});
      }
      fn(sink);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(in_flight_.begin(), in_flight_.end(), [&](const Call& call) {
          return call.sink == sink && call.thread == self;
        });
        in_flight_.erase(it);
      }
      idle_.notify_all();
    }
  }

  // A copy of the sinks; the pointers are safe only while the caller knows
  // the sinks are alive. Prefer ForEach.
  std::vector<Sink*> Sinks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sinks_;
  }

 protected:
  MrlObserverRegistry() = default;
  ~MrlObserverRegistry() override = default;

 private:
  struct Call {
    Sink* sink;
    std::thread::id thread;
  };

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<Sink*> sinks_;     // guarded by mutex_
  std::vector<Call> in_flight_;  // guarded by mutex_
};

using MrlVideoObserverRegistry =
    MrlObserverRegistry<webrtc::ExternalVideoEncodedDataSource,
                        webrtc::ExternalVideoEncodedDataSink>;
using MrlAudioObserverRegistry =
    MrlObserverRegistry<webrtc::ExternalAudioEncodedDataSource,
                        webrtc::ExternalAudioEncodedDataSink>;

}  // namespace zelk

#endif  // SDK_ZCORE_NET_MRL_OBSERVER_REGISTRY_H_
