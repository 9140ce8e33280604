#include "modules/audio_device/src/audio_device_module_node.h"

#include <memory>

#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "system_wrappers/include/metrics.h"

namespace zelk {

rtc::scoped_refptr<AudioDeviceModuleNode> AudioDeviceModuleNode::Create(
    webrtc::TaskQueueFactory* task_queue_factory) {
  return new rtc::RefCountedObject<AudioDeviceModuleNode>(task_queue_factory);
}

AudioDeviceModuleNode::AudioDeviceModuleNode(webrtc::TaskQueueFactory* task_queue_factory)
    : AudioDeviceModuleNode(new AudioDeviceNode(), task_queue_factory) {}

AudioDeviceModuleNode::AudioDeviceModuleNode(AudioDeviceNode* node,
                                             webrtc::TaskQueueFactory* task_queue_factory)
    : webrtc::AudioDeviceModuleImpl(kDummyAudio, std::unique_ptr<webrtc::AudioDeviceGeneric>(node),
                                    task_queue_factory),
      node_(node) {
  RTC_LOG(LS_VERBOSE) << "AudioDeviceModuleNode: ";
}

AudioDeviceModuleNode::~AudioDeviceModuleNode() {
  RTC_LOG(LS_VERBOSE) << "~AudioDeviceModuleNode: ";
}

int32_t AudioDeviceModuleNode::InitPlayout() {
  if (!Initialized()) return -1;
  if (PlayoutIsInitialized()) return 0;
  const int32_t result = AudioDeviceModuleImpl::InitPlayout();
  RTC_HISTOGRAM_BOOLEAN("WebRTC.Audio.InitPlayoutSuccess", result == 0);
  return result;
}

int32_t AudioDeviceModuleNode::InitRecording() {
  if (!Initialized()) return -1;
  if (RecordingIsInitialized()) return 0;
  const int32_t result = AudioDeviceModuleImpl::InitRecording();
  RTC_HISTOGRAM_BOOLEAN("WebRTC.Audio.InitRecordingSuccess", result == 0);
  return result;
}

int32_t AudioDeviceModuleNode::StartPlayout() {
  if (!Initialized()) return -1;
  if (Playing()) return 0;
  const int32_t result = AudioDeviceModuleImpl::StartPlayout();
  RTC_HISTOGRAM_BOOLEAN("WebRTC.Audio.StartPlayoutSuccess", result == 0);
  return result;
}

int32_t AudioDeviceModuleNode::StopPlayout() {
  if (!Initialized()) return -1;
  const int32_t result = AudioDeviceModuleImpl::StopPlayout();
  RTC_HISTOGRAM_BOOLEAN("WebRTC.Audio.StopPlayoutSuccess", result == 0);
  return result;
}

int32_t AudioDeviceModuleNode::StartRecording() {
  if (!Initialized()) return -1;
  if (Recording()) return 0;
  const int32_t result = AudioDeviceModuleImpl::StartRecording();
  RTC_HISTOGRAM_BOOLEAN("WebRTC.Audio.StartRecordingSuccess", result == 0);
  return result;
}

int32_t AudioDeviceModuleNode::StopRecording() {
  if (!Initialized()) return -1;
  const int32_t result = AudioDeviceModuleImpl::StopRecording();
  RTC_HISTOGRAM_BOOLEAN("WebRTC.Audio.StopRecordingSuccess", result == 0);
  return result;
}

int32_t AudioDeviceModuleNode::SetMicFormat(size_t channels, uint32_t sample_rate) {
  if (!Initialized()) return -1;
  return node_->SetMicFormat(channels, sample_rate);
}

int32_t AudioDeviceModuleNode::Write(const void* data, size_t size_bytes, int64_t timestamp_ms) {
  if (!Initialized()) return -1;
  return node_->Write(data, size_bytes, timestamp_ms);
}

int32_t AudioDeviceModuleNode::SetOutFormat(size_t channels, uint32_t sample_rate) {
  if (!Initialized()) return -1;
  return node_->SetOutFormat(channels, sample_rate);
}

bool AudioDeviceModuleNode::AddNodeOutPlaySink(NodeOutPlaySink* sink) {
  if (!Initialized()) return false;
  return node_->AddNodeOutPlaySink(sink);
}

void AudioDeviceModuleNode::RemoveNodeOutPlaySink(NodeOutPlaySink* sink) {
  if (!Initialized()) return;
  node_->RemoveNodeOutPlaySink(sink);
}

}  // namespace zelk
