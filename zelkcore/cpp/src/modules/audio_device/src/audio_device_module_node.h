#ifndef MODULES_AUDIO_DEVICE_SRC_AUDIO_DEVICE_MODULE_NODE_H_
#define MODULES_AUDIO_DEVICE_SRC_AUDIO_DEVICE_MODULE_NODE_H_

#include <cstdint>

#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "modules/audio_device/audio_device_impl.h"
#include "modules/audio_device/src/audio_device_node.h"
#include "modules/audio_device/src/audio_node_interfaces.h"

namespace zelk {

// The generic audio device module over the virtual device node, with the
// node's input and output offered to the owner: it pushes recorded audio in
// and takes played audio out. The generic module's guards apply to all of
// it: before Init every operation but RegisterAudioCallback, Initialized and
// Terminate refuses.
class AudioDeviceModuleNode : public webrtc::AudioDeviceModuleImpl,
                              public AudioNodeInput,
                              public AudioNodeOutput {
 public:
  static rtc::scoped_refptr<AudioDeviceModuleNode> Create(
      webrtc::TaskQueueFactory* task_queue_factory);

  // Each records whether it succeeded in its boolean histogram.
  int32_t InitPlayout() override;
  int32_t InitRecording() override;
  int32_t StartPlayout() override;
  int32_t StopPlayout() override;
  int32_t StartRecording() override;
  int32_t StopRecording() override;

  int32_t SetMicFormat(size_t channels, uint32_t sample_rate) override;
  int32_t Write(const void* data, size_t size_bytes, int64_t timestamp_ms) override;
  int32_t SetOutFormat(size_t channels, uint32_t sample_rate) override;
  bool AddNodeOutPlaySink(NodeOutPlaySink* sink) override;
  void RemoveNodeOutPlaySink(NodeOutPlaySink* sink) override;

  // For tests.
  AudioDeviceNode* node() { return node_; }

 protected:
  explicit AudioDeviceModuleNode(webrtc::TaskQueueFactory* task_queue_factory);
  AudioDeviceModuleNode(AudioDeviceNode* node, webrtc::TaskQueueFactory* task_queue_factory);
  ~AudioDeviceModuleNode() override;

 private:
  AudioDeviceNode* const node_;  // owned by the generic module
};

}  // namespace zelk

#endif  // MODULES_AUDIO_DEVICE_SRC_AUDIO_DEVICE_MODULE_NODE_H_
