/*
 * Runs a peer connection with one data channel on behalf of an owner who carries the offer and
 * answer himself. CreateStream builds the connection and channel and starts the offer, which
 * leaves through SignalSdpCreated; the answer enters by ProcessSdpDescription, passes the host
 * resolver and reaches the connection in ApplyRemoteSdp. State is confined to the creating thread,
 * to which calls from elsewhere are posted, except for data_channel_, which channel_mu_ guards.
 * Events from the connection carry an id and are dropped unless it equals connection_id_.
 */
#include "sdk/zcore_webrtc/mrl_dc_webrtc_peer.h"

#include <cstring>
#include <utility>

#include "rtc_base/checks.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/mrl_dts_message.h"
#include "sdk/zcore_webrtc/mrl_sdp_host_resolver.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

// With logging off the streamed operands are not evaluated at all. The if/else shape lets a use
// end in << operands and keeps an else written after it from binding to the macro's if. It reads
// log_enabled_, so it works only inside members.
#define DCP_LOG(sev)                      \
  if (!rtc::IsLogEnabled(log_enabled_)) { \
  } else                                  \
    ZLOG(sev)

namespace zelk {

rtc::scoped_refptr<MrlDCWebRTCPeer> MrlDCWebRTCPeer::Create(bool log_enabled) {
  // RefCountedObject supplies the reference counting that RefCountInterface merely declares.
  return rtc::scoped_refptr<MrlDCWebRTCPeer>(new rtc::RefCountedObject<MrlDCWebRTCPeer>(log_enabled));
}

MrlDCWebRTCPeer::MrlDCWebRTCPeer(bool log_enabled)
    : log_enabled_(log_enabled), owned_thread_(rtc::Thread::Current()) {
  // Without an rtc::Thread there would be nowhere to post calls to, so construction on a plain
  // thread aborts.
  RTC_CHECK(owned_thread_) << "MrlDCWebRTCPeer needs an rtc::Thread";
  invoker_ = std::make_unique<MrlInvokerHelper>(owned_thread_, "MrlDCWebRTCPeer");
  DCP_LOG(LS_INFO) << "owned_thread name:" << owned_thread_->name();
}

MrlDCWebRTCPeer::~MrlDCWebRTCPeer() {
  DCP_LOG(LS_INFO) << "~MrlDCWebRTCPeer";
  // Unregistering waits out a platform callback in progress, so none runs
  // into the invoker once it is gone.
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
  {
    webrtc::MutexLock lock(&channel_mu_);
    channel = std::move(data_channel_);
    data_channel_ = nullptr;
  }
  // Called after the lock is released: a callback in progress may be waiting for channel_mu_ in
  // OnStateChange, and waiting for it with the mutex held would deadlock.
  if (channel) channel->UnregisterObserver();
  // The resolver's callbacks and the posted tasks capture a plain this, so both holders go before
  // the members they use.
  dns_resolver_.reset();
  invoker_.reset();
  if (dc_pc_) {
    dc_pc_->SignalPeerConnectionChanged.disconnect(this);
    dc_pc_->SignalPeerSdpCreated.disconnect(this);
    dc_pc_->SignalPeerError.disconnect(this);
  }
}

// True means the call was posted and the caller must return at once; false means it is already on
// the owner thread and carries on inline. The posted lambda calls the same method again, which
// then takes the false path. Arguments must be captured by value, since the caller's references
// may be gone by then.
template <class F>
bool MrlDCWebRTCPeer::PostIfNotCurrent(const rtc::Location& from, F&& f) {
  if (owned_thread_->IsCurrent()) return false;
  // No reference is taken: the destructor drops the invoker and every task
  // still pending with it.
  invoker_->AsyncInvoke(from, std::forward<F>(f));
  return true;
}

// Emits on the current thread before returning, so slots run inside the failing call.
void MrlDCWebRTCPeer::EmitError(const std::string& message, int code) {
  MrlError error;
  error.message = message;
  error.code = code;
  SignalError(error);
}

void MrlDCWebRTCPeer::CreateStream(const std::string& connection_id, bool enable_dtls_srtp,
                                   bool ordered) {
  if (PostIfNotCurrent(RTC_FROM_HERE, [this, connection_id, enable_dtls_srtp, ordered]() {
        CreateStream(connection_id, enable_dtls_srtp, ordered);
      })) {
    return;
  }
  DCP_LOG(LS_INFO) << "CreateStream with connection_id: " << connection_id;
  if (dc_pc_) {
    // A second negotiation replaces the first; its events carry the old id.
    ClosePC();
  }
  // Set after ClosePC: the old connection's kClosed must still match the old id to be signalled,
  // and handling it clears connection_id_, which would wipe a new id stored earlier.
  connection_id_ = connection_id;
  RTC_CHECK(owned_thread_->IsCurrent());
  dc_pc_ = MrlDataChannelPeerConnection::Create(connection_id_, log_enabled_);
  // Connected before SetPeerConnection so that states signalled from then on reach the owner.
  dc_pc_->SignalPeerConnectionChanged.connect(this, &MrlDCWebRTCPeer::OnPeerConnectionChanged);
  dc_pc_->SignalPeerSdpCreated.connect(this, &MrlDCWebRTCPeer::OnPeerSdpCreated);
  dc_pc_->SignalPeerError.connect(this, &MrlDCWebRTCPeer::OnPeerError);

  ZcoreGlobalRtcResource* resource = ZcoreGlobalRtcResource::Instance(false);
  if (!resource) {
    DCP_LOG(LS_ERROR) << "global_rtc_resource is nullptr";
    // The owner would otherwise wait for an offer that never comes.
    EmitError("global_rtc_resource is nullptr", kErrorPeer);
    return;
  }
  webrtc::PeerConnectionInterface::RTCConfiguration config =
      ZcoreGlobalRtcResource::CreateRTCConfiguration(enable_dtls_srtp);
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc =
      resource->CreatePeerConnection(config, dc_pc_.get());
  if (!pc) {
    DCP_LOG(LS_ERROR) << "pc is nullptr!";
    // Dropping the wrapper here makes a following ProcessSdpDescription report kErrorNoStream
    // instead of reaching a wrapper without a connection.
    dc_pc_->SignalPeerConnectionChanged.disconnect(this);
    dc_pc_->SignalPeerSdpCreated.disconnect(this);
    dc_pc_->SignalPeerError.disconnect(this);
    dc_pc_ = nullptr;
    EmitError("create peer connection failed", kErrorPeer);
    return;
  }
  dc_pc_->SetPeerConnection(pc);

  webrtc::DataChannelInit init;
  init.reliable = true;
  init.ordered = ordered;
  // The random part gives each stream its own label, and the suffix marks the kind of channel.
  std::string label = rtc::CreateRandomUuid() + kDtsLabelSuffix;
  // The channel must exist before CreateOffer, because an offer gets its application section only
  // when a data channel has been created.
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel = dc_pc_->CreateDataChannel(label, &init);
  if (channel) {
    {
      // Stored before the observer is registered, so the first callback finds the channel instead
      // of returning early. The scope ends the lock first, as that callback takes the same mutex.
      webrtc::MutexLock lock(&channel_mu_);
      data_channel_ = channel;
    }
    channel->RegisterObserver(this);
    DCP_LOG(LS_INFO) << "Success to create data channel named " << label;
  } else {
    DCP_LOG(LS_ERROR) << "Failed to create data channel!";
  }

  dc_pc_->CreateOffer(ZcoreGlobalRtcResource::CreateOfferOptions(true, 1));
}

void MrlDCWebRTCPeer::DataChannelSend(const std::string& text) {
  if (PostIfNotCurrent(RTC_FROM_HERE, [this, text]() { DataChannelSend(text); })) return;
  // Takes a reference under the lock and sends outside it, so the channel stays alive during Send
  // and the mutex is not held across a platform call.
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
  {
    webrtc::MutexLock lock(&channel_mu_);
    channel = data_channel_;
  }
  // A missing channel and a refused send, for instance before the channel is open, end in the same
  // kErrorSendFailed.
  if (channel && channel->Send(webrtc::DataBuffer(text))) {
    DCP_LOG(LS_INFO) << "msg send success!  msg:" << text;
    return;
  }
  EmitError("data channel send failed", kErrorSendFailed);
}

void MrlDCWebRTCPeer::ProcessSdpDescription(const std::string& sdp) {
  if (PostIfNotCurrent(RTC_FROM_HERE, [this, sdp]() { ProcessSdpDescription(sdp); })) return;
  if (!dc_pc_) {
    DCP_LOG(LS_ERROR) << "current MrlWebRTCPeer not call CreateStream";
    EmitError("current MrlWebRTCPeer not call CreateStream", kErrorNoStream);
    return;
  }
  // Made on first use and kept for further descriptions until ClosePC or the destructor drops it.
  if (!dns_resolver_) {
    dns_resolver_ = std::make_unique<MrlSdpHostResolver>(
        log_enabled_, [this](const std::string& text) { ApplyRemoteSdp(text); },
        [this](const std::string& message) { EmitError(message, kErrorPeer); });
  }
  dns_resolver_->Process(sdp);
}

void MrlDCWebRTCPeer::ApplyRemoteSdp(const std::string& sdp) {
  // The resolver may answer later than the call that started it, and ClosePC may have taken the
  // connection away in between.
  if (!dc_pc_) return;
  dc_pc_->ProcessSdpDescription(sdp);
}

// Does not post, since it has to return a value: it works from whichever thread calls and gives a
// snapshot that may be outdated at once.
std::string MrlDCWebRTCPeer::GetDataStats() {
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
  {
    webrtc::MutexLock lock(&channel_mu_);
    channel = data_channel_;
  }
  if (!channel) {
    DCP_LOG(LS_WARNING) << "data_channel_ is null!";
    return "data_channel_ is null!";
  }
  return webrtc::DataChannelInterface::DataStateString(channel->state());
}

void MrlDCWebRTCPeer::CloseDataChannel() {
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
  {
    webrtc::MutexLock lock(&channel_mu_);
    // Emptied before closing, so a send or state query from now on sees no channel. With the
    // observer removed before Close, the channel's own closing states are not signalled to the
    // owner.
    channel = std::move(data_channel_);
    data_channel_ = nullptr;
  }
  if (!channel) return;
  DCP_LOG(LS_INFO) << "Close data channel :" << channel->label();
  channel->UnregisterObserver();
  channel->Close();
}

void MrlDCWebRTCPeer::ClosePC() {
  if (PostIfNotCurrent(RTC_FROM_HERE, [this]() { ClosePC(); })) return;
  DCP_LOG(LS_INFO) << "ClosePC " << connection_id_;
  CloseDataChannel();
  if (dc_pc_) {
    // The member is cleared before Close so that a slot reacting to kClosed by calling ClosePC
    // again finds nothing left to close.
    rtc::scoped_refptr<MrlDataChannelPeerConnection> pc = std::move(dc_pc_);
    dc_pc_ = nullptr;
    // The signals are disconnected only after Close, otherwise the owner would never hear of
    // kClosed.
    pc->Close();
    pc->SignalPeerConnectionChanged.disconnect(this);
    pc->SignalPeerSdpCreated.disconnect(this);
    pc->SignalPeerError.disconnect(this);
  }
  dns_resolver_.reset();
}

void MrlDCWebRTCPeer::Close() {
  if (PostIfNotCurrent(RTC_FROM_HERE, [this]() { Close(); })) return;
  ClosePC();
  // Flushed ahead of the disconnects, so an event still queued can reach its slots.
  invoker_->Flush();
  SignalSdpCreated.disconnect_all();
  SignalStateChanged.disconnect_all();
  SignalError.disconnect_all();
  SignalMessage.disconnect_all();
}

void MrlDCWebRTCPeer::OnPeerConnectionChanged(const std::string& id, ConnectionState state,
                                              const std::string& address) {
  if (PostIfNotCurrent(RTC_FROM_HERE, [this, id, state, address]() {
        OnPeerConnectionChanged(id, state, address);
      })) {
    return;
  }
  if (id != connection_id_) return;
  // Cleared before the signal, so a slot reading connection_id() already sees it empty. Later
  // events of the closed connection, say with id "17", no longer match and are dropped.
  if (state == ConnectionState::kClosed) connection_id_.clear();
  DCP_LOG(LS_INFO) << "peer(id:" << id << "), conn state: "
                   << ConnectionStateName(static_cast<int>(state));
  SignalStateChanged(state, address);
}

void MrlDCWebRTCPeer::OnPeerSdpCreated(const std::string& id, const std::string& sdp) {
  if (PostIfNotCurrent(RTC_FROM_HERE, [this, id, sdp]() { OnPeerSdpCreated(id, sdp); })) return;
  // Keeps an offer of a replaced connection from being taken for the current one.
  if (id != connection_id_) {
    DCP_LOG(LS_WARNING) << "connection id no match: want[" << connection_id_ << "], real[" << id
                        << "]";
    return;
  }
  DCP_LOG(LS_INFO) << "sdp created for " << id;
  SignalSdpCreated(sdp);
}

void MrlDCWebRTCPeer::OnPeerError(const std::string& id, const std::string& error) {
  if (PostIfNotCurrent(RTC_FROM_HERE, [this, id, error]() { OnPeerError(id, error); })) return;
  if (id != connection_id_) {
    DCP_LOG(LS_WARNING) << "connection id no match: want[" << connection_id_ << "], real[" << id
                        << "]";
    return;
  }
  DCP_LOG(LS_INFO) << "get error for peer Id : " << id;
  EmitError(error, kErrorPeer);
}

void MrlDCWebRTCPeer::OnMessage(const webrtc::DataBuffer& buffer) {
  const char* data = reinterpret_cast<const char*>(buffer.data.data());
  size_t size = buffer.data.size();
  // The text ends at the first zero byte, for binary messages too. The 12 bytes "before\0after"
  // have it at index 6, so size becomes 6 and "before" is delivered. An empty message skips the
  // search.
  const void* zero = size ? std::memchr(data, 0, size) : nullptr;
  if (zero) size = static_cast<const char*>(zero) - data;
  SignalMessage(std::string(data, size), buffer.binary);
}

void MrlDCWebRTCPeer::OnStateChange() {
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
  {
    webrtc::MutexLock lock(&channel_mu_);
    channel = data_channel_;
  }
  if (!channel) return;
  // Reads the state as it is now, which may be further on than the change that caused this
  // callback.
  webrtc::DataChannelInterface::DataState state = channel->state();
  DCP_LOG(LS_INFO) << "DC state changet to "
                   << webrtc::DataChannelInterface::DataStateString(state);
  // kClosed is the last of the platform's states, so connecting, open, closing and closed pass.
  if (state > webrtc::DataChannelInterface::kClosed) return;
  if (!invoker_) {
    DCP_LOG(LS_WARNING) << "mirel webrtc peer invoker is nullptr!";
    return;
  }
  if (owned_thread_->IsCurrent()) {
    SignalDataChannelState(state);
    return;
  }
  // The state travels by value, so the slot gets the one read here even if the channel has moved
  // on.
  invoker_->AsyncInvoke(RTC_FROM_HERE, [this, state]() { SignalDataChannelState(state); });
}

}  // namespace zelk
