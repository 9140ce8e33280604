#ifndef SDK_ZCORE_CUSTOM_MRL_CUSTOM_ADM_H_
#define SDK_ZCORE_CUSTOM_MRL_CUSTOM_ADM_H_

#include <memory>

#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "modules/audio_device/src/audio_device_module_node.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_custom/mrl_adm_playout_sink.h"

namespace zelk {

// Holds the audio device module of the custom audio mode. The module is
// made and released on one thread (the media engine's worker), by blocking
// invokes from the engine thread.
class MrlCustomAdm : public rtc::RefCountInterface {
 public:
  // Nothing when a module exists (the first thread stays).
  void CreateAudioDeviceModule(rtc::Thread* thread);
  rtc::scoped_refptr<AudioDeviceModuleNode> GetAudioDeviceModule();
  void Destroy();
  MrlAdmPlayoutSink* playout_sink() { return &playout_sink_; }

 protected:
  ~MrlCustomAdm() override;

 private:
  rtc::Thread* thread_ = nullptr;
  rtc::scoped_refptr<AudioDeviceModuleNode> module_;
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory_;
  MrlAdmPlayoutSink playout_sink_;
};

rtc::scoped_refptr<MrlCustomAdm> CreateCustomAdm();

}  // namespace zelk

#endif  // SDK_ZCORE_CUSTOM_MRL_CUSTOM_ADM_H_
