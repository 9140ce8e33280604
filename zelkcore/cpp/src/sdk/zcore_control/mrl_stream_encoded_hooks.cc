#include "sdk/zcore_control/mrl_stream_encoded_hooks.h"

#include <utility>

#include "rtc_base/ref_counted_object.h"
#include "sdk/zcore_control/mrl_stream.h"

namespace zelk {

MrlStreamObserver* MrlStreamEncodedHooks::Target::Enter() {
  std::lock_guard<std::mutex> lock(mu);
  if (!observer || (muted && muted->load())) return nullptr;
  ++in_flight;
  return observer;
}

void MrlStreamEncodedHooks::Target::Leave() {
  {
    std::lock_guard<std::mutex> lock(mu);
    --in_flight;
  }
  idle.notify_all();
}

class MrlStreamEncodedHooks::RemoteHook : public MrlRemoteEncodedDataHook {
 public:
  explicit RemoteHook(std::shared_ptr<Target> target) : target_(std::move(target)) {}

  bool OnEncodedVideoFrame(const uint8_t* data, size_t size, int64_t timestamp_ms, bool key_frame,
                           int32_t layer) override {
    if (MrlStreamObserver* observer = target_->Enter()) {
      observer->OnRemoteEncodedVideoFrame(target_->user_id, target_->stream_type, data, size,
                                          timestamp_ms, key_frame, layer);
      target_->Leave();
    }
    return target_->key_frame_wanted.exchange(false);
  }

  void OnEncodedAudioFrame(const uint8_t* data, size_t size, int64_t timestamp_ms) override {
    if (MrlStreamObserver* observer = target_->Enter()) {
      observer->OnRemoteEncodedAudioFrame(target_->user_id, data, size, timestamp_ms);
      target_->Leave();
    }
  }

 private:
  const std::shared_ptr<Target> target_;
};

class MrlStreamEncodedHooks::LocalHook : public MrlLocalEncodedDataHook {
 public:
  explicit LocalHook(std::shared_ptr<Target> target) : target_(std::move(target)) {}

  void OnEncodedDataEvent(int32_t value) override {
    if (MrlStreamObserver* observer = target_->Enter()) {
      observer->OnLocalEncodedDataEvent(target_->user_id, target_->stream_type, value);
      target_->Leave();
    }
  }

  void OnEncodedDataNotice() override {
    if (MrlStreamObserver* observer = target_->Enter()) {
      observer->OnLocalEncodedDataNotice(target_->user_id, target_->stream_type);
      target_->Leave();
    }
  }

 private:
  const std::shared_ptr<Target> target_;
};

MrlStreamEncodedHooks::MrlStreamEncodedHooks(MrlStream* stream)
    : target_(std::make_shared<Target>()) {
  rtc::scoped_refptr<MrlStreamConfig> config = stream->config();
  target_->observer = stream->stream_observer_;
  target_->user_id = stream->user_id();
  target_->stream_type = config->stream_type;
  target_->muted = &stream->notifications_muted_;
  if (!config->is_local) {
    rtc::scoped_refptr<RemoteHook> hook(new rtc::RefCountedObject<RemoteHook>(target_));
    dependencies_.video_receive = hook;
    if (config->media_config && config->media_config->source_has_audio) {
      dependencies_.audio_receive = hook;
    }
    return;
  }
  video_registry_ = MrlVideoObserverRegistry::Create();
  dependencies_.video_send = video_registry_;
  if (config->has_audio) {
    audio_registry_ = MrlAudioObserverRegistry::Create();
    dependencies_.audio_send = audio_registry_;
  }
  dependencies_.video_send_second =
      rtc::scoped_refptr<LocalHook>(new rtc::RefCountedObject<LocalHook>(target_));
}

MrlStreamEncodedHooks::~MrlStreamEncodedHooks() { Detach(); }

void MrlStreamEncodedHooks::Detach() {
  video_registry_ = nullptr;
  audio_registry_ = nullptr;
  std::unique_lock<std::mutex> lock(target_->mu);
  target_->observer = nullptr;
  // The stream's flag goes with the stream.
  target_->muted = nullptr;
  target_->idle.wait(lock, [this] { return target_->in_flight == 0; });
}

}  // namespace zelk
