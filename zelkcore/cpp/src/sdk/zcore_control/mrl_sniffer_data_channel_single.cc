/*
 * Runs one probe connection from offer to teardown. Connect creates the peer, whose offer comes
 * back through OnSdpCreated and is posted to the address; OnAnswer filters the reply and
 * ProcessHttpResult hands its SDP to the peer. From then on the peer's state and message events
 * drive the observer and flush the cached texts. Failures on these paths meet in ProcessDCError,
 * where closing_ and failed_ decide whether the observer hears of them. Close, or the destructor,
 * must run before a new peer can exist, and Close also moves attempt_ on so that late answers are
 * recognised.
 */
#include "sdk/zcore_control/mrl_sniffer_data_channel_single.h"

#include <utility>

#include "base/json_helpers.h"
#include "net/http/mrl_async_http_request.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

rtc::Location Here(const char* name) { return rtc::Location(name, __FILE__, __LINE__); }

}  // namespace

MrlSnifferSingleDataChannel::MrlSnifferSingleDataChannel()
    : thread_(rtc::Thread::Current()), invoker_(std::make_unique<rtc::AsyncInvoker>()) {}

MrlSnifferSingleDataChannel::~MrlSnifferSingleDataChannel() {
  // Set before the teardown, so an error raised while the request stops or the peer closes is not
  // reported to the observer.
  closing_ = true;
  if (http_request_) http_request_->Stop();
  http_request_.reset();
  ReleasePeer();
  invoker_.reset();  // no hop runs after this
}

void MrlSnifferSingleDataChannel::SetRequestParams(const Json::Value& params) {
  // OnSdpCreated adds members by name, which JsonCpp allows only on an object or null, so anything
  // else is replaced by an empty object.
  params_ = params.isObject() ? params : Json::Value(Json::objectValue);
}

void MrlSnifferSingleDataChannel::Connect(const std::string& address) {
  // A failed connection keeps its peer, so after an error Close has to come before the next
  // Connect.
  if (peer_) return;
  address_ = address;
  closing_ = false;
  failed_ = false;
  ++attempt_;
  peer_ = MrlDCWebRTCPeer::Create(false);
  // Connected before CreateStream, so an offer or error raised from inside that call already finds
  // its slot.
  peer_->SignalMessage.connect(this, &MrlSnifferSingleDataChannel::OnDataChannelReceive);
  peer_->SignalDataChannelState.connect(this, &MrlSnifferSingleDataChannel::OnDataChannelState);
  peer_->SignalStateChanged.connect(this, &MrlSnifferSingleDataChannel::OnConnectionStateChanged);
  peer_->SignalSdpCreated.connect(this, &MrlSnifferSingleDataChannel::OnSdpCreated);
  peer_->SignalError.connect(this, &MrlSnifferSingleDataChannel::OnWebRTCPeerFailed);
  label_ = std::to_string(rtc::TimeMillis());
  peer_->CreateStream(label_, true, false);
}

void MrlSnifferSingleDataChannel::ReleasePeer() {
  if (peer_) {
    // Disconnected first: closing the peer runs its pending events.
    peer_->SignalMessage.disconnect(this);
    peer_->SignalDataChannelState.disconnect(this);
    peer_->SignalStateChanged.disconnect(this);
    peer_->SignalSdpCreated.disconnect(this);
    peer_->SignalError.disconnect(this);
    peer_->Close();
    peer_ = nullptr;
  }
  // Events of the closed connection still on their way are dropped.
  if (invoker_) invoker_->Clear();
}

void MrlSnifferSingleDataChannel::OnSdpCreated(const std::string& offer) {
  if (closing_ || !peer_) return;
  // A copy, so the session of one offer does not stay in params_ for the next. "style" and the two
  // session members overwrite parameters of the same name.
  Json::Value body = params_;
  body["style"] = 1;
  body["session"]["sdp"] = offer;
  body["session"]["type"] = "offer";
  // The exchange runs on a worker of its own and answers on this thread, so
  // neither this thread nor the shared HTTP thread waits on the server.
  if (http_request_) http_request_->Stop();
  http_request_ = std::make_unique<MrlAsyncHttpRequest>();
  // Captured by value and compared in OnAnswer. The first Connect makes it 1, Close 2 and the next
  // Connect 3, so an answer carrying 1 is then dropped.
  const uint64_t attempt = attempt_;
  if (http_request_->Post(address_, JsonValueToString(body), MrlHttpHeaders(), kOfferTimeoutMs,
                          [this, attempt](const std::string& answer, const MrlError& error) {
                            OnAnswer(attempt, answer, error);
                          }) != 0) {
    ProcessDCError(kErrorHttp, "http request not started");
  }
}

void MrlSnifferSingleDataChannel::OnAnswer(uint64_t attempt, const std::string& body,
                                           const MrlError& error) {
  // Must come before http_request_ is used: Close resets that pointer, and a late answer would
  // dereference null.
  if (attempt != attempt_ || closing_ || !peer_) {
    RTC_LOG(LS_INFO) << "sniffer answer of an earlier connection dropped";
    return;
  }
  // Stopped, not destroyed: this runs inside the request's own callback.
  http_request_->Stop();
  if (error.code != 200) {
    ProcessDCError(kErrorHttp, error.message);
    return;
  }
  ProcessHttpResult(body);
}

void MrlSnifferSingleDataChannel::ProcessHttpResult(const std::string& body) {
  Json::Value answer;
  int code = -1;
  // The code starts at -1, so an answer without "code" is refused just as {"code":1} is; 0 alone
  // goes on.
  if (!ParseJson(body, &answer) || !answer.isObject() ||
      !GetIntFromJsonObject(answer, "code", &code) || code != 0) {
    ProcessDCError(kErrorHttp, "parse respond error");
    return;
  }
  // A missing "data" reads as a null value here, which the isObject test below turns into "get sdp
  // failed".
  const Json::Value& data = answer["data"];
  std::string sdp;
  if (!data.isObject() || !GetStringFromJsonObject(data, "sdp", &sdp) || sdp.empty()) {
    ProcessDCError(kErrorHttp, "get sdp failed");
    return;
  }
  if (!peer_) return;
  peer_->ProcessSdpDescription(sdp);
}

void MrlSnifferSingleDataChannel::OnDataChannelReceive(const std::string& text, bool binary) {
  // Stamped where it arrives, before the hop: the reply reports the server's
  // time in transit.
  const int64_t receive_ms = ServerTimeMillis();
  // Holds its own copy of the text, because after a hop the caller's string may be gone. closing_
  // is read when it runs, not when the text arrived.
  auto deliver = [this, text, binary, receive_ms] {
    if (closing_ || !dc_observer_) return;
    dc_observer_->OnDataChannelMessageReserved(text, binary, receive_ms);
  };
  if (thread_->IsCurrent()) {
    deliver();
    return;
  }
  invoker_->AsyncInvoke<void>(Here("OnDataChannelReceive"), thread_, std::move(deliver));
}

void MrlSnifferSingleDataChannel::OnDataChannelState(
    webrtc::DataChannelInterface::DataState state) {
  if (!thread_->IsCurrent()) {
    invoker_->AsyncInvoke<void>(Here("OnDataChannelState"), thread_,
                                [this, state] { OnDataChannelState(state); });
    return;
  }
  if (!dc_observer_) return;
  switch (state) {
    case webrtc::DataChannelInterface::kOpen:
      // The observer hears of the opening before the cache is flushed. A text it sends from this
      // callback still keeps its place, since SendData flushes the cache first.
      dc_observer_->OnDataChannelOpen(address_);
      PushCacheMsg();
      break;
    case webrtc::DataChannelInterface::kClosed:
      if (closing_) {
        dc_observer_->OnDataChannelClosed();
      } else {
        ProcessDCError(kErrorChannelClosed, "data channel close");
      }
      break;
    default:
      break;
  }
}

void MrlSnifferSingleDataChannel::OnConnectionStateChanged(ConnectionState state,
                                                           const std::string&) {
  // No hop is needed here: ProcessDCError moves itself to the owner thread before it reads any
  // state.
  if (state == ConnectionState::kFailed) ProcessDCError(kErrorIceFailed, "ice failed");
}

void MrlSnifferSingleDataChannel::OnWebRTCPeerFailed(const MrlError& error) {
  ProcessDCError(error.code, error.message);
}

void MrlSnifferSingleDataChannel::ProcessDCError(int code, const std::string& message) {
  if (!thread_->IsCurrent()) {
    invoker_->AsyncInvoke<void>(Here("ProcessDCError"), thread_,
                                [this, code, message] { ProcessDCError(code, message); });
    return;
  }
  // Only the first error of a connection passes. If ICE fails and the channel then closes, the
  // observer gets 516 and not 514. Connect clears both flags.
  if (closing_ || failed_) return;
  failed_ = true;
  RTC_LOG(LS_WARNING) << "sniffer data channel " << label_ << " failed, code: " << code
                      << ", msg: " << message;
  if (dc_observer_) dc_observer_->OnDataChannelError(code, message);
}

bool MrlSnifferSingleDataChannel::IsReady() {
  // A peer without its channel yet answers "data_channel_ is null!": that is
  // not open, so texts wait rather than fail in the peer.
  return !closing_ && peer_ && peer_->GetDataStats() == "open";
}

bool MrlSnifferSingleDataChannel::SendData(const std::string& text) {
  if (IsReady()) {
    // Keeps the order of sending: with "a" and "b" cached, sending "c" puts out a, b, c.
    PushCacheMsg();
    peer_->DataChannelSend(text);
    return true;
  }
  // This also takes texts sent before any Connect; Connect leaves the cache alone, so they go out
  // on the connection it opens.
  cache_.push_back(text);
  return false;
}

void MrlSnifferSingleDataChannel::PushCacheMsg() {
  while (!cache_.empty() && peer_) {
    // Taken off the queue before it is sent, so a nested call to this method could not send it
    // twice.
    std::string text = std::move(cache_.front());
    cache_.pop_front();
    peer_->DataChannelSend(text);
  }
}

void MrlSnifferSingleDataChannel::Close() {
  address_.clear();
  closing_ = true;
  // Makes the number held by a request still under way stale, even if Connect runs again before
  // its answer arrives.
  ++attempt_;
  if (http_request_) {
    http_request_->Stop();
    http_request_.reset();
  }
  ReleasePeer();
  cache_.clear();  // texts never sent are lost with the connection
}

}  // namespace zelk
