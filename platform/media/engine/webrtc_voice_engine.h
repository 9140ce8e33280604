#ifndef MEDIA_ENGINE_WEBRTC_VOICE_ENGINE_H_
#define MEDIA_ENGINE_WEBRTC_VOICE_ENGINE_H_

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/audio/audio_mixer.h"
#include "api/scoped_refptr.h"
#include "call/audio_receive_stream.h"
#include "call/audio_send_stream.h"
#include "call/audio_state.h"
#include "call/call.h"
#include "call/flexfec_receive_stream.h"
#include "media/base/media_engine_interfaces.h"
#include "media/engine/media_engine_dependencies.h"
#include "rtc_base/synchronization/mutex.h"

namespace cricket {

class WebRtcVoiceMediaChannel;

// The voice half of the media engine: the audio device, capture processing
// and codecs of a factory, the audio state they share, the codec lists we
// offer, and the audio options turned into processing settings. Made and
// used on the worker thread.
class WebRtcVoiceEngine : public VoiceEngineInterface {
 public:
  // Payload types of the codecs we offer.
  static constexpr int kOpusPayloadType = 111;
  static constexpr int kFlexfecPayloadType = 112;
  static constexpr int kCrsfecPayloadType = 113;
  // NACK history of a stream when NACK is negotiated.
  static constexpr int kNackRtpHistoryMs = 5000;

  // Takes what it uses out of `deps` (the device, the audio codec
  // factories, mixer, processing, frame processor, trials, effecter and
  // player manager); missing codec factories become the built-in ones, a
  // missing device the platform's default.
  explicit WebRtcVoiceEngine(MediaEngineDependencies* deps);
  ~WebRtcVoiceEngine() override;
  WebRtcVoiceEngine(const WebRtcVoiceEngine&) = delete;
  WebRtcVoiceEngine& operator=(const WebRtcVoiceEngine&) = delete;

  // VoiceEngineInterface
  void Init() override;
  rtc::scoped_refptr<webrtc::AudioState> GetAudioState() const override { return audio_state_; }
  VoiceMediaChannel* CreateMediaChannel(webrtc::Call* call, const MediaConfig& config,
                                        const AudioOptions& options) override;
  const std::vector<Codec>& send_codecs() const override { return send_codecs_; }
  const std::vector<Codec>& recv_codecs() const override { return recv_codecs_; }
  std::vector<webrtc::RtpExtension> GetRtpHeaderExtensions() const override;
  bool StartAecDump(FILE* file, int64_t max_size_bytes) override;
  void StopAecDump() override;

  // Merges `options` into the engine's and applies the result to the
  // device and audio processing. Always true.
  bool ApplyOptions(const AudioOptions& options);
  const AudioOptions& options() const { return options_; }

  // Local players and effects mixed into the playout.
  void AddAudioPlayerSource(webrtc::AudioMixer::Source* source) override;
  void RemoveAudioPlayerSource(webrtc::AudioMixer::Source* source) override;

  // For channels: the jitter buffer settings of new receive streams.
  size_t jitter_buffer_max_packets() const { return jitter_buffer_max_packets_; }
  bool jitter_buffer_fast_accelerate() const { return jitter_buffer_fast_accelerate_; }
  int jitter_buffer_min_delay_ms() const { return jitter_buffer_min_delay_ms_; }
  webrtc::AudioEncoderFactory* encoder_factory() const { return encoder_factory_.get(); }
  rtc::scoped_refptr<webrtc::AudioEncoderFactory> encoder_factory_ref() const {
    return encoder_factory_;
  }
  rtc::scoped_refptr<webrtc::AudioDecoderFactory> decoder_factory_ref() const {
    return decoder_factory_;
  }
  const webrtc::WebRtcKeyValueConfig* trials() const { return trials_; }
  webrtc::AudioDeviceModule* adm() const { return adm_.get(); }
  webrtc::AudioProcessing* apm() const { return apm_.get(); }

  // The codec lists for these trials (see send_codecs/recv_codecs).
  static std::vector<Codec> CollectCodecs(webrtc::AudioEncoderFactory* factory,
                                          const webrtc::WebRtcKeyValueConfig* trials, bool send);
  // Whether FlexFEC is advertised and whether CRs FEC (version 2.0) is on.
  static bool FlexfecAdvertised(const webrtc::WebRtcKeyValueConfig* trials);
  static bool CrsfecEnabled(const webrtc::WebRtcKeyValueConfig* trials);

 private:
  std::unique_ptr<webrtc::TaskQueueFactory> owned_task_queue_factory_;
  webrtc::TaskQueueFactory* task_queue_factory_;
  rtc::scoped_refptr<webrtc::AudioDeviceModule> adm_;
  rtc::scoped_refptr<webrtc::AudioEncoderFactory> encoder_factory_;
  rtc::scoped_refptr<webrtc::AudioDecoderFactory> decoder_factory_;
  rtc::scoped_refptr<webrtc::AudioMixer> audio_mixer_;
  rtc::scoped_refptr<webrtc::AudioProcessing> apm_;
  webrtc::AudioFrameProcessor* audio_frame_processor_;
  const webrtc::WebRtcKeyValueConfig* trials_;
  rtc::scoped_refptr<webrtc::AudioEffecter> audio_effecter_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> media_player_mgr_;

  rtc::scoped_refptr<webrtc::AudioState> audio_state_;
  std::vector<Codec> send_codecs_;
  std::vector<Codec> recv_codecs_;
  bool initialized_ = false;
  AudioOptions options_;
  size_t jitter_buffer_max_packets_ = 200;
  bool jitter_buffer_fast_accelerate_ = false;
  int jitter_buffer_min_delay_ms_ = 0;
  FILE* aec_dump_file_ = nullptr;
};

// One audio m= section over a Call: the send streams of its local tracks and
// the receive streams of the remote ones, configured from the negotiated
// codecs, extensions and streams; a webrtc::Transport for them over the
// channel's network interface. Worker thread, except the transport side
// (any thread).
class WebRtcVoiceMediaChannel : public VoiceMediaChannel, public webrtc::Transport {
 public:
  // Remote streams made for SSRCs the signalling did not name.
  static constexpr size_t kMaxUnsignaledRecvStreams = 4;
  // Our SSRC in receiver reports when we send nothing.
  static constexpr uint32_t kDefaultRtcpReceiverReportSsrc = 0xFA17FA17u;

  WebRtcVoiceMediaChannel(WebRtcVoiceEngine* engine, webrtc::Call* call, const MediaConfig& config,
                          const AudioOptions& options);
  ~WebRtcVoiceMediaChannel() override;
  WebRtcVoiceMediaChannel(const WebRtcVoiceMediaChannel&) = delete;
  WebRtcVoiceMediaChannel& operator=(const WebRtcVoiceMediaChannel&) = delete;

  // MediaChannel
  void SetInterface(NetworkInterface* iface) override;
  void OnPacketReceived(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) override;
  void OnRtcpReceived(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) override;
  void OnReadyToSend(bool ready) override;
  bool AddSendStream(const StreamParams& sp) override;
  bool RemoveSendStream(uint32_t ssrc) override;
  bool AddRecvStream(const StreamParams& sp) override;
  bool RemoveRecvStream(uint32_t ssrc) override;
  webrtc::RtpParameters GetRtpSendParameters(uint32_t ssrc) const override;
  bool SetRtpSendParameters(uint32_t ssrc, const webrtc::RtpParameters& parameters) override;

  // VoiceMediaChannel
  bool SetSendParameters(const AudioSendParameters& params) override;
  bool SetRecvParameters(const AudioRecvParameters& params) override;
  void SetPlayout(bool playout) override;
  void SetSend(bool send) override;
  bool SetAudioSend(uint32_t ssrc, bool enable, const AudioOptions* options) override;
  bool SetOutputVolume(uint32_t ssrc, double volume) override;
  bool GetStats(VoiceMediaInfo* info) override;

  // webrtc::Transport (pacer and RTCP threads).
  bool SendRtp(const uint8_t* packet, size_t length, const webrtc::PacketOptions& options) override;
  bool SendRtcp(const uint8_t* packet, size_t length) override;

  // For tests and the glue.
  webrtc::AudioSendStream* send_stream(uint32_t ssrc) const;
  webrtc::AudioReceiveStream* recv_stream(uint32_t ssrc) const;
  webrtc::FlexfecReceiveStream* recv_fec_stream(uint32_t ssrc) const;
  std::optional<int> send_payload_type() const;
  const std::map<int, webrtc::SdpAudioFormat>& decoder_map() const { return decoder_map_; }
  std::optional<int> audio_fec_payload_type() const { return audio_fec_payload_type_; }
  bool sending() const { return send_; }
  bool playout() const { return playout_; }

 private:
  struct SendStream {
    StreamParams sp;
    webrtc::AudioSendStream* stream = nullptr;
    bool enabled = true;
    std::optional<int> max_bitrate_bps;
    bool active = true;
  };
  struct RecvStream {
    StreamParams sp;
    webrtc::AudioReceiveStream* stream = nullptr;
    // The FEC of the stream on its own SSRC, when negotiated.
    webrtc::FlexfecReceiveStream* fec = nullptr;
    bool unsignaled = false;
    double volume = 1.0;
  };

  webrtc::AudioSendStream::Config MakeSendConfig(const SendStream& s) const;
  webrtc::AudioReceiveStream::Config MakeRecvConfig(const RecvStream& r) const;
  void ReconfigureSendStreams();
  void ReconfigureRecvStreams();
  void UpdateSendState(SendStream* s);
  bool AddRecvStreamInternal(const StreamParams& sp, bool unsignaled);
  uint32_t LocalSsrc() const;
  // The FEC receive stream for `r`, or null when none is negotiated.
  webrtc::FlexfecReceiveStream* MaybeCreateFecStream(const RecvStream& r);
  void DestroyRecvStream(RecvStream* r);

  WebRtcVoiceEngine* const engine_;
  webrtc::Call* const call_;
  const MediaConfig config_;

  mutable webrtc::Mutex iface_lock_;
  NetworkInterface* iface_ = nullptr;

  std::map<uint32_t, SendStream> send_streams_;
  std::map<uint32_t, RecvStream> recv_streams_;
  size_t unsignaled_streams_ = 0;

  // The negotiated send side.
  std::optional<webrtc::AudioSendStream::Config::SendCodecSpec> send_codec_spec_;
  std::vector<webrtc::RtpExtension> send_extensions_;
  std::string mid_;
  int max_send_bitrate_bps_ = -1;
  // The negotiated receive side.
  std::map<int, webrtc::SdpAudioFormat> decoder_map_;
  std::vector<webrtc::RtpExtension> recv_extensions_;
  bool recv_nack_enabled_ = false;
  bool recv_transport_cc_enabled_ = false;
  std::optional<int> audio_fec_payload_type_;
  std::string audio_fec_name_;

  bool send_ = false;
  bool playout_ = false;
};

// The voice engine for the factory's dependencies (see WebRtcVoiceEngine).
std::unique_ptr<VoiceEngineInterface> CreateWebRtcVoiceEngine(MediaEngineDependencies* deps);

}  // namespace cricket

#endif  // MEDIA_ENGINE_WEBRTC_VOICE_ENGINE_H_
