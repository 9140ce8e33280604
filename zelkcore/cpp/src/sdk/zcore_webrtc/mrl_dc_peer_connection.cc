#include "sdk/zcore_webrtc/mrl_dc_peer_connection.h"

#include <utility>

#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/mrl_sdp_utils.h"

// The optional lines, written only when the owner turned them on.
#define DC_LOG(sev)                       \
  if (!rtc::IsLogEnabled(log_enabled_)) { \
  } else                                  \
    ZLOG(sev)

namespace zelk {

namespace {

using IceState = webrtc::PeerConnectionInterface::IceConnectionState;
using PcState = webrtc::PeerConnectionInterface::PeerConnectionState;

// Hands a set-description result back to the wrapper, which moves it to
// its own thread.
class DcSetSdpObserver : public webrtc::SetSessionDescriptionObserver {
 public:
  DcSetSdpObserver(rtc::scoped_refptr<MrlDataChannelPeerConnection> owner, bool local)
      : owner_(std::move(owner)), local_(local) {}
  void OnSuccess() override { owner_->OnSetSuccess(local_); }
  void OnFailure(webrtc::RTCError error) override { owner_->OnSetFailure(error.message()); }

 private:
  rtc::scoped_refptr<MrlDataChannelPeerConnection> owner_;
  const bool local_;
};

}  // namespace

rtc::scoped_refptr<MrlDataChannelPeerConnection> MrlDataChannelPeerConnection::Create(
    const std::string& connection_id, bool log_enabled) {
  return rtc::scoped_refptr<MrlDataChannelPeerConnection>(
      new rtc::RefCountedObject<MrlDataChannelPeerConnection>(connection_id, log_enabled));
}

MrlDataChannelPeerConnection::MrlDataChannelPeerConnection(const std::string& connection_id,
                                                           bool log_enabled)
    : log_enabled_(log_enabled),
      connection_id_(connection_id),
      owned_thread_(rtc::Thread::Current()),
      invoker_(std::make_unique<rtc::AsyncInvoker>()) {
  RTC_CHECK(owned_thread_) << "MrlDataChannelPeerConnection needs an rtc::Thread";
  DC_LOG(LS_INFO) << "owned_thread name:" << owned_thread_->name();
}

MrlDataChannelPeerConnection::~MrlDataChannelPeerConnection() = default;

template <class F>
void MrlDataChannelPeerConnection::Post(const rtc::Location& from, F&& f) {
  // The task keeps the wrapper alive until it has run or been dropped.
  rtc::scoped_refptr<MrlDataChannelPeerConnection> self(this);
  invoker_->AsyncInvoke<void>(from, owned_thread_,
                              [self, f = std::forward<F>(f)]() mutable { f(); });
}

void MrlDataChannelPeerConnection::SetState(ConnectionState state) {
  state_ = state;
  SignalPeerConnectionChanged(connection_id_, state_, selected_address_);
}

void MrlDataChannelPeerConnection::SetPeerConnection(
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc) {
  RTC_DCHECK(owned_thread_->IsCurrent());
  pc_ = std::move(pc);
  SetState(ConnectionState::kInited);
}

rtc::scoped_refptr<webrtc::DataChannelInterface> MrlDataChannelPeerConnection::CreateDataChannel(
    const std::string& label, const webrtc::DataChannelInit* init) {
  if (!pc_) {
    DC_LOG(LS_ERROR) << "pc is nullptr";
    return nullptr;
  }
  // Our own reference for the call: see ProcessLocalSdp_w.
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc = pc_;
  return pc->CreateDataChannel(label, init);
}

void MrlDataChannelPeerConnection::CreateOffer(
    const webrtc::PeerConnectionInterface::RTCOfferAnswerOptions& options) {
  DC_LOG(LS_INFO) << "connection id: " << connection_id_;
  if (!pc_) {
    DC_LOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  is_initiator_ = true;
  SetState(ConnectionState::kConnecting);
  // A slot may have closed us.
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc = pc_;
  if (!pc) return;
  pc->CreateOffer(this, options);
}

void MrlDataChannelPeerConnection::ProcessSdpDescription(const std::string& sdp) {
  if (!pc_) {
    DC_LOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  webrtc::SdpType type = is_initiator_ ? webrtc::SdpType::kAnswer : webrtc::SdpType::kOffer;
  if (!is_initiator_) SetState(ConnectionState::kConnecting);
  webrtc::SdpParseError error;
  std::unique_ptr<webrtc::SessionDescriptionInterface> desc =
      webrtc::CreateSessionDescription(type, sdp, &error);
  if (!desc) {
    DC_LOG(LS_ERROR) << "ProcessSdpDescription error, sdp_desc is invalid!";
    SignalPeerError(connection_id_, error.description);
    return;
  }
  DC_LOG(LS_INFO) << "is_initiator_[" << is_initiator_ << "], set remote sdp: " << SdpForLog(sdp);
  rtc::scoped_refptr<DcSetSdpObserver> observer(
      new rtc::RefCountedObject<DcSetSdpObserver>(
          rtc::scoped_refptr<MrlDataChannelPeerConnection>(this), false));
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc = pc_;
  if (!pc) return;  // closed by a slot above
  pc->SetRemoteDescription(observer.get(), desc.release());
}

void MrlDataChannelPeerConnection::Close() {
  DC_LOG(LS_INFO) << " for connection id : " << connection_id_;
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc = std::move(pc_);
  pc_ = nullptr;
  if (pc) pc->Close();
  SetState(ConnectionState::kClosed);
  // Pending tasks run now and find no peer connection.
  invoker_->Flush(owned_thread_);
  SignalPeerConnectionChanged.disconnect_all();
  SignalPeerSdpCreated.disconnect_all();
  SignalPeerError.disconnect_all();
}

void MrlDataChannelPeerConnection::OnSuccess(webrtc::SessionDescriptionInterface* desc) {
  std::unique_ptr<webrtc::SessionDescriptionInterface> owned(desc);
  std::string sdp;
  if (owned) owned->ToString(&sdp);
  Post(RTC_FROM_HERE, [this, sdp]() { ProcessLocalSdp_w(sdp); });
}

void MrlDataChannelPeerConnection::OnFailure(webrtc::RTCError error) {
  std::string message = error.message();
  Post(RTC_FROM_HERE, [this, message]() {
    if (!pc_) {
      DC_LOG(LS_WARNING) << "pc is nullptr";
      return;
    }
    ConnectFailed_w(message);
  });
}

void MrlDataChannelPeerConnection::ProcessLocalSdp_w(const std::string& sdp) {
  if (!pc_) {
    DC_LOG(LS_WARNING) << "pc is nullptr";
    return;
  }
  local_sdp_ = sdp;
  webrtc::SdpType type = is_initiator_ ? webrtc::SdpType::kOffer : webrtc::SdpType::kAnswer;
  webrtc::SdpParseError error;
  std::unique_ptr<webrtc::SessionDescriptionInterface> desc =
      webrtc::CreateSessionDescription(type, local_sdp_, &error);
  if (!desc) {
    SignalPeerError(connection_id_, error.description);
    return;
  }
  DC_LOG(LS_INFO) << "set local sdp for " << connection_id_ << ", sdp: " << SdpForLog(local_sdp_);
  SignalPeerSdpCreated(connection_id_, local_sdp_);
  // A slot may have closed us.
  if (!pc_) return;
  rtc::scoped_refptr<DcSetSdpObserver> observer(
      new rtc::RefCountedObject<DcSetSdpObserver>(
          rtc::scoped_refptr<MrlDataChannelPeerConnection>(this), true));
  // The call blocks on the signaling thread, and invokes made to this thread
  // run meanwhile; one may close us and drop pc_, so the call holds its own
  // reference.
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc = pc_;
  pc->SetLocalDescription(observer.get(), desc.release());
}

void MrlDataChannelPeerConnection::OnSetSuccess(bool local) {
  Post(RTC_FROM_HERE, [this, local]() {
    if (!pc_) {
      DC_LOG(LS_WARNING) << "pc is nullptr";
      return;
    }
    DC_LOG(LS_INFO) << (local ? " Local SDP set succesfully" : " Remote SDP set succesfully");
  });
}

void MrlDataChannelPeerConnection::OnSetFailure(const std::string& error) {
  Post(RTC_FROM_HERE, [this, error]() {
    if (!pc_) {
      DC_LOG(LS_WARNING) << "pc is nullptr";
      return;
    }
    ConnectFailed_w(error);
  });
}

void MrlDataChannelPeerConnection::ConnectFailed_w(const std::string& error) {
  DC_LOG(LS_ERROR) << "mrl_dc_peer connect failed, error: " << error
                   << ", id: " << connection_id_;
  state_ = ConnectionState::kClosed;
  SignalPeerError(connection_id_, error);
}

void MrlDataChannelPeerConnection::OnIceConnectionChange(IceState state) {
  Post(RTC_FROM_HERE, [this, state]() { OnIceConnectionChange_w(state); });
}

void MrlDataChannelPeerConnection::OnIceConnectionChange_w(IceState state) {
  // After Close a late state must not move the wrapper off Closed.
  if (!pc_) return;
  switch (state) {
    case IceState::kIceConnectionDisconnected:
      SetState(ConnectionState::kDisconnected);
      break;
    case IceState::kIceConnectionFailed:
      if (state_ != ConnectionState::kFailed) {
        DC_LOG(LS_ERROR) << "### " << connection_id_ << " IceConnection failed";
        SetState(ConnectionState::kFailed);
      }
      break;
    case IceState::kIceConnectionConnected:
      SetState(ConnectionState::kConnected);
      break;
    default:
      break;
  }
}

void MrlDataChannelPeerConnection::OnConnectionChange(PcState state) {
  Post(RTC_FROM_HERE, [this, state]() { OnConnectionChange_w(state); });
}

void MrlDataChannelPeerConnection::OnConnectionChange_w(PcState state) {
  if (!pc_) return;
  if (state == PcState::kFailed && state_ != ConnectionState::kFailed) {
    DC_LOG(LS_ERROR) << "### " << connection_id_ << " PeerConnection Failed";
    SetState(ConnectionState::kFailed);
  }
}

void MrlDataChannelPeerConnection::OnIceSelectedCandidatePairChanged(
    const cricket::CandidatePairChangeEvent& event) {
  std::string address = event.selected_candidate_pair.remote_candidate().address().HostAsURIString();
  Post(RTC_FROM_HERE, [this, address]() {
    if (!pc_) {
      DC_LOG(LS_WARNING) << "pc is nullptr";
      return;
    }
    selected_address_ = address;
  });
}

}  // namespace zelk
