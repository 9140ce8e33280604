#ifndef SDK_ZCORE_WEBRTC_ZCORE_GLOBAL_RTC_RESOURCE_H_
#define SDK_ZCORE_WEBRTC_ZCORE_GLOBAL_RTC_RESOURCE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "api/audio/audio_mixer.h"
#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/media_stream_interface.h"
#include "api/peer_connection_interface.h"
#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "media/base/audio_options.h"
#include "media/engine/audio_effecter.h"
#include "media/engine/media_player_mgr.h"
#include "modules/audio_device/include/audio_device.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_webrtc/fake_audio_player_source.h"
#include "sdk/zcore_webrtc/zcore_audio_frame_processor.h"

namespace zelk {

// Attaches the engine's log sink with the engine level (clamped to 4);
// attaching again only changes its level.
void AttachLogSink(rtc::LogSink* sink, unsigned int level);
void DetachLogSink(rtc::LogSink* sink);
bool InitGlobalSsl();
bool CleanupGlobalSsl();

// What every peer connection of the process shares: the three platform
// threads, the factory with its audio device, the installed field trials
// and the audio frame tap. One per process; the lifecycle calls run on the
// engine's API thread before any peer exists and after all are gone.
class ZcoreGlobalRtcResource {
 public:
  static ZcoreGlobalRtcResource* Instance(bool create);
  static void DestroyInstance();

  ZcoreGlobalRtcResource();
  ~ZcoreGlobalRtcResource();
  ZcoreGlobalRtcResource(const ZcoreGlobalRtcResource&) = delete;
  ZcoreGlobalRtcResource& operator=(const ZcoreGlobalRtcResource&) = delete;

  // Null threads are made, named and owned here.
  void InitWebrtcThread(rtc::Thread* network, rtc::Thread* worker, rtc::Thread* signaling);
  // Null codec factories become the built-in ones; a null module is made on
  // the worker thread.
  void Initialize(rtc::scoped_refptr<webrtc::AudioDeviceModule> adm,
                  rtc::scoped_refptr<webrtc::AudioEffecter> audio_effecter,
                  rtc::scoped_refptr<webrtc::MediaPlayerMgr> media_player_mgr,
                  rtc::scoped_refptr<webrtc::AudioEncoderFactory> audio_encoder_factory,
                  rtc::scoped_refptr<webrtc::AudioDecoderFactory> audio_decoder_factory,
                  std::unique_ptr<webrtc::VideoEncoderFactory> video_encoder_factory,
                  std::unique_ptr<webrtc::VideoDecoderFactory> video_decoder_factory);
  void Close();

  // The trials the application set itself (engine-wide, kept across rooms).
  // Only these may switch SRTP off.
  void SetApplicationFieldTrials(const std::string& text);
  // The trials built from the room's service settings, on each room entry;
  // an empty text is ignored. What is installed is the application's text
  // followed by the service text, so the application wins on a name both
  // give.
  void SetFieldTrials(const std::string& text);
  const std::string& field_trials() const { return field_trials_; }
  const std::string& application_field_trials() const { return app_field_trials_; }

  rtc::scoped_refptr<webrtc::PeerConnectionInterface> CreatePeerConnection(
      const webrtc::PeerConnectionInterface::RTCConfiguration& config,
      webrtc::PeerConnectionObserver* observer);
  static webrtc::PeerConnectionInterface::RTCConfiguration CreateRTCConfiguration(
      bool enable_dtls_srtp);
  static webrtc::PeerConnectionInterface::RTCOfferAnswerOptions CreateOfferOptions(
      bool is_local, int layer_count);

  rtc::scoped_refptr<webrtc::AudioSourceInterface> CreateAudioSource(
      bool parse, const std::map<std::string, std::string>& audio_config);
  void ParseAudioConfig(const std::string& key, const std::string& value,
                        cricket::AudioOptions* options);
  // Options as CreateAudioSource builds them (no source, no dump).
  cricket::AudioOptions BuildAudioOptions(bool parse,
                                          const std::map<std::string, std::string>& audio_config);

  rtc::scoped_refptr<webrtc::AudioTrackInterface> CreateAudioTrack(
      webrtc::AudioSourceInterface* source, const std::string& label);
  rtc::scoped_refptr<webrtc::VideoTrackInterface> CreateVideoTrack(
      webrtc::VideoTrackSourceInterface* source, const std::string& label);
  rtc::scoped_refptr<webrtc::MediaStreamInterface> CreateLocalMediaStream();

  // Not owned; null clears (see ZcoreAudioFrameProcessor: call it on the
  // application's thread, not on its behalf from another).
  void SetAudioFrameCallback(ZELKCoreAudioFrameCallback* callback);
  // True when called from inside the audio-frame callback.
  bool InAudioFrameCallback() const { return audio_frame_processor_.InCallback(); }
  void EnableFakeAudioSourcePlay(bool enable);
  int32_t GetAudioTrackPlayoutPosition();

  rtc::Thread* worker_thread() const { return worker_thread_; }
  rtc::Thread* network_thread() const { return network_thread_; }
  rtc::Thread* signaling_thread() const { return signaling_thread_; }
  rtc::scoped_refptr<webrtc::AudioDeviceModule> adm() const { return adm_; }
  bool audio_network_adaptor() const { return audio_network_adaptor_; }
  rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> pc_factory() const {
    return pc_factory_;
  }
  bool initialized() const { return initialized_; }
  bool fake_audio_source_enabled() const { return fake_audio_source_ != nullptr; }
  bool aec_dump_started() const { return aec_dump_started_; }

 private:
  void InstallFieldTrials();

  bool threads_inited_ = false;
  bool initialized_ = false;
  rtc::Thread* network_thread_ = nullptr;
  rtc::Thread* worker_thread_ = nullptr;
  rtc::Thread* signaling_thread_ = nullptr;
  std::unique_ptr<rtc::Thread> owned_network_thread_;
  std::unique_ptr<rtc::Thread> owned_worker_thread_;
  std::unique_ptr<rtc::Thread> owned_signaling_thread_;
  rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> pc_factory_;
  rtc::scoped_refptr<webrtc::AudioDeviceModule> adm_;
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory_;
  ZcoreAudioFrameProcessor audio_frame_processor_;
  bool aec_dump_started_ = false;
  bool audio_network_adaptor_ = false;
  // The service text; the installed text is built from it and the
  // application's (the platform keeps every installed copy alive).
  std::string field_trials_;
  std::string app_field_trials_;
  std::unique_ptr<FakeAudioPlayerSource> fake_audio_source_;
  bool aec_dump_enable_ = false;
  std::string aec_dump_path_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_ZCORE_GLOBAL_RTC_RESOURCE_H_
