#include "net/jsonrpc2/signal_client.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "base/json_helpers.h"
#include "net/protocol/kcp/kcp_url.h"
#include "net/protocol/websocket/url.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

#define SIGNAL_LOG(sev) ZLOG_REPORT(sev, ::rtc::kLogModuleSignal, ::rtc::kLogTypeKernal)

// Request members that carry credentials; logged lines show them masked.
bool IsSecretKey(const std::string& key) {
  return key == "token" || key == "custom_token" || key == "customToken";
}

// A copy of `value` with every secret member, at any depth, replaced.
Json::Value MaskSecrets(const Json::Value& value, int depth = 0) {
  if (depth > 32) return value;
  if (value.isObject()) {
    Json::Value out(Json::objectValue);
    for (const auto& key : value.getMemberNames()) {
      out[key] = IsSecretKey(key) ? Json::Value("***") : MaskSecrets(value[key], depth + 1);
    }
    return out;
  }
  if (value.isArray()) {
    Json::Value out(Json::arrayValue);
    for (const auto& item : value) out.append(MaskSecrets(item, depth + 1));
    return out;
  }
  return value;
}

constexpr int kCodeNoLink = SignalAck::kCodeNoLink;
constexpr char kSdpPlaceholder[] = "sdp log";

// Shared by every client; reset when any of them connects.
std::atomic<uint64_t> g_report_sequence{0};

// jsoncpp throws on some hostile input (nesting past its stack limit);
// a peer's bytes must never unwind through the client.
bool ParsePeerJson(const std::string& text, Json::Value* root) {
  try {
    return ParseJson(text, root);
  } catch (const std::exception&) {
    return false;
  }
}

// Member `name` of `value` when `value` is an object and has it; else null.
const Json::Value& Member(const Json::Value& value, const char* name) {
  static const Json::Value kNull;
  if (!value.isObject()) return kNull;
  const Json::Value* found = value.find(name, name + strlen(name));
  return found ? *found : kNull;
}

Json::Value NoLinkError(const char* message) {
  Json::Value error(Json::objectValue);
  error["code"] = kCodeNoLink;
  error["message"] = message;
  return error;
}

unsigned int Counter(int value) { return value < 0 ? 0u : static_cast<unsigned int>(value); }

}  // namespace

// Receives one transport's signals, on whatever thread raises them, and
// posts them to the owner thread tagged with that transport's generation.
class SignalClient::TransportListener : public sigslot::has_slots<> {
 public:
  TransportListener(SignalClient* client, uint64_t generation)
      : client_(client), generation_(generation) {}

  void Attach(SignalTransport* transport) {
    transport->SignalConnected.connect(this, &TransportListener::OnConnected);
    transport->SignalMessage.connect(this, &TransportListener::OnMessage);
    transport->SignalDisconnect.connect(this, &TransportListener::OnDisconnect);
    transport->SignalError.connect(this, &TransportListener::OnError);
    transport->SignalClosed.connect(this, &TransportListener::OnClosed);
  }

  void OnConnected(int code) {
    Post([client = client_, g = generation_, code] { client->HandleConnected(g, code); });
  }
  void OnMessage(const std::string& text, bool binary) {
    Post([client = client_, g = generation_, text, binary] {
      client->HandleTransportMessage(g, text, binary);
    });
  }
  void OnDisconnect(int code, const std::string& reason) {
    Post([client = client_, g = generation_, code, reason] {
      client->HandleDisconnect(g, code, reason);
    });
  }
  void OnError(int code) {
    Post([client = client_, g = generation_, code] { client->HandleError(g, code); });
  }
  void OnClosed(int code) {
    Post([client = client_, g = generation_, code] { client->HandleClosed(g, code); });
  }

 private:
  // Always posted, also from the owner thread: one transport's events then
  // keep their order, and no handler runs inside the transport's own call.
  template <class F>
  void Post(F&& task) {
    client_->invoker_.AsyncInvoke<void>(RTC_FROM_HERE, client_->owner_thread_,
                                        std::forward<F>(task));
  }

  SignalClient* const client_;
  const uint64_t generation_;
};

rtc::scoped_refptr<SignalClient> SignalClient::Create(const SignalClientConfig& config) {
  return rtc::scoped_refptr<SignalClient>(new rtc::RefCountedObject<SignalClient>(config));
}

SignalClient::SignalClient(const SignalClientConfig& config)
    : config_(config), owner_thread_(rtc::Thread::Current()) {
  ZLOG(LS_INFO) << "SignalClient, endpoints: " << config_.endpoints.size();
}

SignalClient::~SignalClient() {
  ZLOG(LS_INFO) << "~SignalClient";
  config_.endpoints.clear();
  CloseTransport();
  invoker_.Clear();
  ClearMessages();
}

uint64_t SignalClient::report_sequence_for_testing() { return g_report_sequence.load(); }

std::string SignalClient::BuildConnectUrl(const std::string& url,
                                          const SignalClientConfig& config) {
  std::string out = url;
  out += url.find('?') == std::string::npos ? "?" : "&";
  out += "token=" + UrlEncode(config.token);
  if (!config.ip.empty()) out += "&ip=" + UrlEncode(config.ip);
  if (!config.canary.empty()) out += "&canary=" + UrlEncode(config.canary);
  return out;
}

std::string SignalClient::RedactToken(const std::string& url) {
  std::string out = url;
  size_t query = out.find('?');
  if (query == std::string::npos) return out;
  size_t pos = query;
  while (pos != std::string::npos && pos < out.size()) {
    size_t name = pos + 1;
    size_t next = out.find('&', name);
    if (out.compare(name, 6, "token=") == 0) {
      size_t value = name + 6;
      size_t end = next == std::string::npos ? out.size() : next;
      out.replace(value, end - value, "***");
      next = out.find('&', value);
    }
    pos = next;
  }
  return out;
}

std::string SignalClient::UrlForLog(const std::string& url) {
  // Any node's query may carry its authentication, a WebSocket node's too.
  return KcpUrl::Redacted(url);
}

std::unique_ptr<SignalTransport> SignalClient::CreateTransport(int protocol_type,
                                                              const std::string& url) {
  return CreateSignalTransport(protocol_type, url, accept_invalid_certificates_);
}

void SignalClient::Connect() {
  disconnected_ = false;
  for (SignalEndpoint& endpoint : config_.endpoints) {
    if (endpoint.tried) continue;
    endpoint.tried = true;
    current_url_ = endpoint.url;
    current_protocol_type_ = endpoint.protocol_type;
    ZLOG(LS_INFO) << "signal client connect! url=" << UrlForLog(current_url_);
    OpenEndpoint(&endpoint);
    return;
  }
  ZLOG(LS_WARNING) << "signal client connect: no endpoint left";
}

void SignalClient::Disconnect() {
  ZLOG(LS_INFO) << "signal client disconnect! url=" << UrlForLog(current_url_);
  // Final: the close or failure this causes must not move on to the next
  // endpoint (a KCP one would log in with the token).
  disconnected_ = true;
  if (transport_) {
    transport_->Disconnect();
    if (listener_) transport_->SignalConnected.disconnect(listener_.get());
  }
  StopTimers();
  FailPendingRequests();
}

void SignalClient::StopTimers() {
  owner_thread_->Clear(this, kMsgReport);
  owner_thread_->Clear(this, kMsgSweep);
}

void SignalClient::CloseTransport() {
  if (!transport_) return;
  transport_->DisconnectAllSignals();
  StopTimers();
  listener_.reset();
  transport_.reset();
}

void SignalClient::OpenEndpoint(SignalEndpoint* endpoint) {
  CloseTransport();
  std::string url = BuildConnectUrl(endpoint->url, config_);
  ZLOG(LS_INFO) << "signal client open " << UrlForLog(url) << ", protocol "
                << endpoint->protocol_type;
  transport_ = CreateTransport(endpoint->protocol_type, url);
  ++transport_generation_;
  listener_ = std::make_unique<TransportListener>(this, transport_generation_);
  listener_->Attach(transport_.get());
  transport_->Connect(config_.connect_timeout_ms);
}

bool SignalClient::TrySwitchProtocol() {
  if (disconnected_) return false;
  auto next = std::find_if(config_.endpoints.begin(), config_.endpoints.end(),
                           [](const SignalEndpoint& e) { return !e.tried; });
  if (next == config_.endpoints.end()) return false;
  if (transport_) {
    transport_->Disconnect();
    if (listener_) transport_->SignalConnected.disconnect(listener_.get());
  }
  next->tried = true;
  current_url_ = next->url;
  current_protocol_type_ = next->protocol_type;
  ZLOG(LS_INFO) << "signal switch protocol, url: " << UrlForLog(current_url_);
  OpenEndpoint(&*next);
  return true;
}

int SignalClient::Emit(const std::string& method, const Json::Value& params,
                       rtc::scoped_refptr<SignalAck> ack, int timeout_ms, int retries) {
  if (!transport_) {
    ZLOG(LS_ERROR) << "transport_client_ is nullptr";
    return -1;
  }
  if (!ack) {
    ZLOG(LS_WARNING) << "ack is nullptr";
    return -1;
  }
  const int id = next_id_;
  // Wraps rather than overflows; ids that old are long answered.
  next_id_ = next_id_ == std::numeric_limits<int>::max() ? 0 : next_id_ + 1;
  Json::Value request(Json::objectValue);
  request["jsonrpc"] = "2.0";
  request["method"] = method;
  request["params"] = params;
  request["id"] = id;
  std::string text = JsonValueToString(request);

  const Json::Value& stream_value = Member(params, "streamId");
  std::string stream_id = stream_value.isString() ? stream_value.asString() : std::string();

  if (method == "controlStream" || method == "unpublishStream" || method == "unsubscribeStream") {
    for (auto& [pending_id, entry] : pending_) {
      if (pending_id < id && entry.method == "controlStream" && entry.stream_id == stream_id) {
        entry.retries_left = 0;
        entry.neutralised = true;
        entry.request_text.clear();
      }
    }
  }

  SignalPendingRequest entry;
  entry.ack = std::move(ack);
  entry.retries_left = retries;
  entry.send_time_ms = rtc::TimeMillis();
  entry.timeout_ms = timeout_ms;
  entry.method = method;
  entry.stream_id = stream_id;
  if (retries > 0) entry.request_text = text;
  pending_[id] = std::move(entry);

  if (method == "publishStream" || method == "subscribeStream") {
    Json::Value copy = request;
    Json::Value& options = copy["params"];
    if (options.isObject() && options["options"].isObject() &&
        options["options"].isMember("sdpOffer")) {
      options["options"]["sdpOffer"] = kSdpPlaceholder;
    }
    SIGNAL_LOG(LS_INFO) << "signal send message: " << JsonValueToString(copy);
  } else if (method != "ping") {
    SIGNAL_LOG(LS_INFO) << "signal send message: " << JsonValueToString(MaskSecrets(request));
  }
  transport_->Send(text, false);
  return id;
}

void SignalClient::HandleTransportMessage(uint64_t generation, const std::string& text,
                                          bool binary) {
  if (generation != transport_generation_) return;
  if (binary) {
    SIGNAL_LOG(LS_ERROR) << "signal receive data is binary, data: " << text;
    return;
  }
  HandleMessageText(text);
}

void SignalClient::HandleMessageText(const std::string& text) {
  Json::Value root;
  if (!ParsePeerJson(text, &root) || !root.isObject()) {
    SIGNAL_LOG(LS_ERROR) << "bad json format, data: " << text;
    return;
  }
  const Json::Value& version = Member(root, "jsonrpc");
  if (!version.isString() || version.asString() != "2.0") {
    SIGNAL_LOG(LS_ERROR) << "message has no key jsonrpc, data: " << text;
    return;
  }
  const Json::Value& id_value = Member(root, "id");
  const bool has_id = id_value.isInt();
  const int id = has_id ? id_value.asInt() : -1;
  const bool has_result = root.isMember("result");
  const Json::Value& method = Member(root, "method");
  const bool has_method = method.isString();
  const bool has_error = !Member(root, "error").isNull();

  if (!has_result && !has_method && !has_error) {
    SIGNAL_LOG(LS_ERROR) << "message is unvalid. " << text;
    return;
  }
  if (has_method) {
    const Json::Value& seq_value = Member(root, "seq");
    int seq = seq_value.isInt() ? seq_value.asInt() : -1;
    SIGNAL_LOG(LS_INFO) << "signal receive message, notify: " << text;
    if (observer_) {
      observer_->OnNotify(rtc::scoped_refptr<SignalClient>(this), method.asString(),
                          Member(root, "params"), seq);
    }
    return;
  }
  if (has_result) {
    if (!has_id) {
      SIGNAL_LOG(LS_ERROR) << "signal receive message id param lost, data: " << text;
      return;
    }
    HandleResult(id, root);
    return;
  }
  HandleErrorAnswer(has_id, id, root);
}

void SignalClient::HandleResult(int id, const Json::Value& root) {
  Json::Value result = root["result"];
  const Json::Value& value = Member(result, "value");
  if (!(value.isString() && value.asString() == "pong")) {
    if (result.isObject() && result.isMember("sdpAnswer")) {
      Json::Value copy = root;
      copy["result"]["sdpAnswer"] = kSdpPlaceholder;
      SIGNAL_LOG(LS_INFO) << "signal receive message, result: " << JsonValueToString(copy);
    } else {
      SIGNAL_LOG(LS_INFO) << "signal receive message, result: " << JsonValueToString(root);
    }
  }
  auto it = pending_.find(id);
  if (it == pending_.end()) {
    SIGNAL_LOG(LS_ERROR) << "signal receive message lost in map";
    return;
  }
  // Out of the map before the ack runs: it may send or clear requests.
  SignalPendingRequest entry = std::move(it->second);
  pending_.erase(it);
  if (entry.neutralised) return;
  if (result.isObject()) result["__rpc_id__"] = id;
  entry.ack->OnAck(result, SignalAck::kCodeResult);
}

void SignalClient::HandleErrorAnswer(bool has_id, int id, const Json::Value& root) {
  SIGNAL_LOG(LS_INFO) << "signal receive message, error: " << JsonValueToString(root);
  if (!has_id) {
    SIGNAL_LOG(LS_ERROR) << "signal receive message id param lost";
    return;
  }
  auto it = pending_.find(id);
  if (it == pending_.end()) {
    SIGNAL_LOG(LS_ERROR) << "signal receive message lost in map";
    return;
  }
  Json::Value error = root["error"];
  // An error that is not an object carries no code to judge it by: final.
  const bool readable = error.isObject();
  const Json::Value& code_value = Member(error, "code");
  const int code = code_value.isInt() ? code_value.asInt() : 0;
  SignalPendingRequest& pending = it->second;
  if (!readable || pending.retries_left < 1 || code == kNoRetryErrorCode || !transport_ ||
      pending.request_text.empty()) {
    SignalPendingRequest entry = std::move(pending);
    pending_.erase(it);
    if (entry.neutralised) return;
    if (error.isObject()) error["__rpc_id__"] = id;
    entry.ack->OnAck(error, SignalAck::kCodeError);
    return;
  }
  SIGNAL_LOG(LS_WARNING) << "signal retry send message, id: " << id;
  --pending.retries_left;
  transport_->Send(pending.request_text, false);
}

void SignalClient::HandleConnected(uint64_t generation, int code) {
  // A connect that completed before Disconnect detached the signal is
  // dropped with it.
  if (generation != transport_generation_ || disconnected_) return;
  SIGNAL_LOG(LS_INFO) << "signal connected completed, code: " << code
                      << ", url: " << UrlForLog(current_url_);
  if (code == 0) {
    g_report_sequence = 0;
    StopTimers();
    owner_thread_->PostDelayed(RTC_FROM_HERE, 0, this, kMsgReport);
    owner_thread_->PostDelayed(RTC_FROM_HERE, kSweepPeriodMs, this, kMsgSweep);
    config_.endpoints.clear();
    if (observer_) observer_->OnConnectedCompleted(rtc::scoped_refptr<SignalClient>(this));
    return;
  }
  if (!TrySwitchProtocol() && observer_) {
    observer_->OnConnectedError(rtc::scoped_refptr<SignalClient>(this), code, "");
  }
}

void SignalClient::HandleDisconnect(uint64_t generation, int code, const std::string& reason) {
  if (generation != transport_generation_) return;
  SIGNAL_LOG(LS_INFO) << "signal disconnected, code: " << code << ", reason: " << reason
                      << ", url: " << UrlForLog(current_url_);
  if (!TrySwitchProtocol() && observer_) {
    observer_->OnDisconnect(rtc::scoped_refptr<SignalClient>(this), code);
  }
}

void SignalClient::HandleError(uint64_t generation, int code) {
  if (generation != transport_generation_) return;
  SIGNAL_LOG(LS_INFO) << "signal error, error: " << code << ", url: " << UrlForLog(current_url_);
  if (!TrySwitchProtocol() && observer_) {
    observer_->OnConnectedError(rtc::scoped_refptr<SignalClient>(this), code, "");
  }
}

void SignalClient::HandleClosed(uint64_t generation, int code) {
  if (generation != transport_generation_) return;
  SIGNAL_LOG(LS_INFO) << "signal closed, error: " << code << ", url: " << UrlForLog(current_url_);
  if (!TrySwitchProtocol() && observer_) {
    observer_->OnDisconnect(rtc::scoped_refptr<SignalClient>(this), code);
  }
}

void SignalClient::OnMessage(rtc::Message* msg) {
  switch (msg->message_id) {
    case kMsgReport:
      Report();
      owner_thread_->PostDelayed(RTC_FROM_HERE, report_period_ms_, this, kMsgReport);
      break;
    case kMsgSweep:
      SweepTimeouts();
      owner_thread_->PostDelayed(RTC_FROM_HERE, kSweepPeriodMs, this, kMsgSweep);
      break;
    default:
      break;
  }
}

void SignalClient::SweepTimeouts() {
  const int64_t now = rtc::TimeMillis();
  std::vector<SignalPendingRequest> expired;
  for (auto it = pending_.begin(); it != pending_.end();) {
    const SignalPendingRequest& entry = it->second;
    if (entry.timeout_ms >= 1 && now - entry.send_time_ms > entry.timeout_ms) {
      expired.push_back(std::move(it->second));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (SignalPendingRequest& entry : expired) {
    if (entry.neutralised) continue;
    entry.ack->OnAck(NoLinkError("signal send timeout"), kCodeNoLink);
  }
}

void SignalClient::Report() {
  if (observer_) observer_->OnHeartbeat(rtc::scoped_refptr<SignalClient>(this));
  if (!transport_ || !observer_) return;
  std::optional<SignalLinkStats> stats = transport_->GetStats();
  if (!stats) return;
  Json::Value report(Json::objectValue);
  report["type"] = "signal";
  report["ts"] = static_cast<Json::Int64>(ServerTimeMillis());
  report["sequence"] = static_cast<Json::UInt64>(g_report_sequence.fetch_add(1));
  report["protocolType"] = stats->protocolType;
  report["lostSequence"] = stats->lostSequence;
  report["downLinkLostRate"] = Counter(stats->downLinkLostRate);
  report["upLinkLostRate"] = Counter(stats->upLinkLostRate);
  report["minRtt"] = Counter(stats->minRtt);
  report["maxRtt"] = Counter(stats->maxRtt);
  report["avgRtt"] = Counter(stats->avgRtt);
  report["sendCount"] = Counter(stats->sendCount);
  report["resendCount"] = Counter(stats->resendCount);
  report["duplicateCount"] = Counter(stats->duplicateCount);
  report["receiveCount"] = Counter(stats->receiveCount);
  report["receiveSize"] = Counter(stats->receiveSize);
  observer_->OnSignalStatistics(JsonValueToString(report));
}

void SignalClient::ClearPendingRequests() { FailPendingRequests(); }

void SignalClient::FailPendingRequests() {
  std::map<int, SignalPendingRequest> pending;
  pending.swap(pending_);
  for (auto& [id, entry] : pending) {
    if (entry.method == "ping" || entry.neutralised) continue;
    SIGNAL_LOG(LS_WARNING) << "run signal active, id[" << id << "], method[" << entry.method
                           << "]";
    // Not through invoker_: the answer must come even if the client is
    // released before the task runs.
    owner_thread_->PostTask(RTC_FROM_HERE, [ack = entry.ack] {
      ack->OnAck(NoLinkError("mpc no connected"), kCodeNoLink);
    });
  }
}

}  // namespace zelk
