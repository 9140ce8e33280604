#include "audio_effect_adapters.h"

#include "rtc_base/logging.h"

namespace zelk {

void MusicPlayObserverAdapter::OnStart(int32_t music_id, int32_t error) {
  if (!observer_) return;
  observer_->OnStart(music_id, error);
  ZLOG(LS_INFO) << "music play onStart, id[" << music_id << "], errCode[" << error << "]";
}

void MusicPlayObserverAdapter::OnPlayProgress(int32_t music_id, int64_t position_ms,
                                              int64_t duration_ms) {
  if (observer_) observer_->OnPlayProgress(music_id, position_ms, duration_ms);
}

void MusicPlayObserverAdapter::OnFinish(int32_t music_id, int32_t error) {
  if (!observer_) return;
  observer_->OnComplete(music_id, error);
  ZLOG(LS_INFO) << "music play onFinish, id[" << music_id << "], errCode[" << error << "]";
}

void ExternalAudioProviderAdapter::GetAudioFrame(webrtc::AudioEffecterFrame* frame) {
  if (!provider_ || !frame) return;
  ZELKCoreAudioFrame app;
  app.data = nullptr;
  app.length = 0;
  app.sample_rate = 48000;
  app.channels = 1;
  app.timestamp = 0;
  provider_->GetAudioFrame(&app);
  frame->data = app.data;
  frame->length = app.length;
  frame->sample_rate = app.sample_rate;
  frame->channels = app.channels;
}

}  // namespace zelk
