#ifndef NET_PROTOCOL_KCP_CLIENT_H_
#define NET_PROTOCOL_KCP_CLIENT_H_

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/protocol/kcp/kcp_link_stats.h"
#include "net/protocol/kcp/session.h"

namespace zelk {

// Opens one KCP conversation with a signalling server over UDP: parses the
// node's URL, logs in with its query, and reports through four callbacks that
// run only on its event thread, in the order the events happened. Besides the event thread it runs a receive, a
// message and an update thread. One client serves one connection.
//
// Connect, Send, Close and GetStats are called on the owner's thread; Close
// and the destructor join every thread, so neither may be called from a
// callback.
class KcpClient {
 public:
  // Codes passed to the fail or close callback, or returned by Send.
  enum Code : int {
    kEmptyUrl = 400,
    kNoOpenCallback = 401,
    kNoFailCallback = 402,
    kNoCloseCallback = 403,
    kNoMessageCallback = 404,
    kNotKcp = 405,
    kHostNotResolved = 406,
    kAlreadyCreated = 407,
    kSocketFailed = 408,
    kConnectTimeout = 409,
    kSessionCreateFailed = 410,
    kSessionNoDelayFailed = 411,
    kNotReady = 412,
    kSessionNotOpen = 413,
    kNoSession = 414,
    kClosedByServer = 415,
    kSilenceTimeout = 416,
    kCloseNotReady = 419,
  };

  using OpenFn = std::function<void(void* user)>;
  using MessageFn = std::function<void(void* user, const std::string& text)>;
  using CloseFn = std::function<void(void* user, int code)>;
  using FailFn = std::function<void(void* user, int code)>;

  // `timeout_ms` bounds both the wait for the login answer and any silence
  // after it.
  explicit KcpClient(int timeout_ms);
  ~KcpClient();

  KcpClient(const KcpClient&) = delete;
  KcpClient& operator=(const KcpClient&) = delete;

  // Each accepts only its own event name ("open", "message", "close",
  // "fail"); another name stores nothing and returns false.
  bool RegisterOpen(const std::string& event, void* user, OpenFn fn);
  bool RegisterMessage(const std::string& event, void* user, MessageFn fn);
  bool RegisterClose(const std::string& event, void* user, CloseFn fn);
  bool RegisterFail(const std::string& event, void* user, FailFn fn);
  // A callback never runs after its unregistration has returned.
  void UnregisterOpen();
  void UnregisterMessage();
  void UnregisterClose();
  void UnregisterFail();

  // Every outcome arrives through the callbacks.
  void Connect(const std::string& url);
  // 0, kNotReady, kSessionNotOpen, kNoSession or the engine's result.
  int Send(const std::string& text);
  // Closes with `code` (reported once) and joins every thread.
  void Close(int code);
  bool GetStats(KcpLinkStats* stats);
  // The current session (null before the first Connect), for tests that
  // look at what it does once the client let go of it.
  std::shared_ptr<KcpSession> session_for_testing() const { return session_; }

  bool connected() const { return connected_.load(); }
  bool logged_in() const { return logged_in_.load(); }
  // The datagrams the receive thread threw away (foreign, malformed).
  uint32_t dropped_datagrams() const;

  static constexpr int kEventWaitMs = 100;
  static constexpr int kPollWaitMs = 100;
  static constexpr int kSocketTimeoutSec = 3;
  static constexpr int kResendGrowth = 40;

 private:
  void PostEvent(std::function<void()> event);
  void PostOpen();
  void PostMessage(std::string text);
  void PostClose(int code);
  // A failure: the fail callback, after closing unless `keep_link`.
  void PostFail(int code, bool keep_link = false);
  void StartEventThread();
  void StopEventThread();
  void EventLoop();
  void ReceiveLoop();
  void MessageLoop();
  void UpdateLoop();
  int InternalClose(int code);
  void JoinWorkers();
  // Ends the session, then closes its socket; the threads are joined.
  void ReleaseLink();

  const int timeout_ms_;

  std::mutex callback_mu_;  // open, close and fail callbacks
  OpenFn open_fn_;
  void* open_user_ = nullptr;
  CloseFn close_fn_;
  void* close_user_ = nullptr;
  FailFn fail_fn_;
  void* fail_user_ = nullptr;
  std::mutex message_mu_;  // the message callback
  MessageFn message_fn_;
  void* message_user_ = nullptr;

  std::atomic<bool> connected_{false};
  std::atomic<bool> event_running_{false};
  std::atomic<bool> workers_started_{false};
  std::atomic<bool> logged_in_{false};
  std::atomic<bool> close_reported_{false};
  std::atomic<bool> timeout_reported_{false};
  std::atomic<uint32_t> foreign_datagrams_{0};

  std::mutex event_mu_;
  std::condition_variable event_cv_;
  std::deque<std::function<void()>> events_;

  std::mutex close_mu_;  // serialises the internal close
  std::shared_ptr<KcpSession> session_;
  int socket_ = -1;
  sockaddr_in server_{};
  std::string server_ip_;
  int port_ = 0;
  std::string login_text_;

  std::thread event_thread_;
  std::thread receive_thread_;
  std::thread message_thread_;
  std::thread update_thread_;
  std::mutex update_mu_;
  std::condition_variable update_cv_;
};

}  // namespace zelk

#endif  // NET_PROTOCOL_KCP_CLIENT_H_
