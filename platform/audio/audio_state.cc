/*
 * Ties the sets of audio streams to the two directions of one audio device. A receiving stream or
 * player source goes to the mixer and starts playout, which stops once both sets are empty. A
 * sending stream first changes the sender list and capture format of the transport and then starts
 * recording, which stops with the last sender. Two switches, playout and recording, gate the
 * starts, though player sources pass over the playout one. With no device module the sets, mixer
 * and transport are still kept up to date.
 */
#include "audio/audio_state.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "modules/audio_mixer/audio_mixer_impl.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace internal {
namespace {

webrtc::AudioState::Config WithMixer(webrtc::AudioState::Config config) {
  // The member is const, so a default mixer has to be filled in on this copy first. The other
  // methods then use the mixer without a null check.
  if (!config.audio_mixer) config.audio_mixer = AudioMixerImpl::Create();
  return config;
}

}  // namespace

// The transport is built from config_, not from the parameter, so it gets the mixer made by
// WithMixer. This needs config_ to stay declared before audio_transport_.
AudioState::AudioState(const webrtc::AudioState::Config& config)
    : config_(WithMixer(config)),
      audio_transport_(config_.audio_mixer.get(), config_.audio_processing.get(),
                       config_.audio_frame_processor) {
  if (config_.audio_device_module) config_.audio_device_module->RegisterAudioCallback(&audio_transport_);
}

AudioState::~AudioState() {
  if (config_.audio_device_module) {
    // The device must not call into the transport once it is gone.
    config_.audio_device_module->StopPlayout();
    config_.audio_device_module->StopRecording();
    config_.audio_device_module->RegisterAudioCallback(nullptr);
  }
  for (AudioMixer::Source* source : player_sources_) config_.audio_mixer->RemoveSource(source);
}

// A failure is only logged. The stream stays in its set, and the next add tries again because
// Playing() is still false.
void AudioState::StartPlayoutIfNeeded(bool ignore_enabled) {
  AudioDeviceModule* adm = config_.audio_device_module.get();
  if (adm == nullptr || adm->Playing() || (!ignore_enabled && !playout_enabled_)) return;
  if (adm->InitPlayout() == 0) {
    if (adm->StartPlayout() != 0) RTC_LOG(LS_ERROR) << "Failed to start playout";
  } else {
    RTC_LOG(LS_ERROR) << "Failed to initialize playout";
  }
}

void AudioState::StopPlayoutIfUnused() {
  AudioDeviceModule* adm = config_.audio_device_module.get();
  if (adm == nullptr || !receiving_streams_.empty() || !player_sources_.empty()) return;
  if (adm->StopPlayout() != 0) RTC_LOG(LS_ERROR) << "Failed to stop playout";
}

void AudioState::AddReceivingStream(AudioMixer::Source* stream) {
  RTC_DCHECK(stream);
  receiving_streams_.insert(stream);
  if (!config_.audio_mixer->AddSource(stream))
    RTC_LOG(LS_ERROR) << "Failed to add source to mixer";
  StartPlayoutIfNeeded(false);
}

void AudioState::RemoveReceivingStream(AudioMixer::Source* stream) {
  // An unknown or already removed stream ends here, without touching the mixer or the device.
  if (receiving_streams_.erase(stream) == 0) return;
  config_.audio_mixer->RemoveSource(stream);
  StopPlayoutIfUnused();
}

void AudioState::AddAudioPlayerSource(AudioMixer::Source* source) {
  if (source == nullptr) return;
  player_sources_.insert(source);
  config_.audio_mixer->AddSource(source);
  StartPlayoutIfNeeded(true);
}

void AudioState::RemoveAudioPlayerSource(AudioMixer::Source* source) {
  if (player_sources_.erase(source) == 0) return;
  config_.audio_mixer->RemoveSource(source);
  StopPlayoutIfUnused();
}

void AudioState::AddSendingStream(AudioSender* stream, int sample_rate_hz, size_t num_channels) {
  RTC_DCHECK(stream);
  // Adding a known sender again replaces its format and makes no second entry.
  sending_streams_[stream] = {sample_rate_hz, num_channels};
  // The transport learns of the sender before the device starts, so the first captured block
  // already has somewhere to go.
  UpdateAudioTransportWithSendingStreams();
  AudioDeviceModule* adm = config_.audio_device_module.get();
  if (adm != nullptr && recording_enabled_ && !adm->Recording()) {
    if (adm->InitRecording() == 0) {
      if (adm->StartRecording() != 0) RTC_LOG(LS_ERROR) << "Failed to start recording";
    } else {
      RTC_LOG(LS_ERROR) << "Failed to initialize recording";
    }
  }
}

void AudioState::RemoveSendingStream(AudioSender* stream) {
  if (sending_streams_.erase(stream) == 0) return;
  UpdateAudioTransportWithSendingStreams();
  AudioDeviceModule* adm = config_.audio_device_module.get();
  if (sending_streams_.empty() && adm != nullptr) adm->StopRecording();
}

void AudioState::UpdateAudioTransportWithSendingStreams() {
  std::vector<AudioSender*> senders;
  // Rate and channels are maximised separately: senders of 48000 Hz mono and 16000 Hz stereo give
  // 48000 Hz stereo. With no senders these starting values are what the transport is told.
  int max_rate = 8000;
  size_t max_channels = 1;
  for (const auto& entry : sending_streams_) {
    senders.push_back(entry.first);
    max_rate = std::max(max_rate, entry.second.sample_rate_hz);
    max_channels = std::max(max_channels, entry.second.num_channels);
  }
  audio_transport_.UpdateAudioSenders(std::move(senders), max_rate, max_channels);
}

void AudioState::SetPlayout(bool enabled) {
  if (playout_enabled_ == enabled) return;
  playout_enabled_ = enabled;
  AudioDeviceModule* adm = config_.audio_device_module.get();
  if (enabled) {
    if (!receiving_streams_.empty()) StartPlayoutIfNeeded(false);
  } else if (adm != nullptr && player_sources_.empty()) {
    adm->StopPlayout();
  }
}

void AudioState::SetRecording(bool enabled) {
  if (recording_enabled_ == enabled) return;
  recording_enabled_ = enabled;
  AudioDeviceModule* adm = config_.audio_device_module.get();
  if (adm == nullptr) return;
  if (enabled) {
    if (!sending_streams_.empty() && !adm->Recording() && adm->InitRecording() == 0)
      adm->StartRecording();
  } else {
    adm->StopRecording();
  }
}

void AudioState::SetStereoChannelSwapping(bool enable) {
  audio_transport_.SetStereoChannelSwapping(enable);
}

}  // namespace internal

// The counting comes from RefCountedObject, which as a derived class can also reach the protected
// destructor.
rtc::scoped_refptr<AudioState> AudioState::Create(const AudioState::Config& config) {
  return rtc::scoped_refptr<AudioState>(new rtc::RefCountedObject<internal::AudioState>(config));
}

}  // namespace webrtc
