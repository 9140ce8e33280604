#ifndef NET_JSONRPC2_SIGNAL_CLIENT_H_
#define NET_JSONRPC2_SIGNAL_CLIENT_H_

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "api/scoped_refptr.h"
#include "net/jsonrpc2/signal_ack.h"
#include "net/jsonrpc2/signal_client_config.h"
#include "net/jsonrpc2/signal_client_observer.h"
#include "net/jsonrpc2/signal_transport.h"
#include "rtc_base/async_invoker.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"

namespace zelk {

// A request sent and not yet answered.
struct SignalPendingRequest {
  rtc::scoped_refptr<SignalAck> ack;
  int retries_left = 0;
  int64_t send_time_ms = 0;  // of the first send; retries keep it
  int timeout_ms = -1;       // < 1: none
  // Superseded: its answer, error or time-out only removes it.
  bool neutralised = false;
  std::string method;
  std::string stream_id;
  std::string request_text;  // kept only while retries are left
};

// JSON-RPC 2.0 with one signalling node over an interchangeable transport.
// Opens the node's endpoints in order until one connects, matches answers
// to requests by id, retries and times requests out, passes notifications
// up, asks its owner for a keep-alive and produces a link report every
// report period.
//
// Everything runs on the thread that created the client (the owner thread),
// which must have a socket server for WebSocket endpoints. Transport events
// from any thread are posted there, in order, tagged with the transport
// that raised them so that a replaced transport's late events are dropped.
// The last reference is to be released on the owner thread too.
//
//   auto client = SignalClient::Create(config);   // on the owner thread
//   client->SetObserver(&owner);
//   client->Connect();
//   client->Emit("joinRoom", params, ack, 8000, 2);
//   ...
//   client->Disconnect();                          // pending acks get 1281
//   client->ClearObserver();
class SignalClient : public rtc::RefCountInterface,
                     public rtc::MessageHandler,
                     public sigslot::has_slots<> {
 public:
  static constexpr int kReportPeriodMs = 15000;
  static constexpr int kSweepPeriodMs = 1000;
  // An error with this code is final: never retried.
  static constexpr int kNoRetryErrorCode = 10;

  static rtc::scoped_refptr<SignalClient> Create(const SignalClientConfig& config);

  void SetObserver(SignalClientObserver* observer) { observer_ = observer; }
  void ClearObserver() { observer_ = nullptr; }

  // Opens the first endpoint not yet tried.
  void Connect();
  // Closes the link and stops the timers. Pending requests are answered
  // with 1281 "mpc no connected" by tasks posted to the owner thread. Final
  // until the next Connect: no other endpoint is opened meanwhile.
  void Disconnect();
  // Sends one request; returns its id, or -1 when it was not sent (no
  // transport or no ack). `timeout_ms` < 1: none; `retries`: how many times
  // an error answer (other than code 10) makes it go out again.
  int Emit(const std::string& method, const Json::Value& params,
           rtc::scoped_refptr<SignalAck> ack, int timeout_ms, int retries);
  // Answers every pending request but pings with 1281 "mpc no connected"
  // (by posted tasks) and forgets them all.
  void ClearPendingRequests();

  // Given to every transport made from now on.
  void set_accept_invalid_certificates(bool accept) { accept_invalid_certificates_ = accept; }
  const std::string& current_url() const { return current_url_; }
  int current_protocol_type() const { return current_protocol_type_; }
  size_t pending_count() const { return pending_.size(); }
  SignalTransport* transport_for_testing() { return transport_.get(); }

  // The endpoint URL with the client's query: token, ip and canary, each
  // percent-encoded where it holds characters outside the unreserved set.
  static std::string BuildConnectUrl(const std::string& url, const SignalClientConfig& config);
  // `url` with the token's value replaced, for logs.
  static std::string RedactToken(const std::string& url);
  // What a log line may show of an endpoint: nothing of its query (the
  // token, the client's address, a node's authentication).
  static std::string UrlForLog(const std::string& url);
  // The process-wide link-report sequence (reset when any client connects).
  static uint64_t report_sequence_for_testing();

 protected:
  explicit SignalClient(const SignalClientConfig& config);
  ~SignalClient() override;

  // Makes the transport of an endpoint; CreateSignalTransport unless a
  // test puts its own in.
  virtual std::unique_ptr<SignalTransport> CreateTransport(int protocol_type,
                                                           const std::string& url);

 private:
  enum { kMsgReport = 1, kMsgSweep = 2 };
  class TransportListener;

  void OnMessage(rtc::Message* msg) override;

  void OpenEndpoint(SignalEndpoint* endpoint);
  void CloseTransport();
  bool TrySwitchProtocol();
  void StopTimers();

  // On the owner thread, for the transport of `generation` only.
  void HandleTransportMessage(uint64_t generation, const std::string& text, bool binary);
  void HandleConnected(uint64_t generation, int code);
  void HandleDisconnect(uint64_t generation, int code, const std::string& reason);
  void HandleError(uint64_t generation, int code);
  void HandleClosed(uint64_t generation, int code);

  void HandleMessageText(const std::string& text);
  void HandleResult(int id, const Json::Value& root);
  void HandleErrorAnswer(bool has_id, int id, const Json::Value& root);
  void SweepTimeouts();
  void Report();
  // Posts a 1281 "mpc no connected" to every pending ack but pings, after
  // emptying the map.
  void FailPendingRequests();

  SignalClientObserver* observer_ = nullptr;
  std::unique_ptr<SignalTransport> transport_;
  std::unique_ptr<TransportListener> listener_;
  // Bumped for every transport; events carry the value of theirs.
  uint64_t transport_generation_ = 0;
  // Set by Disconnect, cleared by Connect.
  bool disconnected_ = false;
  SignalClientConfig config_;
  std::string current_url_;
  int current_protocol_type_ = 0;
  int report_period_ms_ = kReportPeriodMs;
  bool accept_invalid_certificates_ = false;
  int next_id_ = 0;
  std::map<int, SignalPendingRequest> pending_;
  rtc::Thread* const owner_thread_;
  // Last: destroyed first, so no posted event runs on a half-gone client.
  rtc::AsyncInvoker invoker_;
};

}  // namespace zelk

#endif  // NET_JSONRPC2_SIGNAL_CLIENT_H_
