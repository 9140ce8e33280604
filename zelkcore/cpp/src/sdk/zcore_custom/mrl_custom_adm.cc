/*
 * Makes and drops the audio device module by blocking invokes on the thread passed at creation.
 * The task queue factory is created before the module and released after it.
 */
#include "sdk/zcore_custom/mrl_custom_adm.h"

#include "rtc_base/location.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {

rtc::scoped_refptr<MrlCustomAdm> CreateCustomAdm() {
  return new rtc::RefCountedObject<MrlCustomAdm>();
}

MrlCustomAdm::~MrlCustomAdm() {
  // The module goes before the factory its buffer's queue came from.
  module_ = nullptr;
  task_queue_factory_.reset();
}

void MrlCustomAdm::CreateAudioDeviceModule(rtc::Thread* thread) {
  if (module_ || !thread) return;
  thread_ = thread;
  thread_->Invoke<void>(RTC_FROM_HERE, [this] {
    module_ = nullptr;
    task_queue_factory_ = webrtc::CreateDefaultTaskQueueFactory();
    module_ = AudioDeviceModuleNode::Create(task_queue_factory_.get());
  });
}

rtc::scoped_refptr<AudioDeviceModuleNode> MrlCustomAdm::GetAudioDeviceModule() { return module_; }

void MrlCustomAdm::Destroy() {
  if (!module_) return;
  // The sink is a member here, while other holders can keep the module longer, so it is detached
  // first.
  module_->RemoveNodeOutPlaySink(&playout_sink_);
  // A set module_ implies thread_ is set.
  thread_->Invoke<void>(RTC_FROM_HERE, [this] {
    module_ = nullptr;
    task_queue_factory_.reset();
  });
}

}  // namespace zelk
