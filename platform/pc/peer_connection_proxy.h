#ifndef PC_PEER_CONNECTION_PROXY_H_
#define PC_PEER_CONNECTION_PROXY_H_

#include <string>

#include "api/peer_connection_interface.h"
#include "rtc_base/thread.h"

namespace webrtc {

// Carries every call over to the signaling thread (blocking), so callers
// may use the connection from any thread. Operations added to the
// connection are added here in the same order.
class PeerConnectionProxy : public PeerConnectionInterface {
 public:
  PeerConnectionProxy(rtc::Thread* signaling_thread,
                      rtc::scoped_refptr<PeerConnectionInterface> pc)
      : signaling_thread_(signaling_thread), pc_(std::move(pc)) {}

  // For tests: the connection the calls go to.
  PeerConnectionInterface* internal() const { return pc_.get(); }

  void CreateOffer(CreateSessionDescriptionObserver* o, const RTCOfferAnswerOptions& opt) override {
    Call<void>([&] { pc_->CreateOffer(o, opt); });
  }
  void CreateAnswer(CreateSessionDescriptionObserver* o, const RTCOfferAnswerOptions& opt) override {
    Call<void>([&] { pc_->CreateAnswer(o, opt); });
  }
  void SetLocalDescription(SetSessionDescriptionObserver* o, SessionDescriptionInterface* d) override {
    Call<void>([&] { pc_->SetLocalDescription(o, d); });
  }
  void SetRemoteDescription(SetSessionDescriptionObserver* o, SessionDescriptionInterface* d) override {
    Call<void>([&] { pc_->SetRemoteDescription(o, d); });
  }
  const SessionDescriptionInterface* local_description() const override {
    return Call<const SessionDescriptionInterface*>([&] { return pc_->local_description(); });
  }
  const SessionDescriptionInterface* remote_description() const override {
    return Call<const SessionDescriptionInterface*>([&] { return pc_->remote_description(); });
  }
  rtc::scoped_refptr<DataChannelInterface> CreateDataChannel(
      const std::string& label, const DataChannelInit* config) override {
    return Call<rtc::scoped_refptr<DataChannelInterface>>(
        [&] { return pc_->CreateDataChannel(label, config); });
  }
  bool AddIceCandidate(const IceCandidateInterface* candidate) override {
    return Call<bool>([&] { return pc_->AddIceCandidate(candidate); });
  }
  bool AddStream(MediaStreamInterface* stream) override {
    return Call<bool>([&] { return pc_->AddStream(stream); });
  }
  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const std::vector<std::string>& stream_ids) override {
    return Call<RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>>>(
        [&] { return pc_->AddTrack(track, stream_ids); });
  }
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      rtc::scoped_refptr<MediaStreamTrackInterface> track, const RtpTransceiverInit& init) override {
    return Call<RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>>(
        [&] { return pc_->AddTransceiver(track, init); });
  }
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      cricket::MediaType media_type, const RtpTransceiverInit& init) override {
    return Call<RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>>(
        [&] { return pc_->AddTransceiver(media_type, init); });
  }
  std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSenders() const override {
    return Call<std::vector<rtc::scoped_refptr<RtpSenderInterface>>>(
        [&] { return pc_->GetSenders(); });
  }
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> GetTransceivers() const override {
    return Call<std::vector<rtc::scoped_refptr<RtpTransceiverInterface>>>(
        [&] { return pc_->GetTransceivers(); });
  }
  bool GetStats(StatsObserver* observer, MediaStreamTrackInterface* track,
                StatsOutputLevel level) override {
    return Call<bool>([&] { return pc_->GetStats(observer, track, level); });
  }
  SignalingState signaling_state() override {
    return Call<SignalingState>([&] { return pc_->signaling_state(); });
  }
  IceConnectionState ice_connection_state() override {
    return Call<IceConnectionState>([&] { return pc_->ice_connection_state(); });
  }
  IceConnectionState standardized_ice_connection_state() override {
    return Call<IceConnectionState>([&] { return pc_->standardized_ice_connection_state(); });
  }
  PeerConnectionState peer_connection_state() override {
    return Call<PeerConnectionState>([&] { return pc_->peer_connection_state(); });
  }
  IceGatheringState ice_gathering_state() override {
    return Call<IceGatheringState>([&] { return pc_->ice_gathering_state(); });
  }
  void Close() override {
    Call<void>([&] { pc_->Close(); });
  }
  void AddAudioPlayerSource(AudioMixer::Source* source) override {
    Call<void>([&] { pc_->AddAudioPlayerSource(source); });
  }
  void RemoveAudioPlayerSource(AudioMixer::Source* source) override {
    Call<void>([&] { pc_->RemoveAudioPlayerSource(source); });
  }
  bool SendSEIMsg(const char* msg, int repeat_count) override {
    return Call<bool>([&] { return pc_->SendSEIMsg(msg, repeat_count); });
  }
  void SetVideoEncoderMirror(int mirror) override {
    Call<void>([&] { pc_->SetVideoEncoderMirror(mirror); });
  }
  void SetVideoEncoderRotation(int rotation) override {
    Call<void>([&] { pc_->SetVideoEncoderRotation(rotation); });
  }
  void SetSeiObserver(SeiObserver* observer) override {
    Call<void>([&] { pc_->SetSeiObserver(observer); });
  }
  void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) override {
    Call<void>([&] { pc_->SetFirstMediaFrameObserver(observer); });
  }
  void RequestKeyframe() override {
    Call<void>([&] { pc_->RequestKeyframe(); });
  }
  void SetStatisticsObserver(StreamStatisticsObserver* observer) override {
    Call<void>([&] { pc_->SetStatisticsObserver(observer); });
  }
  void UpdateRemoteExpectBitrate(int bitrate) override {
    Call<void>([&] { pc_->UpdateRemoteExpectBitrate(bitrate); });
  }
  void UpdatePublisherQos(int rtt, int loss) override {
    Call<void>([&] { pc_->UpdatePublisherQos(rtt, loss); });
  }
  void EnableVideoEncoder(bool enable, int value) override {
    Call<void>([&] { pc_->EnableVideoEncoder(enable, value); });
  }
  void SetStreamRole(bool role) override {
    Call<void>([&] { pc_->SetStreamRole(role); });
  }
  void SetUserEnableSvc(bool enable) override {
    Call<void>([&] { pc_->SetUserEnableSvc(enable); });
  }
  void SetCustomEncodedDataDependencies(CustomEncodedDataDependencies dependencies) override {
    Call<void>([&] { pc_->SetCustomEncodedDataDependencies(dependencies); });
  }

 protected:
  ~PeerConnectionProxy() override {
    // The connection goes away on its own thread.
    Call<void>([&] { pc_ = nullptr; });
  }

 private:
  template <class R, class F>
  R Call(F&& f) const {
    // The connection lives until the call is done: a call that waits on
    // another thread lets invokes made to the signaling thread run, and one
    // of them may drop the last reference (this proxy released by a thread
    // that was itself waiting on us).
    auto kept = [this, &f]() -> R {
      rtc::scoped_refptr<PeerConnectionInterface> keep = pc_;
      return f();
    };
    if (signaling_thread_->IsCurrent()) return kept();
    return signaling_thread_->Invoke<R>(RTC_FROM_HERE, kept);
  }

  rtc::Thread* const signaling_thread_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
};

}  // namespace webrtc

#endif  // PC_PEER_CONNECTION_PROXY_H_
