#ifndef SDK_ZCORE_WEBRTC_MRL_WEBRTC_PEER_H_
#define SDK_ZCORE_WEBRTC_MRL_WEBRTC_PEER_H_

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "api/data_channel_interface.h"
#include "api/media_frame_observers.h"
#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"
#include "api/stats_types.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_error.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "sdk/zcore_webrtc/bean/mrl_media_config.h"
#include "sdk/zcore_webrtc/mrl_connection_state.h"
#include "sdk/zcore_webrtc/mrl_peer_connection.h"

namespace zelk {

class MrlSdpHostResolver;
struct MrlDtsCommand;

// The media peer of one stream: the local media of a publishing stream, one
// peer-connection wrapper per negotiation, the "_DTS" JSON-RPC channel to
// the media server, and the host-name step before the server's SDP is
// applied. The wrapper's events reach the stream as the signals below, all
// raised on the thread that created the peer (the stream's thread), where
// every operation is called.
class MrlWebRTCPeer : public rtc::RefCountInterface,
                      public sigslot::has_slots<>,
                      public webrtc::DataChannelObserver {
 public:
  // Codes of SignalPeerError.
  static constexpr int kErrorPeer = 769;
  static constexpr int kErrorNoStream = 772;

  static rtc::scoped_refptr<MrlWebRTCPeer> Create(bool is_local);

  // 0: a local source started, or the remote stream arrived.
  sigslot::signal1<rtc::scoped_refptr<webrtc::MediaStreamInterface>> SignalMediaStreamReady;
  // 1
  sigslot::signal0<> SignalStreamRemoved;
  // 2: the offer to send
  sigslot::signal1<const std::string&> SignalSdpCreated;
  // 3: state, remote address
  sigslot::signal2<ConnectionState, const std::string&> SignalConnectionChanged;
  // 4
  sigslot::signal1<const MrlError&> SignalPeerError;
  // 5: SEI text, length
  sigslot::signal2<const std::string&, int> SignalSEIMsg;
  // 6: connection id, time in ms, the frame
  sigslot::signal3<const std::string&, int64_t, const webrtc::VideoFrame&> SignalFirstVideoFrame;
  // 7: connection id, time in ms
  sigslot::signal2<const std::string&, int64_t> SignalFirstAudioFrame;
  // 8: the wrapper's flag
  sigslot::signal1<bool> SignalSendFirstLocalVideoFrame;
  // 9
  sigslot::signal0<> SignalSendFirstLocalAudioFrame;
  // 10
  sigslot::signal0<> SignalVideoTrackReplaced;
  // 11 (nothing raises it)
  sigslot::signal0<> SignalAudioTrackReplaced;
  // 12: enabled, type
  sigslot::signal2<bool, int> SignalVideoSwitch;
  // 13: layer, type
  sigslot::signal2<int, int> SignalSimulcastSwitch;
  // 14: role text
  sigslot::signal1<const std::string&> SignalChangeStreamRole;
  // 15
  sigslot::signal1<webrtc::DataChannelInterface::DataState> SignalDataChannelState;

  void StartLocalSource(bool has_audio, bool has_video, bool audio_processing,
                        const std::map<std::string, std::string>& audio_options);
  void StopLocalSource();

  void CreateStream(const std::string& connection_id, bool has_audio, bool has_video,
                    rtc::scoped_refptr<MrlMediaConfig> media_config, bool is_local,
                    bool enable_data_channel,
                    const webrtc::CustomEncodedDataDependencies& hooks,
                    webrtc::StreamStatisticsObserver* statistics_observer);
  void ProcessSdpDescription(const std::string& sdp);
  void ClosePC();
  void Close();

  // The media-server channel.
  void DataChannelSend(const std::string& method, const Json::Value& params);
  void CloseDataChannel();

  void ReplaceVideoTrack(rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source);
  void SetVideoSource(rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source) {
    video_source_ = source;
  }
  rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> GetVideoSource() const {
    return video_source_;
  }
  rtc::scoped_refptr<webrtc::VideoTrackInterface> GetVideoTrack() const { return video_track_; }
  rtc::scoped_refptr<webrtc::AudioTrackInterface> GetAudioTrack() const { return audio_track_; }
  bool HasVideoTrack() const { return video_track_ != nullptr; }
  bool HasAudioTrack() const { return audio_track_ != nullptr; }

  // Forwarded to the wrapper; without one each logs and does nothing.
  void UpdateSenderEncParams();
  void UpdateSenderDegradationPreference();
  void SetUserVideoSvcEnable(bool enable);
  int SendSEIMsg(const std::string& msg, int repeat_count);
  void SetVideoEncoderMirror(int mirror);
  void SetVideoEncoderRotation(int rotation);
  void SetStreamRole(int role);
  void UpdateRemoteExpectBitrate(int bitrate);
  void EnableVideoEncoder(bool enable, int layer);
  void UpdatePublisherQos(int rtt, int loss);
  void GetStats(webrtc::StatsObserver* observer);

  const std::string& connection_id() const { return connection_id_; }
  bool is_local() const { return is_local_; }
  rtc::scoped_refptr<MrlPeerConnection> peer_connection() const { return mrl_peer_connection_; }
  rtc::scoped_refptr<webrtc::MediaStreamInterface> media_stream() const { return media_stream_; }
  // Any thread.
  rtc::scoped_refptr<webrtc::DataChannelInterface> data_channel() const;
  int dts_request_id() const { return dts_id_; }
  size_t sdps_pending() const;

  // DataChannelObserver, on a platform thread.
  void OnStateChange() override;
  void OnMessage(const webrtc::DataBuffer& buffer) override;
  void OnBufferedAmountChange(uint64_t) override {}

 protected:
  explicit MrlWebRTCPeer(bool is_local);
  ~MrlWebRTCPeer() override;

 private:
  void EmitError(int code, const std::string& message);
  // Closes the wrapper, its channel and pending lookups, without signals.
  void ReleaseWrapper();
  void CreateDataChannel();
  void ApplyRemoteSdp(const std::string& sdp);
  void HandleServerRequest(const std::string& method, const Json::Value& params);
  bool IdMatches(const std::string& id);
  template <class F>
  void PostToOwner(const rtc::Location& from, F&& f);

  // Relays of the wrapper's signals.
  void OnAddedRemoteStream(const std::string& id,
                           rtc::scoped_refptr<webrtc::MediaStreamInterface> stream);
  void OnPeerConnectionChanged(const std::string& id, ConnectionState state,
                               const std::string& address);
  void OnPeerError(const std::string& id, const std::string& error);
  void OnPeerSdpCreated(const std::string& id, const std::string& sdp);
  void OnRecvSEIMsg(const std::string& id, const std::string& msg, int length);
  void OnFirstVideoFrame(const std::string& id, int64_t time_ms, const webrtc::VideoFrame& frame);
  void OnFirstAudioFrame(const std::string& id, int64_t time_ms);
  void OnSendFirstLocalVideoFrame(const std::string& id, bool value);
  void OnSendFirstLocalAudioFrame(const std::string& id);
  void OnVideoSwitch(const std::string& id, bool enabled, int type);
  void OnSimulcastSwitch(const std::string& id, int layer, int type);

  void ConnectWrapper(MrlPeerConnection* pc);
  void DisconnectWrapper(MrlPeerConnection* pc);

  rtc::Thread* const owned_thread_;
  std::unique_ptr<MrlInvokerHelper> invoker_;
  rtc::scoped_refptr<webrtc::MediaStreamInterface> media_stream_;
  rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> video_source_;
  rtc::scoped_refptr<webrtc::AudioSourceInterface> audio_source_;
  rtc::scoped_refptr<webrtc::VideoTrackInterface> video_track_;
  rtc::scoped_refptr<webrtc::AudioTrackInterface> audio_track_;
  std::unique_ptr<MrlSdpHostResolver> dns_resolver_;
  const bool is_local_;
  std::string connection_id_;
  rtc::scoped_refptr<MrlPeerConnection> mrl_peer_connection_;
  // Read by the platform's callbacks on other threads.
  mutable webrtc::Mutex channel_mu_;
  rtc::scoped_refptr<webrtc::DataChannelInterface> data_channel_;
  int32_t dts_id_ = 0;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_WEBRTC_PEER_H_
