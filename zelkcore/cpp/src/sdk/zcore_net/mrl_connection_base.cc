#include "sdk/zcore_net/mrl_connection_base.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "base/json_helpers.h"
#include "net/jsonrpc2/signal_transport.h"
#include "net/protocol/kcp/kcp_url.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

constexpr char kMethodJoinRoom[] = "joinRoom";
constexpr char kMethodSyncRoom[] = "syncRoom";
constexpr char kMethodPing[] = "ping";

// Hands one answer to the room's callback.
class MrlSignalAck : public SignalAck {
 public:
  explicit MrlSignalAck(std::function<void(const Json::Value&, int)> on_ack)
      : on_ack_(std::move(on_ack)) {}
  void OnAck(const Json::Value& value, int code) override { on_ack_(value, code); }

 private:
  std::function<void(const Json::Value&, int)> on_ack_;
};

Json::Value NoLinkAnswer() {
  Json::Value v(Json::objectValue);
  v["code"] = MrlConnectionBase::kNoLinkCode;
  v["message"] = "mpc no connected";
  return v;
}

// The request as logged: secrets of the join info are masked.
std::string LoggableParams(const Json::Value& params) {
  if (!params.isMember("info") || !params["info"].isObject() ||
      !params["info"].isMember("custom_token")) {
    return JsonValueToString(params);
  }
  Json::Value copy = params;
  copy["info"]["custom_token"] = "***";
  return JsonValueToString(copy);
}

std::string ClientIdentity(const SignalClient* client) {
  std::ostringstream os;
  os << static_cast<const void*>(client) << ", " << SignalClient::UrlForLog(client->current_url());
  return os.str();
}

}  // namespace

MrlConnectionBase::MrlConnectionBase() : thread_(rtc::Thread::CreateWithSocketServer()) {
  ZLOG(LS_INFO) << "MrlConnectionBase";
  thread_->SetName("ConnectClient", nullptr);
  thread_->Start();
  invoker_ = std::make_unique<MrlInvokerHelper>(thread_.get(), "MrlConnectionBase");
}

MrlConnectionBase::~MrlConnectionBase() {
  Shutdown();
  ZLOG(LS_INFO) << "~MrlConnectionBase";
}

void MrlConnectionBase::Shutdown() {
  if (!invoker_) return;
  // The clients belong to the connection's thread: they are torn down there.
  auto teardown = [this] {
    extra_nodes_.clear();
    invoker_->Clear();
    started_ = false;
    connected_ = false;
    for (const ClientEntry& entry : clients_) {
      entry.client->ClearObserver();
      entry.client->Disconnect();
    }
    clients_.clear();
    active_client_ = nullptr;
  };
  if (thread_->IsCurrent()) {
    teardown();
  } else {
    invoker_->Invoke<void>(RTC_FROM_HERE, teardown);
  }
  invoker_.reset();
  if (!thread_->IsCurrent()) thread_->Stop();
}

void MrlConnectionBase::RunOnThread(const rtc::Location& from, std::function<void()> task) {
  if (!invoker_) return;
  if (invoker_->IsCurrent()) {
    task();
  } else {
    invoker_->Invoke<void>(from, task);
  }
}

void MrlConnectionBase::RegisterConnectionObserver(MrlConnectionObserver* observer) {
  RunOnThread(RTC_FROM_HERE, [this, observer] { connection_observer_ = observer; });
}

void MrlConnectionBase::UnRegisterConnectionObserver() {
  RunOnThread(RTC_FROM_HERE, [this] { connection_observer_ = nullptr; });
}

void MrlConnectionBase::ConnectProxy(const std::string& node_list, const std::string& token,
                                     const std::string& client_ip, const std::string& canary,
                                     bool prefer_kcp, int connect_timeout_ms,
                                     bool connect_by_speed) {
  RunOnThread(RTC_FROM_HERE, [&] {
    ConnectProxy_N(node_list, token, client_ip, canary, prefer_kcp, connect_timeout_ms,
                   connect_by_speed);
  });
}

void MrlConnectionBase::ChangeProxy(const std::vector<MrlSignalNode>& nodes) {
  RunOnThread(RTC_FROM_HERE, [&] { ChangeProxy_N(nodes); });
}

void MrlConnectionBase::Disconnect() {
  RunOnThread(RTC_FROM_HERE, [this] { Disconnect_N(); });
}

void MrlConnectionBase::ClearSessionId() {
  RunOnThread(RTC_FROM_HERE, [this] { session_id_.clear(); });
}

void MrlConnectionBase::SendStream(const std::string& method,
                                   std::shared_ptr<MrlRequestBody> body,
                                   MrlRequestCallback callback) {
  if (!invoker_) return;
  if (invoker_->IsCurrent()) {
    SendStream_N(method, std::move(body), std::move(callback));
    return;
  }
  invoker_->AsyncInvoke(RTC_FROM_HERE, [this, method, body, callback]() mutable {
    SendStream_N(method, std::move(body), std::move(callback));
  });
}

std::string MrlConnectionBase::session_id_for_testing() {
  std::string out;
  RunOnThread(RTC_FROM_HERE, [&] { out = session_id_; });
  return out;
}

std::vector<MrlSignalNode> MrlConnectionBase::working_nodes_for_testing() {
  std::vector<MrlSignalNode> out;
  RunOnThread(RTC_FROM_HERE, [&] { out = proxy_list_.proxies; });
  return out;
}

size_t MrlConnectionBase::client_count_for_testing() {
  size_t out = 0;
  RunOnThread(RTC_FROM_HERE, [&] { out = clients_.size(); });
  return out;
}

// ---- node lists ---------------------------------------------------------------

std::vector<SignalEndpoint> MrlConnectionBase::BuildEndpoints(const std::string& url,
                                                              const std::string& kcpurl,
                                                              bool prefer_kcp) {
  std::vector<SignalEndpoint> endpoints;
  auto add_ws = [&] {
    if (!url.empty()) endpoints.emplace_back(url, SignalTransport::kTypeWebSocket);
  };
  auto add_kcp = [&] {
    if (!kcpurl.empty()) endpoints.emplace_back(kcpurl, SignalTransport::kTypeKcp);
  };
  if (prefer_kcp) {
    add_kcp();
    add_ws();
  } else {
    add_ws();
    add_kcp();
  }
  return endpoints;
}

std::vector<MrlSignalNode> MrlConnectionBase::MergeNodes(const std::vector<MrlSignalNode>& first,
                                                         const std::vector<MrlSignalNode>& second) {
  std::vector<MrlSignalNode> merged;
  auto take = [&merged](const std::vector<MrlSignalNode>& nodes) {
    for (const MrlSignalNode& node : nodes) {
      if (!node.IsValid()) continue;
      // A node listed again adds nothing: repeated node changes must not
      // grow the list.
      bool known = std::any_of(merged.begin(), merged.end(),
                               [&](const MrlSignalNode& n) { return n.SameEndpoints(node); });
      if (!known) merged.push_back(node);
    }
  };
  take(first);
  take(second);
  return merged;
}

MrlSignalNode MrlConnectionBase::FindNodeByUrl(const std::vector<MrlSignalNode>& nodes,
                                               const std::string& url, int protocol) {
  if (url.empty()) return MrlSignalNode();
  for (const MrlSignalNode& node : nodes) {
    const std::string& endpoint = protocol == SignalTransport::kTypeKcp ? node.kcpurl : node.url;
    if (endpoint == url) return node;
  }
  return MrlSignalNode();
}

// ---- connecting ---------------------------------------------------------------

void MrlConnectionBase::ConnectProxy_N(const std::string& node_list, const std::string& token,
                                       const std::string& client_ip, const std::string& canary,
                                       bool prefer_kcp, int connect_timeout_ms,
                                       bool connect_by_speed) {
  if (started_) {
    ZLOG(LS_WARNING) << "already start connect proxy";
    return;
  }
  if (node_list.empty() || token.empty()) {
    ReportConnectFailure({"connect mpc server params is invalid", kErrorCode});
    return;
  }
  MrlProxyList list;
  list.FromJsonString(node_list);
  list.proxies = MergeNodes(extra_nodes_, list.proxies);
  if (list.proxies.empty()) {
    ReportConnectFailure({"mpc server url is empty", kErrorCode});
    return;
  }
  proxy_list_ = list;
  // A node's query may carry its authentication: logs and reports get the
  // list without queries.
  MrlProxyList shown = list;
  for (MrlSignalNode& node : shown.proxies) {
    node.url = KcpUrl::Redacted(node.url);
    node.kcpurl = KcpUrl::Redacted(node.kcpurl);
  }
  ZLOG_REPORT(LS_INFO, rtc::kLogModuleSignal, rtc::kLogTypeKernal)
      << "ConnectProxy, data[" << shown.ToJsonString() << "], speed_connect["
      << (connect_by_speed ? 1 : 0) << "], client_ip[" << client_ip << "]";
  token_ = token;
  client_ip_ = client_ip;
  canary_ = canary;
  connect_by_speed_ = connect_by_speed;
  prefer_kcp_ = prefer_kcp;
  connect_timeout_ms_ = connect_timeout_ms;
  started_ = true;
  DoDispatcher(kFirstConnect);
}

void MrlConnectionBase::DoDispatcher(DispatchReason reason) {
  dispatch_reason_ = reason;
  if (connect_by_speed_) {
    DoDispatcherBySpeed();
  } else {
    DoDispatcherByOrder();
  }
}

void MrlConnectionBase::DoDispatcherBySpeed() {
  for (const MrlSignalNode& node : proxy_list_.proxies) {
    ++pending_node_tasks_;
    invoker_->AsyncInvokeDelayed(
        RTC_FROM_HERE,
        [this, node] {
          --pending_node_tasks_;
          if (!started_) {
            ZLOG(LS_INFO) << "already Disconnect active, ignore";
            return;
          }
          CreateClientForNode(node);
        },
        static_cast<uint32_t>(std::max(0, node.delay)), kTaskDispatch);
  }
}

void MrlConnectionBase::DoDispatcherByOrder() {
  order_index_ = 0;
  DispatchOrderedStep();
}

void MrlConnectionBase::DispatchOrderedStep() {
  const std::vector<MrlSignalNode>& nodes = proxy_list_.proxies;
  for (; order_index_ < nodes.size(); ++order_index_) {
    if (CreateClientForNode(nodes[order_index_])) return;
  }
  ZLOG(LS_INFO) << "client list size = " << clients_.size();
  if (!active_client_) ReportConnectFailure({"all mpc connect failed", kErrorCode});
}

void MrlConnectionBase::DispatchNextNode() {
  invoker_->AsyncInvokeDelayed(
      RTC_FROM_HERE,
      [this] {
        if (!started_ || active_client_) return;
        ++order_index_;
        DispatchOrderedStep();
      },
      0, kTaskDispatch);
}

bool MrlConnectionBase::CreateClientForNode(const MrlSignalNode& node) {
  SignalClientConfig config;
  config.endpoints = BuildEndpoints(node.url, node.kcpurl, prefer_kcp_);
  if (config.endpoints.empty()) return false;
  config.location = node.location;
  config.token = token_;
  config.ip = client_ip_;
  config.canary = canary_;
  config.connect_timeout_ms = connect_timeout_ms_;
  rtc::scoped_refptr<SignalClient> client = SignalClient::Create(config);
  client->SetObserver(this);
  clients_.push_back({client, node});
  client->Connect();
  ZLOG(LS_INFO) << "Add new client (" << ClientIdentity(client.get()) << ")";
  return true;
}

void MrlConnectionBase::ReportConnectFailure(const MrlError& error) {
  if (reconnect_count_ < 1) {
    if (connection_observer_) {
      connection_observer_->OnConnectionFailed(error);
    } else {
      ZLOG(LS_WARNING) << "connection_observer_ is nullptr";
    }
    return;
  }
  ReconnectInterval();
}

// ---- client events ------------------------------------------------------------

void MrlConnectionBase::OnConnectedCompleted(rtc::scoped_refptr<SignalClient> client) {
  invoker_->AsyncInvoke(RTC_FROM_HERE, [this, client] { OnConnectedCompleted_N(client); });
}

void MrlConnectionBase::OnDisconnect(rtc::scoped_refptr<SignalClient> client, int /*code*/) {
  invoker_->AsyncInvoke(RTC_FROM_HERE, [this, client] { OnDisconnect_N(client); });
}

void MrlConnectionBase::OnConnectedError(rtc::scoped_refptr<SignalClient> client, int code,
                                         const std::string& description) {
  invoker_->AsyncInvoke(RTC_FROM_HERE, [this, client, code, description] {
    OnError_N(client, code, description, false);
  });
}

void MrlConnectionBase::OnDataError(rtc::scoped_refptr<SignalClient> client, int code,
                                    const std::string& description) {
  invoker_->AsyncInvoke(RTC_FROM_HERE, [this, client, code, description] {
    OnError_N(client, code, description, true);
  });
}

void MrlConnectionBase::OnNotify(rtc::scoped_refptr<SignalClient> client,
                                 const std::string& method, const Json::Value& params,
                                 int /*seq*/) {
  invoker_->AsyncInvoke(RTC_FROM_HERE, [this, client, method, params] {
    // A client that lost the race, or was dropped, speaks for no room.
    if (!active_client_ || client.get() != active_client_.get()) {
      ZLOG(LS_WARNING) << "notify from inactive client dropped, method: " << method;
      return;
    }
    last_data_time_ = rtc::TimeMillis();
    OnNotify_N(client, method, params);
  });
}

void MrlConnectionBase::OnHeartbeat(rtc::scoped_refptr<SignalClient> client) {
  invoker_->AsyncInvoke(RTC_FROM_HERE, [this, client] {
    if (!connected_ || client.get() != active_client_.get()) return;
    MrlRequestBody ping;
    ping.session_id = session_id_;
    SendRequest(kMethodPing, ping, nullptr);
  });
}

void MrlConnectionBase::OnSignalStatistics(const std::string& report) {
  if (connected_ && connection_observer_) connection_observer_->OnSignalStatistics(report);
}

void MrlConnectionBase::OnConnectedCompleted_N(rtc::scoped_refptr<SignalClient> client) {
  if (!InClientList(client.get())) {
    ZLOG(LS_ERROR) << "client not on list, url=" << SignalClient::UrlForLog(client->current_url());
    client->ClearObserver();
    client->Disconnect();
    return;
  }
  ZLOG(LS_INFO) << "on connected completed. url=" << SignalClient::UrlForLog(client->current_url());
  CancelDispatchTasks();
  if (connected_) {
    DropClient(client);
    return;
  }
  connected_ = true;
  active_client_ = client;
  last_data_time_ = rtc::TimeMillis();
  reconnect_count_ = 0;
  const MrlSignalNode node = FindEntry(client.get())->node;
  // The race is over: the others are torn down now, so none of them can
  // speak for the room later.
  for (const auto& c : ClientsExcept(client.get())) DropClient(c);

  if (!connection_observer_) {
    ZLOG(LS_WARNING) << "connection_observer_ is nullptr";
    return;
  }
  const std::string url = client->current_url();
  switch (dispatch_reason_) {
    case kFirstConnect:
      connection_observer_->OnConnectionConnected(url, node.location);
      break;
    case kReconnect:
      connection_observer_->OnReconnectComplete(url, node.location);
      break;
    case kNodeChange: {
      MrlSignalNode new_node =
          FindNodeByUrl(proxy_list_.proxies, url, client->current_protocol_type());
      connection_observer_->OnChangeSignalNodeComplete(old_node_,
                                                       new_node.IsValid() ? new_node : node);
      break;
    }
  }
}

void MrlConnectionBase::OnDisconnect_N(rtc::scoped_refptr<SignalClient> client) {
  if (FilterClientErrorEvent(client)) {
    ZLOG(LS_INFO) << "OnDisconnect event filter, url["
                  << SignalClient::UrlForLog(client->current_url()) << "]";
    client->ClearObserver();
    client->Disconnect();
    return;
  }
  ZLOG(LS_INFO) << "OnDisconnect event, url[" << SignalClient::UrlForLog(client->current_url())
                << "]";
  ReconnectInterval();
}

void MrlConnectionBase::OnError_N(rtc::scoped_refptr<SignalClient> client, int code,
                                  const std::string& text, bool data_error) {
  if (data_error) {
    ZLOG(LS_WARNING) << "data error: " << code << ", description: " << text;
  } else {
    ZLOG(LS_WARNING) << ", error: " << code << ", description: " << text;
  }
  if (FilterClientErrorEvent(client)) {
    ZLOG(LS_INFO) << "OnError:client invalid, url["
                  << SignalClient::UrlForLog(client->current_url()) << "]";
    client->ClearObserver();
    client->Disconnect();
    return;
  }
  ZLOG(LS_INFO) << "OnError event, url[" << SignalClient::UrlForLog(client->current_url()) << "]";
  ReconnectInterval();
}

bool MrlConnectionBase::FilterClientErrorEvent(const rtc::scoped_refptr<SignalClient>& client) {
  if (!started_ || !InClientList(client.get())) return true;
  if (client.get() == active_client_.get()) return false;
  CleanInvalidClient(client);
  if (!active_client_) {
    if (!connect_by_speed_) {
      DispatchNextNode();
    } else if (clients_.empty() && pending_node_tasks_ == 0) {
      ReportConnectFailure({"all mpc connect failed", kErrorCode});
    }
  }
  return true;
}

MrlConnectionBase::ClientEntry* MrlConnectionBase::FindEntry(const SignalClient* client) {
  for (ClientEntry& entry : clients_) {
    if (entry.client.get() == client) return &entry;
  }
  return nullptr;
}

std::vector<rtc::scoped_refptr<SignalClient>> MrlConnectionBase::ClientsExcept(
    const SignalClient* keep) const {
  std::vector<rtc::scoped_refptr<SignalClient>> out;
  for (const ClientEntry& entry : clients_) {
    if (entry.client.get() != keep) out.push_back(entry.client);
  }
  return out;
}

void MrlConnectionBase::CleanInvalidClient(const rtc::scoped_refptr<SignalClient>& client) {
  auto it = std::find_if(clients_.begin(), clients_.end(),
                         [&](const ClientEntry& e) { return e.client.get() == client.get(); });
  if (it == clients_.end()) return;
  ZLOG(LS_INFO) << "Remove client (" << ClientIdentity(client.get()) << ")";
  clients_.erase(it);
}

void MrlConnectionBase::DropClient(const rtc::scoped_refptr<SignalClient>& client) {
  client->ClearPendingRequests();
  client->ClearObserver();
  client->Disconnect();
  CleanInvalidClient(client);
  if (client.get() == active_client_.get()) active_client_ = nullptr;
}

void MrlConnectionBase::DropActiveClient() {
  if (!active_client_) return;
  rtc::scoped_refptr<SignalClient> client = active_client_;
  DropClient(client);
}

void MrlConnectionBase::CancelDispatchTasks() {
  invoker_->Clear(kTaskDispatch);
  pending_node_tasks_ = 0;
}

void MrlConnectionBase::CancelNoDataCheck() {
  invoker_->Clear(kTaskNoData);
  no_data_check_armed_ = false;
}

// ---- loss and reconnection ----------------------------------------------------

void MrlConnectionBase::ReconnectInterval() {
  int delay_ms = kReconnectIntervalMs;
  if (reconnect_count_ == 0) {
    if (connection_observer_) {
      connection_observer_->OnConnectionLost();
    } else {
      ZLOG(LS_WARNING) << "connection_observer_ is nullptr";
    }
    delay_ms = 0;
  }
  connected_ = false;
  DropActiveClient();
  // One round at a time: a pending round, node task or silent-link check
  // would otherwise start a second one.
  CancelDispatchTasks();
  CancelNoDataCheck();
  invoker_->AsyncInvokeDelayed(
      RTC_FROM_HERE,
      [this] {
        if (!started_) {
          ZLOG(LS_INFO) << "quit proxy reconnect dueto disconnect active";
          return;
        }
        ++reconnect_count_;
        ZLOG_REPORT(LS_INFO, rtc::kLogModuleSignal, rtc::kLogTypeKernal)
            << "reconnect count[" << reconnect_count_ << "]";
        if (connection_observer_) connection_observer_->OnTryToReconnect();
        // Leftovers of the last round must not win this one.
        for (const auto& c : ClientsExcept(nullptr)) DropClient(c);
        DoDispatcher(kReconnect);
      },
      static_cast<uint32_t>(delay_ms), kTaskDispatch);
}

void MrlConnectionBase::ChangeProxy_N(const std::vector<MrlSignalNode>& nodes) {
  if (!started_) {
    ZLOG(LS_WARNING) << "already Disconnect active, ignore";
    return;
  }
  if (nodes.empty()) {
    ZLOG(LS_WARNING) << "change proxy nodes is empty";
    return;
  }
  extra_nodes_ = nodes;
  proxy_list_.proxies = MergeNodes(nodes, proxy_list_.proxies);
  CancelDispatchTasks();
  CancelNoDataCheck();
  connected_ = false;
  old_node_ = MrlSignalNode();
  if (active_client_) {
    old_node_ = FindNodeByUrl(proxy_list_.proxies, active_client_->current_url(),
                              active_client_->current_protocol_type());
    DropActiveClient();
  }
  for (const auto& c : ClientsExcept(nullptr)) DropClient(c);
  DoDispatcher(kNodeChange);
}

void MrlConnectionBase::Disconnect_N() {
  if (!started_) return;
  CancelDispatchTasks();
  CancelNoDataCheck();
  started_ = false;
  session_id_.clear();
  connected_ = false;
  reconnect_count_ = 0;
  ZLOG_REPORT(LS_INFO, rtc::kLogModuleSignal, rtc::kLogTypeKernal)
      << "call disconnect signal, client size: " << clients_.size();
  for (const ClientEntry& entry : clients_) {
    ZLOG(LS_INFO) << "active disconnect io_client: url: "
                  << SignalClient::UrlForLog(entry.client->current_url());
    entry.client->ClearObserver();
    // Answers what is still pending with 1281, so every callback runs once.
    entry.client->Disconnect();
  }
  active_client_ = nullptr;
  clients_.clear();
}

// ---- requests -----------------------------------------------------------------

void MrlConnectionBase::SendStream_N(const std::string& method,
                                     std::shared_ptr<MrlRequestBody> body,
                                     MrlRequestCallback callback) {
  if (!connected_ || !active_client_) {
    if (callback) callback(NoLinkAnswer(), kNoLinkCode);
    return;
  }
  if (method == kMethodJoinRoom || method == kMethodSyncRoom) session_id_.clear();
  body->session_id = session_id_;
  SendRequest(method, *body, std::move(callback));
  Json::Value params(Json::objectValue);
  body->ToJson(&params);
  ZLOG(LS_INFO) << " method: " << method << " params:" << LoggableParams(params);
}

void MrlConnectionBase::SendRequest(const std::string& method, const MrlRequestBody& body,
                                    MrlRequestCallback callback) {
  const bool takes_session = method == kMethodJoinRoom || method == kMethodSyncRoom;
  // The answer arrives on this thread; the connection outlives its clients.
  auto ack = rtc::scoped_refptr<SignalAck>(new rtc::RefCountedObject<MrlSignalAck>(
      [this, takes_session, callback](const Json::Value& value, int code) {
        if (code == 0 && takes_session) {
          std::string session;
          GetStringFromJsonObject(value, "sessionId", &session);
          if (!session.empty()) {
            session_id_ = session;
            ZLOG(LS_INFO) << "current session id: " << session_id_;
          }
        }
        if (code != kNoLinkCode) last_data_time_ = rtc::TimeMillis();
        if (callback) callback(value, code);
      }));
  Json::Value params(Json::objectValue);
  body.ToJson(&params);
  if (active_client_->Emit(method, params, ack, body.timeout_ms, body.retries) < 0) {
    if (callback) callback(NoLinkAnswer(), kNoLinkCode);
    return;
  }
  OutTimeCheck();
}

void MrlConnectionBase::OutTimeCheck() {
  if (no_data_check_armed_) return;
  no_data_check_armed_ = true;
  invoker_->AsyncInvokeDelayed(
      RTC_FROM_HERE,
      [this] {
        if (!started_) {
          ZLOG(LS_INFO) << "already Disconnect active, ignore";
          return;
        }
        no_data_check_armed_ = false;
        // Nothing at all since the check was armed counts as silence.
        if (rtc::TimeSince(last_data_time_) > kNoDataTimeoutMs) {
          ZLOG_REPORT(LS_WARNING, rtc::kLogModuleSignal, rtc::kLogTypeKernal)
              << "service is not responding more than " << kNoDataTimeoutMs;
          ReconnectInterval();
        }
      },
      kNoDataTimeoutMs, kTaskNoData);
}

}  // namespace zelk
