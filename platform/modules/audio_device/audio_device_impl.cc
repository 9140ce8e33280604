#include "modules/audio_device/audio_device_impl.h"

#include "modules/audio_device/audio_device_report.h"
#include "modules/audio_device/virtual_audio_device.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {
// The format of the default module's virtual device.
constexpr int kDefaultSampleRate = 48000;
}  // namespace

#define CHECK_INITIALIZED() \
  if (!initialized_) return -1
#define CHECK_INITIALIZED_BOOL() \
  if (!initialized_) return false

rtc::scoped_refptr<AudioDeviceModule> AudioDeviceModule::Create(
    AudioLayer audio_layer, TaskQueueFactory* task_queue_factory) {
  switch (audio_layer) {
    case kPlatformDefaultAudio:
    case kLinuxAlsaAudio:
    case kLinuxPulseAudio:
    case kDummyAudio:
      break;
    default:
      RTC_LOG(LS_ERROR) << "Audio layer " << audio_layer << " is not available here";
      return nullptr;
  }
  auto device = std::make_unique<VirtualAudioDevice>(
      CreateSilenceCapturer(kDefaultSampleRate, 1), CreateDiscardRenderer(kDefaultSampleRate, 1));
  return new rtc::RefCountedObject<AudioDeviceModuleImpl>(audio_layer, std::move(device),
                                                          task_queue_factory);
}

rtc::scoped_refptr<AudioDeviceModuleImpl> CreateVirtualAudioDeviceModule(
    TaskQueueFactory* task_queue_factory, std::unique_ptr<AudioCapturer> capturer,
    std::unique_ptr<AudioRenderer> renderer) {
  auto device = std::make_unique<VirtualAudioDevice>(std::move(capturer), std::move(renderer));
  return new rtc::RefCountedObject<AudioDeviceModuleImpl>(AudioDeviceModule::kDummyAudio,
                                                          std::move(device), task_queue_factory);
}

AudioDeviceModuleImpl::AudioDeviceModuleImpl(AudioLayer audio_layer,
                                             std::unique_ptr<AudioDeviceGeneric> device,
                                             TaskQueueFactory* task_queue_factory)
    : audio_layer_(audio_layer),
      audio_device_buffer_(task_queue_factory),
      audio_device_(std::move(device)) {
  audio_device_->AttachAudioBuffer(&audio_device_buffer_);
}

AudioDeviceModuleImpl::~AudioDeviceModuleImpl() {
  // The device's threads use the buffer; stop them first.
  audio_device_->Terminate();
}

int32_t AudioDeviceModuleImpl::ActiveAudioLayer(AudioLayer* audioLayer) const {
  if (!audioLayer) return -1;
  AudioLayer active;
  if (audio_device_->ActiveAudioLayer(active) == -1) return -1;
  *audioLayer = audio_layer_ == kPlatformDefaultAudio ? active : audio_layer_;
  return 0;
}

int32_t AudioDeviceModuleImpl::RegisterAudioCallback(AudioTransport* audioCallback) {
  return audio_device_buffer_.RegisterAudioCallback(audioCallback);
}

int32_t AudioDeviceModuleImpl::Init() {
  if (initialized_) return 0;
  if (audio_device_->Init() != AudioDeviceGeneric::InitStatus::OK) {
    RTC_LOG(LS_ERROR) << "Audio device initialization failed.";
    return -1;
  }
  initialized_ = true;
  return 0;
}

int32_t AudioDeviceModuleImpl::Terminate() {
  if (!initialized_) return 0;
  if (audio_device_->Terminate() == -1) return -1;
  audio_device_buffer_.StopPlayout();
  audio_device_buffer_.StopRecording();
  initialized_ = false;
  return 0;
}

bool AudioDeviceModuleImpl::Initialized() const { return initialized_; }

int16_t AudioDeviceModuleImpl::PlayoutDevices() {
  CHECK_INITIALIZED();
  return audio_device_->PlayoutDevices();
}

int16_t AudioDeviceModuleImpl::RecordingDevices() {
  CHECK_INITIALIZED();
  return audio_device_->RecordingDevices();
}

int32_t AudioDeviceModuleImpl::PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                                 char guid[kAdmMaxGuidSize]) {
  CHECK_INITIALIZED();
  if (!name) return -1;
  return audio_device_->PlayoutDeviceName(index, name, guid);
}

int32_t AudioDeviceModuleImpl::RecordingDeviceName(uint16_t index,
                                                   char name[kAdmMaxDeviceNameSize],
                                                   char guid[kAdmMaxGuidSize]) {
  CHECK_INITIALIZED();
  if (!name) return -1;
  return audio_device_->RecordingDeviceName(index, name, guid);
}

int32_t AudioDeviceModuleImpl::SetRecordVolume(int32_t volume) {
  RTC_LOG(LS_INFO) << "SetRecordVolume" << "(" << volume << ")";
  CHECK_INITIALIZED();
  audio_device_buffer_.SetRecordVolume(volume);
  return 0;
}

int32_t AudioDeviceModuleImpl::RecordVolume(int32_t* volume) const {
  RTC_LOG(LS_INFO) << "RecordVolume";
  CHECK_INITIALIZED();
  if (!volume) return -1;
  *volume = audio_device_buffer_.GetRecordVolume();
  return 0;
}

int32_t AudioDeviceModuleImpl::SetPlayoutVolume(int32_t volume) {
  RTC_LOG(LS_INFO) << "SetPlayoutVolume" << "(" << volume << ")";
  CHECK_INITIALIZED();
  audio_device_buffer_.SetPlayoutVolume(volume);
  return 0;
}

int32_t AudioDeviceModuleImpl::PlayoutVolume(int32_t* volume) const {
  RTC_LOG(LS_INFO) << "PlayoutVolume";
  CHECK_INITIALIZED();
  if (!volume) return -1;
  *volume = audio_device_buffer_.GetPlayoutVolume();
  return 0;
}

int32_t AudioDeviceModuleImpl::SetPlayoutDevice(uint16_t index) {
  CHECK_INITIALIZED();
  return audio_device_->SetPlayoutDevice(index);
}

int32_t AudioDeviceModuleImpl::SetPlayoutDevice(WindowsDeviceType) {
  CHECK_INITIALIZED();
  return audio_device_->SetPlayoutDevice(0);
}

int32_t AudioDeviceModuleImpl::SetRecordingDevice(uint16_t index) {
  CHECK_INITIALIZED();
  return audio_device_->SetRecordingDevice(index);
}

int32_t AudioDeviceModuleImpl::SetRecordingDevice(WindowsDeviceType) {
  CHECK_INITIALIZED();
  return audio_device_->SetRecordingDevice(0);
}

int32_t AudioDeviceModuleImpl::PlayoutIsAvailable(bool* available) {
  CHECK_INITIALIZED();
  if (!available) return -1;
  bool is_available = false;
  if (audio_device_->PlayoutIsAvailable(is_available) == -1) return -1;
  *available = is_available;
  return 0;
}

int32_t AudioDeviceModuleImpl::InitPlayout() {
  CHECK_INITIALIZED();
  if (PlayoutIsInitialized()) return 0;
  const int32_t result = audio_device_->InitPlayout();
  ADM_REPORT(LS_INFO) << "InitPlayout result: " << result;
  return result;
}

bool AudioDeviceModuleImpl::PlayoutIsInitialized() const {
  CHECK_INITIALIZED_BOOL();
  return audio_device_->PlayoutIsInitialized();
}

int32_t AudioDeviceModuleImpl::RecordingIsAvailable(bool* available) {
  CHECK_INITIALIZED();
  if (!available) return -1;
  bool is_available = false;
  if (audio_device_->RecordingIsAvailable(is_available) == -1) return -1;
  *available = is_available;
  return 0;
}

int32_t AudioDeviceModuleImpl::InitRecording() {
  CHECK_INITIALIZED();
  if (RecordingIsInitialized()) return 0;
  const int32_t result = audio_device_->InitRecording();
  ADM_REPORT(LS_INFO) << "InitRecording result: " << result;
  return result;
}

bool AudioDeviceModuleImpl::RecordingIsInitialized() const {
  CHECK_INITIALIZED_BOOL();
  return audio_device_->RecordingIsInitialized();
}

int32_t AudioDeviceModuleImpl::StartPlayout() {
  CHECK_INITIALIZED();
  if (Playing()) return 0;
  audio_device_buffer_.StartPlayout();
  const int32_t result = audio_device_->StartPlayout();
  if (result != 0) audio_device_buffer_.StopPlayout();
  ADM_REPORT(LS_INFO) << "StartPlayout result: " << result;
  return result;
}

int32_t AudioDeviceModuleImpl::StopPlayout() {
  CHECK_INITIALIZED();
  const int32_t result = audio_device_->StopPlayout();
  audio_device_buffer_.StopPlayout();
  ADM_REPORT(LS_INFO) << "StopPlayout result: " << result;
  return result;
}

bool AudioDeviceModuleImpl::Playing() const {
  CHECK_INITIALIZED_BOOL();
  return audio_device_->Playing();
}

int32_t AudioDeviceModuleImpl::StartRecording() {
  CHECK_INITIALIZED();
  if (Recording()) return 0;
  audio_device_buffer_.StartRecording();
  const int32_t result = audio_device_->StartRecording();
  if (result != 0) audio_device_buffer_.StopRecording();
  ADM_REPORT(LS_INFO) << "StartRecording result: " << result;
  return result;
}

int32_t AudioDeviceModuleImpl::StopRecording() {
  CHECK_INITIALIZED();
  const int32_t result = audio_device_->StopRecording();
  audio_device_buffer_.StopRecording();
  ADM_REPORT(LS_INFO) << "StopRecording result: " << result;
  return result;
}

bool AudioDeviceModuleImpl::Recording() const {
  CHECK_INITIALIZED_BOOL();
  return audio_device_->Recording();
}

int32_t AudioDeviceModuleImpl::InitSpeaker() {
  CHECK_INITIALIZED();
  return audio_device_->InitSpeaker();
}

bool AudioDeviceModuleImpl::SpeakerIsInitialized() const {
  CHECK_INITIALIZED_BOOL();
  return audio_device_->SpeakerIsInitialized();
}

int32_t AudioDeviceModuleImpl::InitMicrophone() {
  CHECK_INITIALIZED();
  return audio_device_->InitMicrophone();
}

bool AudioDeviceModuleImpl::MicrophoneIsInitialized() const {
  CHECK_INITIALIZED_BOOL();
  return audio_device_->MicrophoneIsInitialized();
}

int32_t AudioDeviceModuleImpl::SpeakerVolumeIsAvailable(bool* available) {
  CHECK_INITIALIZED();
  if (!available) return -1;
  return audio_device_->SpeakerVolumeIsAvailable(*available);
}

int32_t AudioDeviceModuleImpl::SetSpeakerVolume(uint32_t volume) {
  CHECK_INITIALIZED();
  return audio_device_->SetSpeakerVolume(volume);
}

int32_t AudioDeviceModuleImpl::SpeakerVolume(uint32_t* volume) const {
  CHECK_INITIALIZED();
  if (!volume) return -1;
  return audio_device_->SpeakerVolume(*volume);
}

int32_t AudioDeviceModuleImpl::MaxSpeakerVolume(uint32_t* maxVolume) const {
  CHECK_INITIALIZED();
  if (!maxVolume) return -1;
  return audio_device_->MaxSpeakerVolume(*maxVolume);
}

int32_t AudioDeviceModuleImpl::MinSpeakerVolume(uint32_t* minVolume) const {
  CHECK_INITIALIZED();
  if (!minVolume) return -1;
  return audio_device_->MinSpeakerVolume(*minVolume);
}

int32_t AudioDeviceModuleImpl::MicrophoneVolumeIsAvailable(bool* available) {
  CHECK_INITIALIZED();
  if (!available) return -1;
  return audio_device_->MicrophoneVolumeIsAvailable(*available);
}

int32_t AudioDeviceModuleImpl::SetMicrophoneVolume(uint32_t volume) {
  CHECK_INITIALIZED();
  return audio_device_->SetMicrophoneVolume(volume);
}

int32_t AudioDeviceModuleImpl::MicrophoneVolume(uint32_t* volume) const {
  CHECK_INITIALIZED();
  if (!volume) return -1;
  return audio_device_->MicrophoneVolume(*volume);
}

int32_t AudioDeviceModuleImpl::MaxMicrophoneVolume(uint32_t* maxVolume) const {
  CHECK_INITIALIZED();
  if (!maxVolume) return -1;
  return audio_device_->MaxMicrophoneVolume(*maxVolume);
}

int32_t AudioDeviceModuleImpl::MinMicrophoneVolume(uint32_t* minVolume) const {
  CHECK_INITIALIZED();
  if (!minVolume) return -1;
  return audio_device_->MinMicrophoneVolume(*minVolume);
}

int32_t AudioDeviceModuleImpl::SpeakerMuteIsAvailable(bool* available) {
  CHECK_INITIALIZED();
  if (!available) return -1;
  return audio_device_->SpeakerMuteIsAvailable(*available);
}

int32_t AudioDeviceModuleImpl::SetSpeakerMute(bool enable) {
  CHECK_INITIALIZED();
  return audio_device_->SetSpeakerMute(enable);
}

int32_t AudioDeviceModuleImpl::SpeakerMute(bool* enabled) const {
  CHECK_INITIALIZED();
  if (!enabled) return -1;
  return audio_device_->SpeakerMute(*enabled);
}

int32_t AudioDeviceModuleImpl::MicrophoneMuteIsAvailable(bool* available) {
  CHECK_INITIALIZED();
  if (!available) return -1;
  return audio_device_->MicrophoneMuteIsAvailable(*available);
}

int32_t AudioDeviceModuleImpl::SetMicrophoneMute(bool enable) {
  CHECK_INITIALIZED();
  return audio_device_->SetMicrophoneMute(enable);
}

int32_t AudioDeviceModuleImpl::MicrophoneMute(bool* enabled) const {
  CHECK_INITIALIZED();
  if (!enabled) return -1;
  return audio_device_->MicrophoneMute(*enabled);
}

int32_t AudioDeviceModuleImpl::StereoPlayoutIsAvailable(bool* available) const {
  CHECK_INITIALIZED();
  if (!available) return -1;
  return audio_device_->StereoPlayoutIsAvailable(*available);
}

int32_t AudioDeviceModuleImpl::SetStereoPlayout(bool enable) {
  CHECK_INITIALIZED();
  if (PlayoutIsInitialized()) {
    RTC_LOG(LS_ERROR) << "unable to set stereo mode while playing side is initialized";
    return -1;
  }
  if (audio_device_->SetStereoPlayout(enable) != 0) {
    RTC_LOG(LS_WARNING) << "stereo playout is not supported";
    return -1;
  }
  audio_device_buffer_.SetPlayoutChannels(enable ? 2 : 1);
  return 0;
}

int32_t AudioDeviceModuleImpl::StereoPlayout(bool* enabled) const {
  CHECK_INITIALIZED();
  if (!enabled) return -1;
  return audio_device_->StereoPlayout(*enabled);
}

int32_t AudioDeviceModuleImpl::StereoRecordingIsAvailable(bool* available) const {
  CHECK_INITIALIZED();
  if (!available) return -1;
  return audio_device_->StereoRecordingIsAvailable(*available);
}

int32_t AudioDeviceModuleImpl::SetStereoRecording(bool enable) {
  CHECK_INITIALIZED();
  if (RecordingIsInitialized()) {
    RTC_LOG(LS_ERROR) << "unable to set stereo mode after recording is initialized";
    return -1;
  }
  if (audio_device_->SetStereoRecording(enable) == -1) {
    if (enable) RTC_LOG(LS_WARNING) << "failed to enable stereo recording";
    return -1;
  }
  audio_device_buffer_.SetRecordingChannels(enable ? 2 : 1);
  return 0;
}

int32_t AudioDeviceModuleImpl::StereoRecording(bool* enabled) const {
  CHECK_INITIALIZED();
  if (!enabled) return -1;
  return audio_device_->StereoRecording(*enabled);
}

int32_t AudioDeviceModuleImpl::PlayoutDelay(uint16_t* delayMS) const {
  CHECK_INITIALIZED();
  if (!delayMS) return -1;
  uint16_t delay = 0;
  if (audio_device_->PlayoutDelay(delay) == -1) {
    RTC_LOG(LS_ERROR) << "failed to retrieve the playout delay";
    return -1;
  }
  *delayMS = delay;
  return 0;
}

bool AudioDeviceModuleImpl::BuiltInAECIsAvailable() const {
  CHECK_INITIALIZED_BOOL();
  return audio_device_->BuiltInAECIsAvailable();
}

bool AudioDeviceModuleImpl::BuiltInAGCIsAvailable() const {
  CHECK_INITIALIZED_BOOL();
  return audio_device_->BuiltInAGCIsAvailable();
}

bool AudioDeviceModuleImpl::BuiltInNSIsAvailable() const {
  CHECK_INITIALIZED_BOOL();
  return audio_device_->BuiltInNSIsAvailable();
}

int32_t AudioDeviceModuleImpl::EnableBuiltInAEC(bool enable) {
  CHECK_INITIALIZED();
  return audio_device_->EnableBuiltInAEC(enable);
}

int32_t AudioDeviceModuleImpl::EnableBuiltInAGC(bool enable) {
  CHECK_INITIALIZED();
  return audio_device_->EnableBuiltInAGC(enable);
}

int32_t AudioDeviceModuleImpl::EnableBuiltInNS(bool enable) {
  CHECK_INITIALIZED();
  return audio_device_->EnableBuiltInNS(enable);
}

int32_t AudioDeviceModuleImpl::GetPlayoutUnderrunCount() const {
  CHECK_INITIALIZED();
  return audio_device_->GetPlayoutUnderrunCount();
}

}  // namespace webrtc
