#ifndef SDK_ZCORE_WEBRTC_MRL_DC_WEBRTC_PEER_H_
#define SDK_ZCORE_WEBRTC_MRL_DC_WEBRTC_PEER_H_

#include <memory>
#include <string>

#include "api/data_channel_interface.h"
#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_error.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "sdk/zcore_webrtc/mrl_connection_state.h"
#include "sdk/zcore_webrtc/mrl_dc_peer_connection.h"

namespace zelk {

class MrlSdpHostResolver;

// A data-channel-only peer: one peer connection with one data channel,
// negotiated by the owner (offer out, answer in, e.g. over HTTP). Host names
// in the answer's candidates are resolved before it is applied. Public calls
// from other threads are posted to the thread that created the peer.
class MrlDCWebRTCPeer : public rtc::RefCountInterface,
                        public sigslot::has_slots<>,
                        public webrtc::DataChannelObserver {
 public:
  // Error codes of SignalError.
  static constexpr int kErrorPeer = 515;
  static constexpr int kErrorNoStream = 517;
  static constexpr int kErrorSendFailed = 518;

  static rtc::scoped_refptr<MrlDCWebRTCPeer> Create(bool log_enabled);

  void CreateStream(const std::string& connection_id, bool enable_dtls_srtp, bool ordered);
  void DataChannelSend(const std::string& text);
  void ProcessSdpDescription(const std::string& sdp);
  // Any thread: the channel's state name, or "data_channel_ is null!".
  std::string GetDataStats();
  void ClosePC();
  void Close();

  const std::string& connection_id() const { return connection_id_; }

  sigslot::signal1<const std::string&> SignalSdpCreated;
  sigslot::signal2<ConnectionState, const std::string&> SignalStateChanged;
  sigslot::signal1<const MrlError&> SignalError;
  // On the platform's thread: (text, binary).
  sigslot::signal2<const std::string&, bool> SignalMessage;
  sigslot::signal1<webrtc::DataChannelInterface::DataState> SignalDataChannelState;

  // DataChannelObserver, on a platform thread.
  void OnStateChange() override;
  void OnMessage(const webrtc::DataBuffer& buffer) override;
  void OnBufferedAmountChange(uint64_t) override {}

 protected:
  explicit MrlDCWebRTCPeer(bool log_enabled);
  ~MrlDCWebRTCPeer() override;

 private:
  template <class F>
  bool PostIfNotCurrent(const rtc::Location& from, F&& f);
  void EmitError(const std::string& message, int code);
  void CloseDataChannel();
  void ApplyRemoteSdp(const std::string& sdp);

  void OnPeerConnectionChanged(const std::string& id, ConnectionState state,
                               const std::string& address);
  void OnPeerSdpCreated(const std::string& id, const std::string& sdp);
  void OnPeerError(const std::string& id, const std::string& error);

  const bool log_enabled_;
  std::string connection_id_;
  // Read by the platform's callbacks and GetDataStats on other threads.
  mutable webrtc::Mutex channel_mu_;
  rtc::scoped_refptr<webrtc::DataChannelInterface> data_channel_;
  rtc::scoped_refptr<MrlDataChannelPeerConnection> dc_pc_;
  rtc::Thread* const owned_thread_;
  std::unique_ptr<MrlInvokerHelper> invoker_;
  std::unique_ptr<MrlSdpHostResolver> dns_resolver_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_DC_WEBRTC_PEER_H_
