#ifndef AUDIO_AUDIO_STATE_H_
#define AUDIO_AUDIO_STATE_H_

#include <cstddef>
#include <map>
#include <memory>
#include <set>

#include "audio/audio_transport_impl.h"
#include "call/audio_state.h"

namespace webrtc {
namespace internal {

// The shared audio of one factory: registers its AudioTransportImpl with the
// device, keeps the sets of sending and receiving streams and player
// sources, and starts or stops the device's two directions as they come and
// go. Every operation but the transport's is on the worker thread.
class AudioState : public webrtc::AudioState {
 public:
  explicit AudioState(const webrtc::AudioState::Config& config);
  AudioState(const AudioState&) = delete;
  AudioState& operator=(const AudioState&) = delete;

  AudioProcessing* audio_processing() override { return config_.audio_processing.get(); }
  AudioTransport* audio_transport() override { return &audio_transport_; }
  void SetPlayout(bool enabled) override;
  void SetRecording(bool enabled) override;
  AudioMixer* mixer() override { return config_.audio_mixer.get(); }
  AudioDeviceModule* audio_device_module() override {
    return config_.audio_device_module.get();
  }

  void AddReceivingStream(AudioMixer::Source* stream) override;
  void RemoveReceivingStream(AudioMixer::Source* stream) override;
  void AddSendingStream(AudioSender* stream, int sample_rate_hz, size_t num_channels) override;
  void RemoveSendingStream(AudioSender* stream) override;
  void AddAudioPlayerSource(AudioMixer::Source* source) override;
  void RemoveAudioPlayerSource(AudioMixer::Source* source) override;
  void SetStereoChannelSwapping(bool enable) override;

  size_t receiving_streams() const { return receiving_streams_.size(); }
  size_t sending_streams() const { return sending_streams_.size(); }
  size_t player_sources() const { return player_sources_.size(); }

 protected:
  ~AudioState() override;

 private:
  struct StreamFormat {
    int sample_rate_hz;
    size_t num_channels;
  };
  void UpdateAudioTransportWithSendingStreams();
  void StartPlayoutIfNeeded(bool ignore_enabled);
  void StopPlayoutIfUnused();

  const webrtc::AudioState::Config config_;
  AudioTransportImpl audio_transport_;
  bool playout_enabled_ = true;
  bool recording_enabled_ = true;
  std::set<AudioMixer::Source*> receiving_streams_;
  std::set<AudioMixer::Source*> player_sources_;
  std::map<AudioSender*, StreamFormat> sending_streams_;
};

}  // namespace internal
}  // namespace webrtc

#endif  // AUDIO_AUDIO_STATE_H_
