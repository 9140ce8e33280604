#ifndef SDK_ZCORE_NET_MRL_CONNECTION_BASE_H_
#define SDK_ZCORE_NET_MRL_CONNECTION_BASE_H_

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "net/jsonrpc2/signal_client.h"
#include "net/jsonrpc2/signal_client_observer.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_error.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "sdk/zcore_control/signal_body/mrl_request_body.h"
#include "sdk/zcore_control/signal_body/mrl_signal_node.h"
#include "sdk/zcore_net/mrl_connection_observer.h"

namespace zelk {

// The answer of one room request: the result (code 0), the error (code 1)
// or {"code":1281,"message":...} (code 1281: timed out or not connected).
using MrlRequestCallback = std::function<void(const Json::Value& value, int code)>;

// One room's link to its signalling nodes. Builds a signal client per node,
// connects node after node or to all at once (each after its delay), keeps
// the first that connects, changes nodes on the server's word, reconnects
// after a loss (at once, then every 5 s), treats 60 s without any answer as
// a loss, and sends the room's requests with the current session id.
//
// Everything runs on the owned "ConnectClient" thread, which has a socket
// server for the transports. Public calls from other threads are blocking
// invokes, except SendStream, which is posted.
class MrlConnectionBase : public SignalClientObserver {
 public:
  static constexpr int kErrorCode = 256;
  static constexpr int kNoLinkCode = 1281;
  static constexpr int kReconnectIntervalMs = 5000;
  static constexpr int kNoDataTimeoutMs = 60000;

  MrlConnectionBase();
  ~MrlConnectionBase() override;

  void RegisterConnectionObserver(MrlConnectionObserver* observer);
  void UnRegisterConnectionObserver();

  void ConnectProxy(const std::string& node_list, const std::string& token,
                    const std::string& client_ip, const std::string& canary, bool prefer_kcp,
                    int connect_timeout_ms, bool connect_by_speed);
  void ChangeProxy(const std::vector<MrlSignalNode>& nodes);
  void Disconnect();
  void ClearSessionId();
  // Sends one request; `body` gets the current session id just before.
  void SendStream(const std::string& method, std::shared_ptr<MrlRequestBody> body,
                  MrlRequestCallback callback);

  rtc::Thread* thread() const { return thread_.get(); }
  // For tests; read on the connection's thread.
  std::string session_id_for_testing();
  std::vector<MrlSignalNode> working_nodes_for_testing();
  size_t client_count_for_testing();

  // Endpoint lists and node lists.
  static std::vector<SignalEndpoint> BuildEndpoints(const std::string& url,
                                                    const std::string& kcpurl, bool prefer_kcp);
  // The valid nodes of `first`, then those of `second`, each node once.
  static std::vector<MrlSignalNode> MergeNodes(const std::vector<MrlSignalNode>& first,
                                               const std::vector<MrlSignalNode>& second);
  // The first node whose endpoint of `protocol` is exactly `url` (the
  // endpoint URL without the client's query); an empty node when none.
  static MrlSignalNode FindNodeByUrl(const std::vector<MrlSignalNode>& nodes,
                                     const std::string& url, int protocol);

 protected:
  // A notification from the active client, on the connection's thread.
  virtual void OnNotify_N(rtc::scoped_refptr<SignalClient> client, const std::string& method,
                          const Json::Value& params) = 0;
  MrlInvokerHelper* invoker() { return invoker_.get(); }
  // Tears the clients down on the connection's thread and stops posting;
  // derived classes call it first in their destructor. Idempotent.
  void Shutdown();
  // Runs `task` on the connection's thread: directly when already there.
  void RunOnThread(const rtc::Location& from, std::function<void()> task);

 private:
  enum TaskId : uint32_t {
    kTaskGeneral = 0,
    kTaskDispatch = 1,  // node dispatch and reconnect rounds
    kTaskNoData = 2,    // the silent-link check
  };
  enum DispatchReason { kFirstConnect = 0, kReconnect = 1, kNodeChange = 2 };

  // SignalClientObserver, on the connection's thread; re-posted once more so
  // no observer call runs inside a signal client's own stack.
  void OnConnectedCompleted(rtc::scoped_refptr<SignalClient> client) override;
  void OnDisconnect(rtc::scoped_refptr<SignalClient> client, int code) override;
  void OnConnectedError(rtc::scoped_refptr<SignalClient> client, int code,
                        const std::string& description) override;
  void OnDataError(rtc::scoped_refptr<SignalClient> client, int code,
                   const std::string& description) override;
  void OnNotify(rtc::scoped_refptr<SignalClient> client, const std::string& method,
                const Json::Value& params, int seq) override;
  void OnHeartbeat(rtc::scoped_refptr<SignalClient> client) override;
  void OnSignalStatistics(const std::string& report) override;

  void ConnectProxy_N(const std::string& node_list, const std::string& token,
                      const std::string& client_ip, const std::string& canary, bool prefer_kcp,
                      int connect_timeout_ms, bool connect_by_speed);
  void ChangeProxy_N(const std::vector<MrlSignalNode>& nodes);
  void Disconnect_N();
  void SendStream_N(const std::string& method, std::shared_ptr<MrlRequestBody> body,
                    MrlRequestCallback callback);
  void SendRequest(const std::string& method, const MrlRequestBody& body,
                   MrlRequestCallback callback);

  void DoDispatcher(DispatchReason reason);
  void DoDispatcherBySpeed();
  void DoDispatcherByOrder();
  void DispatchOrderedStep();
  void DispatchNextNode();
  bool CreateClientForNode(const MrlSignalNode& node);
  void ReportConnectFailure(const MrlError& error);
  void ReconnectInterval();
  void OutTimeCheck();

  void OnConnectedCompleted_N(rtc::scoped_refptr<SignalClient> client);
  void OnDisconnect_N(rtc::scoped_refptr<SignalClient> client);
  void OnError_N(rtc::scoped_refptr<SignalClient> client, int code, const std::string& text,
                 bool data_error);
  // True when the event of `client` is to be ignored.
  bool FilterClientErrorEvent(const rtc::scoped_refptr<SignalClient>& client);
  struct ClientEntry {
    rtc::scoped_refptr<SignalClient> client;
    MrlSignalNode node;
  };
  ClientEntry* FindEntry(const SignalClient* client);
  bool InClientList(const SignalClient* client) { return FindEntry(client) != nullptr; }
  std::vector<rtc::scoped_refptr<SignalClient>> ClientsExcept(const SignalClient* keep) const;
  void CleanInvalidClient(const rtc::scoped_refptr<SignalClient>& client);
  // Detaches, disconnects and forgets a client; its pending requests are
  // answered with 1281 "mpc no connected".
  void DropClient(const rtc::scoped_refptr<SignalClient>& client);
  void DropActiveClient();
  void CancelDispatchTasks();
  void CancelNoDataCheck();

  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<MrlInvokerHelper> invoker_;
  MrlConnectionObserver* connection_observer_ = nullptr;

  bool started_ = false;
  bool connected_ = false;
  DispatchReason dispatch_reason_ = kFirstConnect;
  bool prefer_kcp_ = false;
  int connect_timeout_ms_ = 0;
  bool connect_by_speed_ = false;
  std::string token_;
  std::string client_ip_;
  std::string canary_;
  std::string session_id_;
  MrlProxyList proxy_list_;  // its nodes are the working list
  std::vector<MrlSignalNode> extra_nodes_;
  MrlSignalNode old_node_;
  std::vector<ClientEntry> clients_;
  rtc::scoped_refptr<SignalClient> active_client_;
  uint32_t order_index_ = 0;
  // Speed-dispatch node tasks posted and not yet run.
  int pending_node_tasks_ = 0;
  int reconnect_count_ = 0;
  int64_t last_data_time_ = 0;
  bool no_data_check_armed_ = false;
};

}  // namespace zelk

#endif  // SDK_ZCORE_NET_MRL_CONNECTION_BASE_H_
