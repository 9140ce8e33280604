#include "modules/audio_device/virtual_audio_device.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr auto kBlock = std::chrono::milliseconds(10);
// A thread this far behind resynchronises rather than delivering the
// missed blocks back to back.
constexpr auto kMaxLag = std::chrono::milliseconds(200);
// Playout delay the device claims: one block in flight.
constexpr uint16_t kPlayoutDelayMs = 10;

void CopyName(const char* text, char* out, size_t size) {
  std::snprintf(out, size, "%s", text);
}

}  // namespace

VirtualAudioDevice::VirtualAudioDevice(std::unique_ptr<AudioCapturer> capturer,
                                       std::unique_ptr<AudioRenderer> renderer)
    : capturer_(std::move(capturer)), renderer_(std::move(renderer)) {}

VirtualAudioDevice::~VirtualAudioDevice() { Terminate(); }

int32_t VirtualAudioDevice::ActiveAudioLayer(AudioDeviceModule::AudioLayer& audioLayer) const {
  audioLayer = AudioDeviceModule::kDummyAudio;
  return 0;
}

AudioDeviceGeneric::InitStatus VirtualAudioDevice::Init() {
  initialized_ = true;
  return InitStatus::OK;
}

int32_t VirtualAudioDevice::Terminate() {
  StopRecording();
  StopPlayout();
  initialized_ = false;
  return 0;
}

bool VirtualAudioDevice::Initialized() const { return initialized_; }

int16_t VirtualAudioDevice::PlayoutDevices() { return renderer_ ? 1 : 0; }
int16_t VirtualAudioDevice::RecordingDevices() { return capturer_ ? 1 : 0; }

int32_t VirtualAudioDevice::PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                              char guid[kAdmMaxGuidSize]) {
  if (index != 0 || !renderer_ || !name) return -1;
  CopyName("virtual playout", name, kAdmMaxDeviceNameSize);
  if (guid) CopyName("virtual-playout-0", guid, kAdmMaxGuidSize);
  return 0;
}

int32_t VirtualAudioDevice::RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                                char guid[kAdmMaxGuidSize]) {
  if (index != 0 || !capturer_ || !name) return -1;
  CopyName("virtual recording", name, kAdmMaxDeviceNameSize);
  if (guid) CopyName("virtual-recording-0", guid, kAdmMaxGuidSize);
  return 0;
}

int32_t VirtualAudioDevice::SetPlayoutDevice(uint16_t index) { return index == 0 ? 0 : -1; }
int32_t VirtualAudioDevice::SetRecordingDevice(uint16_t index) { return index == 0 ? 0 : -1; }

int32_t VirtualAudioDevice::PlayoutIsAvailable(bool& available) {
  available = renderer_ != nullptr;
  return 0;
}

int32_t VirtualAudioDevice::InitPlayout() {
  if (playing_) return 0;
  if (!initialized_ || !renderer_) return -1;
  if (audio_buffer_) {
    audio_buffer_->SetPlayoutSampleRate(renderer_->SamplingFrequency());
    audio_buffer_->SetPlayoutChannels(renderer_->NumChannels());
  }
  playout_initialized_ = true;
  return 0;
}

bool VirtualAudioDevice::PlayoutIsInitialized() const { return playout_initialized_; }

int32_t VirtualAudioDevice::RecordingIsAvailable(bool& available) {
  available = capturer_ != nullptr;
  return 0;
}

int32_t VirtualAudioDevice::InitRecording() {
  if (recording_) return 0;
  if (!initialized_ || !capturer_) return -1;
  if (audio_buffer_) {
    audio_buffer_->SetRecordingSampleRate(capturer_->SamplingFrequency());
    audio_buffer_->SetRecordingChannels(capturer_->NumChannels());
  }
  recording_initialized_ = true;
  return 0;
}

bool VirtualAudioDevice::RecordingIsInitialized() const { return recording_initialized_; }

int32_t VirtualAudioDevice::StartPlayout() {
  if (playing_) return 0;
  if (!playout_initialized_) return -1;
  playing_ = true;
  render_thread_ = rtc::PlatformThread::SpawnJoinable([this] { RenderLoop(); }, "audio_render",
                                                      rtc::ThreadPriority::kRealtime);
  return 0;
}

int32_t VirtualAudioDevice::StopPlayout() {
  if (playing_.exchange(false)) {
    WakeThreads();
    render_thread_.Finalize();
  }
  playout_initialized_ = false;
  return 0;
}

bool VirtualAudioDevice::Playing() const { return playing_; }

int32_t VirtualAudioDevice::StartRecording() {
  if (recording_) return 0;
  if (!recording_initialized_) return -1;
  recording_ = true;
  capture_thread_ = rtc::PlatformThread::SpawnJoinable([this] { CaptureLoop(); },
                                                       "audio_capture",
                                                       rtc::ThreadPriority::kRealtime);
  return 0;
}

int32_t VirtualAudioDevice::StopRecording() {
  if (recording_.exchange(false)) {
    WakeThreads();
    capture_thread_.Finalize();
  }
  recording_initialized_ = false;
  return 0;
}

bool VirtualAudioDevice::Recording() const { return recording_; }

int32_t VirtualAudioDevice::StereoPlayoutIsAvailable(bool& available) {
  available = renderer_ && renderer_->NumChannels() == 2;
  return 0;
}

int32_t VirtualAudioDevice::SetStereoPlayout(bool enable) {
  // The renderer's format is fixed at construction.
  if (!renderer_) return -1;
  return (renderer_->NumChannels() == 2) == enable ? 0 : -1;
}

int32_t VirtualAudioDevice::StereoPlayout(bool& enabled) const {
  enabled = renderer_ && renderer_->NumChannels() == 2;
  return 0;
}

int32_t VirtualAudioDevice::StereoRecordingIsAvailable(bool& available) {
  available = capturer_ && capturer_->NumChannels() == 2;
  return 0;
}

int32_t VirtualAudioDevice::SetStereoRecording(bool enable) {
  if (!capturer_) return -1;
  return (capturer_->NumChannels() == 2) == enable ? 0 : -1;
}

int32_t VirtualAudioDevice::StereoRecording(bool& enabled) const {
  enabled = capturer_ && capturer_->NumChannels() == 2;
  return 0;
}

int32_t VirtualAudioDevice::PlayoutDelay(uint16_t& delayMS) const {
  delayMS = kPlayoutDelayMs;
  return 0;
}

void VirtualAudioDevice::AttachAudioBuffer(AudioDeviceBuffer* audio_buffer) {
  audio_buffer_ = audio_buffer;
}

void VirtualAudioDevice::WakeThreads() {
  std::lock_guard<std::mutex> lock(wake_mutex_);
  wake_.notify_all();
}

bool VirtualAudioDevice::WaitUntil(std::chrono::steady_clock::time_point deadline,
                                   const std::atomic<bool>& run) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  wake_.wait_until(lock, deadline, [&run] { return !run.load(); });
  return run.load();
}

void VirtualAudioDevice::CaptureLoop() {
  const size_t frames = static_cast<size_t>(capturer_->SamplingFrequency() / 100);
  std::vector<int16_t> block(frames * capturer_->NumChannels());
  bool source_live = true;
  auto next = std::chrono::steady_clock::now();
  while (recording_) {
    if (source_live && !capturer_->Capture(block.data(), frames)) {
      // An ended source records silence from here on.
      source_live = false;
      RTC_LOG(LS_INFO) << "Virtual capture source ended; recording silence";
    }
    if (!source_live) std::fill(block.begin(), block.end(), 0);
    if (audio_buffer_) {
      audio_buffer_->SetRecordedBuffer(block.data(), frames);
      audio_buffer_->SetVQEData(kPlayoutDelayMs, 0);
      audio_buffer_->DeliverRecordedData();
    }
    next += kBlock;
    const auto now = std::chrono::steady_clock::now();
    if (now - next > kMaxLag) next = now;
    if (!WaitUntil(next, recording_)) break;
  }
}

void VirtualAudioDevice::RenderLoop() {
  const size_t frames = static_cast<size_t>(renderer_->SamplingFrequency() / 100);
  std::vector<int16_t> block(frames * renderer_->NumChannels());
  bool sink_ok = true;
  auto next = std::chrono::steady_clock::now();
  while (playing_) {
    std::fill(block.begin(), block.end(), 0);
    if (audio_buffer_ && audio_buffer_->RequestPlayoutData(frames) >= 0) {
      audio_buffer_->GetPlayoutData(block.data());
    }
    if (sink_ok && !renderer_->Render(block.data(), frames)) {
      sink_ok = false;
      RTC_LOG(LS_ERROR) << "Virtual playout sink failed; dropping playout from now on";
    }
    next += kBlock;
    const auto now = std::chrono::steady_clock::now();
    if (now - next > kMaxLag) next = now;
    if (!WaitUntil(next, playing_)) break;
  }
}

}  // namespace webrtc
