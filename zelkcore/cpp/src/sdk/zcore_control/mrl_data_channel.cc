#include "sdk/zcore_control/mrl_data_channel.h"

#include <utility>

#include "base/json_helpers.h"
#include "net/http/mrl_async_http_request.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

constexpr uint32_t kReconnectTaskId = 1;
// Request parameters whose values are secrets: never in a log line.
constexpr const char* kSecretParams[] = {"token"};

rtc::Location Here(const char* name) { return rtc::Location(name, __FILE__, __LINE__); }

std::string BodyForLog(const Json::Value& body) {
  Json::Value shown = body;
  for (const char* key : kSecretParams) {
    if (shown.isMember(key)) shown[key] = "***";
  }
  return shown.toStyledString();
}

}  // namespace

MrlDataChannel::MrlDataChannel()
    : owner_(rtc::Thread::Current()), invoker_(std::make_unique<rtc::AsyncInvoker>()) {
  ZLOG(LS_INFO) << "MrlDataChannel";
}

MrlDataChannel::~MrlDataChannel() {
  ZLOG(LS_INFO) << "~MrlDataChannel";
  closed_ = true;
  invoker_.reset();  // no hop or reconnect runs after this
  ReleasePeer();
  cache_.clear();
}

void MrlDataChannel::SetRequestParams(const Json::Value& params) {
  params_ = params.isObject() ? params : Json::Value(Json::objectValue);
}

void MrlDataChannel::Connect(const std::string& url) {
  url_ = url;
  closed_ = false;
  invoker_->Clear(kReconnectTaskId);
  ReleasePeer();
  ConnectAttempt();
}

void MrlDataChannel::Disconnect() {
  url_.clear();
  closed_ = true;
  reconnect_pending_ = false;
  invoker_->Clear(kReconnectTaskId);
  ReleasePeer();
}

void MrlDataChannel::ReleasePeer() {
  ++attempt_;  // answers still on their way belong to no attempt now
  if (http_) {
    http_->Stop();
    http_.reset();
  }
  if (!peer_) return;
  peer_->SignalSdpCreated.disconnect(this);
  peer_->SignalStateChanged.disconnect(this);
  peer_->SignalError.disconnect(this);
  peer_->SignalMessage.disconnect(this);
  peer_->SignalDataChannelState.disconnect(this);
  peer_->Close();
  peer_ = nullptr;
}

void MrlDataChannel::ConnectAttempt() {
  if (peer_) {
    ZLOG(LS_WARNING) << "peer_ is not nullptr";
    return;
  }
  peer_ = MrlDCWebRTCPeer::Create(true);
  peer_->SignalDataChannelState.connect(this, &MrlDataChannel::OnDataChannelState);
  peer_->SignalStateChanged.connect(this, &MrlDataChannel::OnStateChanged);
  peer_->SignalSdpCreated.connect(this, &MrlDataChannel::OnSdpCreated);
  peer_->SignalError.connect(this, &MrlDataChannel::OnPeerError);
  peer_->SignalMessage.connect(this, &MrlDataChannel::OnPeerMessage);
  reconnect_pending_ = false;
  ++attempt_;
  ++attempts_;
  request_url_ = url_ + "/" + std::to_string(rtc::TimeUTCMicros());
  label_ = std::to_string(rtc::TimeMillis());
  peer_->CreateStream(label_, true, true);
}

void MrlDataChannel::OnSdpCreated(const std::string& sdp) {
  Json::Value body(Json::objectValue);
  body["sdp"] = sdp;
  body["type"] = "offer";
  for (const auto& name : params_.getMemberNames()) body[name] = params_[name];
  ZLOG(LS_INFO) << " request params: " << BodyForLog(body);
  // The exchange runs on a worker of its own and answers here, so neither
  // this thread nor the shared HTTP thread waits on the report server.
  if (http_) http_->Stop();
  http_ = std::make_unique<MrlAsyncHttpRequest>();
  const uint64_t attempt = attempt_;
  if (http_->Post(request_url_, JsonValueToString(body), MrlHttpHeaders(), kOfferTimeoutMs,
                  [this, attempt](const std::string& answer, const MrlError& error) {
                    OnAnswer(attempt, answer, error);
                  }) != 0) {
    ProcessDCError(kErrorHttp, "http request not started");
  }
}

void MrlDataChannel::OnAnswer(uint64_t attempt, const std::string& body, const MrlError& error) {
  if (attempt != attempt_ || closed_ || !peer_) {
    ZLOG(LS_INFO) << "answer of an earlier attempt dropped";
    return;
  }
  if (error.code != 200) {
    ProcessDCError(kErrorHttp, error.message);
    return;
  }
  Json::Value answer;
  if (!ParseJson(body, &answer)) {
    ProcessDCError(kErrorHttp, "parse respond error");
    return;
  }
  std::string sdp;
  if (!answer.isObject() || !GetStringFromJsonObject(answer, "sdp", &sdp) || sdp.empty()) {
    ProcessDCError(kErrorHttp, "get sdp failed");
    return;
  }
  peer_->ProcessSdpDescription(sdp);
}

bool MrlDataChannel::IsOpen() {
  // A peer without its channel yet answers "data_channel_ is null!": that
  // is not open, so texts wait rather than fail in the peer.
  return !closed_ && peer_ && peer_->GetDataStats() == "open";
}

bool MrlDataChannel::SendData(const std::string& text) {
  if (!invoker_) return false;
  invoker_->AsyncInvoke<void>(Here("SendData"), owner_, [this, text] { SendOnOwner(text); });
  return true;
}

bool MrlDataChannel::SendJsonData(const Json::Value& value) {
  return SendData(JsonValueToString(value));
}

void MrlDataChannel::SendOnOwner(const std::string& text) {
  if (IsOpen()) {
    PushCacheMsg();
    peer_->DataChannelSend(text);
    return;
  }
  RTC_LOG(LS_WARNING) << "Data Channel has not ready now, push the message to queue: " << text;
  CacheText(text);
}

void MrlDataChannel::CacheText(const std::string& text) {
  cache_.push_back(text);
  cache_bytes_ += text.size();
  size_t dropped_now = 0;
  while (cache_.size() > kMaxCachedMessages ||
         (cache_bytes_ > kMaxCachedBytes && cache_.size() > 1)) {
    cache_bytes_ -= cache_.front().size();
    cache_.pop_front();
    ++dropped_now;
  }
  if (dropped_now == 0) return;
  dropped_ += dropped_now;
  if (!overflow_warned_) {
    // One warning per overflow: the next comes after the cache has drained.
    overflow_warned_ = true;
    RTC_LOG(LS_WARNING) << "Data Channel cache full (" << kMaxCachedMessages << " texts, "
                        << kMaxCachedBytes << " bytes): oldest dropped, " << dropped_
                        << " so far";
  }
}

void MrlDataChannel::PushCacheMsg() {
  if (overflow_warned_) {
    RTC_LOG(LS_WARNING) << "Data Channel cache overflowed: " << dropped_ << " texts dropped";
    overflow_warned_ = false;
  }
  while (!cache_.empty() && peer_) {
    std::string text = std::move(cache_.front());
    cache_.pop_front();
    cache_bytes_ -= text.size();
    RTC_LOG(LS_INFO) << "Data Channel send cache msg: " << text;
    peer_->DataChannelSend(text);
  }
}

void MrlDataChannel::OnDataChannelState(webrtc::DataChannelInterface::DataState state) {
  if (rtc::Thread::Current() != owner_) {
    invoker_->AsyncInvoke<void>(Here("OnDataChannelState"), owner_,
                                [this, state] { OnDataChannelState(state); });
    return;
  }
  switch (state) {
    case webrtc::DataChannelInterface::kOpen:
      ZLOG_REPORT(LS_INFO, rtc::kLogModuleData, rtc::kLogTypeKernal)
          << "datachannel, OnConnectCompleted, url: " << url_
          << ", cache_msg_size: " << cache_.size();
      PushCacheMsg();
      break;
    case webrtc::DataChannelInterface::kClosed:
      if (!closed_) ProcessDCError(kErrorChannelClosed, "data channel close");
      break;
    default:
      break;
  }
}

void MrlDataChannel::OnStateChanged(ConnectionState state, const std::string&) {
  ZLOG(LS_INFO) << "Data channel(id: " << label_ << "), conn state changed to "
                << ConnectionStateName(static_cast<int>(state));
  if (state == ConnectionState::kFailed) ProcessDCError(kErrorIceFailed, "ice failed");
}

void MrlDataChannel::OnPeerError(const MrlError& error) {
  ProcessDCError(error.code, error.message);
}

void MrlDataChannel::ProcessDCError(int code, const std::string& message) {
  if (rtc::Thread::Current() != owner_) {
    invoker_->AsyncInvoke<void>(Here("ProcessDCError"), owner_,
                                [this, code, message] { ProcessDCError(code, message); });
    return;
  }
  if (closed_ || reconnect_pending_) return;
  reconnect_pending_ = true;
  ZLOG(LS_ERROR) << "dc reconnect, code: " << code << ", msg:  " << message;
  invoker_->AsyncInvokeDelayed<void>(
      Here("ProcessDCError"), owner_,
      [this] {
        if (url_.empty()) return;
        ReleasePeer();
        ConnectAttempt();
      },
      kReconnectDelayMs, kReconnectTaskId);
}

}  // namespace zelk
