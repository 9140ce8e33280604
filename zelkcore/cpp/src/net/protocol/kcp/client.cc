/*
 * Keeps one KCP link to a server over a connected UDP socket, with worker threads around one
 * shared session. The receive thread feeds datagrams to the session, the message thread takes
 * messages from the session's queue, and the update thread drives the session and watches for
 * silence. What they find is queued as closures that the event thread runs, which is where the
 * callbacks are called. Callbacks must be registered before Connect. InternalClose ends the link
 * from whichever thread sees the end, while Close also joins the threads.
 */
#include "net/protocol/kcp/client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

#include "net/protocol/kcp/kcp_url.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

// A longer datagram is cut to this size by recvfrom.
constexpr size_t kMaxDatagram = 1500;
constexpr size_t kRawLogoutSize = 10;
constexpr char kLogout[] = "logout";
constexpr char kLogin[] = "login";
constexpr int kLogoutRepeats = 3;
constexpr int kUpdatePauseMs = 10;

// Matches ten bytes: four that are not looked at, then the six letters of "logout" without a
// terminating zero. The size is tested first, so memcmp does not read past the end of a shorter
// datagram.
bool IsRawLogout(const uint8_t* data, size_t size) {
  return size == kRawLogoutSize && std::memcmp(data + 4, kLogout, 6) == 0;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  // Compares field by field because sin_zero is padding. Ports and addresses are both in network
  // byte order, so they need no conversion.
  return a.sin_family == b.sin_family && a.sin_port == b.sin_port &&
         a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

KcpClient::KcpClient(int timeout_ms) : timeout_ms_(timeout_ms) {}

// A Connect that failed early leaves just the event thread running, and event_running_ alone then
// calls for Close: destroying a joinable std::thread terminates the process. The link is released
// last, when the receive thread can no longer be using the socket.
KcpClient::~KcpClient() {
  // A client still running must stop its threads before its members go.
  if (connected_ || workers_started_ || event_running_) Close(0);
  ReleaseLink();
}

void KcpClient::ReleaseLink() {
  // The session's last flush writes through the socket's number: it is done
  // before the number is free for another socket of the process.
  if (session_) session_->Close();
  // Someone else may still hold the session, so it is the explicit Close above, not the
  // destructor, that ends its use of the socket.
  session_.reset();
  if (socket_ >= 0) ::close(socket_);
  // With -1 and a null session a second ReleaseLink does nothing.
  socket_ = -1;
}

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

bool KcpClient::RegisterOpen(const std::string& event, void* user, OpenFn fn) {
  if (event != "open") {
    ZLOG(LS_WARNING) << "set_open_cb fail";
    return false;
  }
  // Waits while an open, close or fail callback runs, since the event thread holds this lock
  // during the call.
  std::lock_guard<std::mutex> lock(callback_mu_);
  open_fn_ = std::move(fn);
  open_user_ = user;
  ZLOG(LS_INFO) << "set_open_cb success";
  return true;
}

bool KcpClient::RegisterMessage(const std::string& event, void* user, MessageFn fn) {
  if (event != "message") {
    ZLOG(LS_WARNING) << "set_message_cb fail";
    return false;
  }
  // Messages have a lock of their own, so this waits for a running message callback but not for
  // the other three.
  std::lock_guard<std::mutex> lock(message_mu_);
  message_fn_ = std::move(fn);
  message_user_ = user;
  ZLOG(LS_INFO) << "set_message_cb success";
  return true;
}

bool KcpClient::RegisterClose(const std::string& event, void* user, CloseFn fn) {
  if (event != "close") {
    ZLOG(LS_WARNING) << "set_close_cb fail";
    return false;
  }
  std::lock_guard<std::mutex> lock(callback_mu_);
  close_fn_ = std::move(fn);
  close_user_ = user;
  ZLOG(LS_INFO) << "set_close_cb success";
  return true;
}

bool KcpClient::RegisterFail(const std::string& event, void* user, FailFn fn) {
  if (event != "fail") {
    ZLOG(LS_WARNING) << "set_open_failed_cb fail";
    return false;
  }
  std::lock_guard<std::mutex> lock(callback_mu_);
  fail_fn_ = std::move(fn);
  fail_user_ = user;
  ZLOG(LS_INFO) << "set_open_failed_cb success";
  return true;
}

// Taking the lock that the event thread holds during a callback is what makes this wait for a
// running one. For the same reason a callback that called this, or another function that takes
// callback_mu_, would wait for itself.
void KcpClient::UnregisterOpen() {
  std::lock_guard<std::mutex> lock(callback_mu_);
  open_fn_ = nullptr;
  open_user_ = nullptr;
}

void KcpClient::UnregisterMessage() {
  std::lock_guard<std::mutex> lock(message_mu_);
  message_fn_ = nullptr;
  message_user_ = nullptr;
}

void KcpClient::UnregisterClose() {
  std::lock_guard<std::mutex> lock(callback_mu_);
  close_fn_ = nullptr;
  close_user_ = nullptr;
}

void KcpClient::UnregisterFail() {
  std::lock_guard<std::mutex> lock(callback_mu_);
  fail_fn_ = nullptr;
  fail_user_ = nullptr;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

void KcpClient::PostEvent(std::function<void()> event) {
  {
    // The lock covers the queue alone. EventLoop runs events without it, so an event may post
    // another, as the one from PostFail does through InternalClose.
    std::lock_guard<std::mutex> lock(event_mu_);
    events_.push_back(std::move(event));
  }
  event_cv_.notify_one();
}

void KcpClient::PostOpen() {
  PostEvent([this] {
    std::lock_guard<std::mutex> lock(callback_mu_);
    if (open_fn_) {
      // Set before the callback, so that Send is accepted from the callback on. With no open
      // callback registered the flag stays false and Send keeps returning kSessionNotOpen.
      logged_in_ = true;
      open_fn_(open_user_);
      ZLOG(LS_INFO) << "open_cb success";
    } else {
      ZLOG(LS_WARNING) << "open_cb fail";
    }
  });
}

void KcpClient::PostMessage(std::string text) {
  PostEvent([this, text = std::move(text)] {
    std::lock_guard<std::mutex> lock(message_mu_);
    if (message_fn_) message_fn_(message_user_, text);
  });
}

void KcpClient::PostClose(int code) {
  // The callback is looked up when the event runs, not when it is posted, so unregistering in
  // between silences it.
  PostEvent([this, code] {
    std::lock_guard<std::mutex> lock(callback_mu_);
    if (close_fn_) {
      close_fn_(close_user_, code);
      ZLOG(LS_INFO) << "close_cb success";
    } else {
      ZLOG(LS_WARNING) << "close_cb fail";
    }
  });
}

void KcpClient::PostFail(int code, bool keep_link) {
  PostEvent([this, code, keep_link] {
    // Runs before callback_mu_ is taken and before the fail callback. The close event it posts
    // lands behind the event now running, so a login time-out reports fail 409 and then close 409.
    // On a client that is not connected InternalClose returns early and the fail stands alone.
    if (!keep_link) InternalClose(code);
    std::lock_guard<std::mutex> lock(callback_mu_);
    if (fail_fn_) {
      fail_fn_(fail_user_, code);
      ZLOG(LS_INFO) << "fail_cb success";
    } else {
      ZLOG(LS_WARNING) << "fail_cb fail";
    }
  });
}

void KcpClient::StartEventThread() {
  if (event_running_) return;
  // Set before the thread starts: a loop that found the flag false and the queue empty would
  // return at once.
  event_running_ = true;
  event_thread_ = std::thread([this] { EventLoop(); });
}

void KcpClient::EventLoop() {
  while (true) {
    std::function<void()> event;
    {
      std::unique_lock<std::mutex> lock(event_mu_);
      event_cv_.wait_for(lock, std::chrono::milliseconds(kEventWaitMs),
                         [this] { return !events_.empty() || !event_running_; });
      if (events_.empty()) {
        // Stopping only once the queue is drained, so a close posted just
        // before the stop is still reported.
        if (!event_running_) return;
        continue;
      }
      event = std::move(events_.front());
      events_.pop_front();
    }
    event();
  }
}

void KcpClient::StopEventThread() {
  {
    // Changed under the queue's lock, so the event thread cannot test the flag, miss the change
    // and then sleep through the notification.
    std::lock_guard<std::mutex> lock(event_mu_);
    event_running_ = false;
  }
  event_cv_.notify_all();
  if (event_thread_.joinable()) {
    if (event_thread_.get_id() == std::this_thread::get_id()) {
      ZLOG(LS_ERROR) << "kcp client closed from its own event thread";
      event_thread_.detach();
    } else {
      event_thread_.join();
    }
  }
}

// ---------------------------------------------------------------------------
// Connect, Send, Close
// ---------------------------------------------------------------------------

void KcpClient::Connect(const std::string& url) {
  // The query carries the access token: it never reaches the log.
  ZLOG(LS_INFO) << "connect url: " << KcpUrl::Redacted(url);
  // Comes first because the failures below, even an empty URL, are reported through the event
  // queue.
  StartEventThread();
  if (url.empty()) {
    ZLOG(LS_ERROR) << "connect error: " << kEmptyUrl;
    PostFail(kEmptyUrl);
    return;
  }
  KcpUrl parsed = KcpUrl::Parse(url);
  // The query is taken as parsed: "token=abc" gives the login text "AUTHtoken=abc".
  login_text_ = "AUTH" + parsed.auth;
  ZLOG(LS_INFO) << "connect protocol: " << parsed.scheme << " auth: AUTH<"
                << parsed.auth.size() << " bytes>";
  if (!parsed.IsKcp()) {
    ZLOG(LS_ERROR) << "protocol not kcp: " << parsed.scheme;
    PostFail(kNotKcp);
    return;
  }
  ZLOG(LS_INFO) << "domain: " << parsed.host;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // An empty host or a negative port ends the test before the lookup, with the same code as a name
  // that does not resolve.
  if (parsed.host.empty() || parsed.port < 0 ||
      ::getaddrinfo(parsed.host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    if (found) ::freeaddrinfo(found);
    ZLOG(LS_ERROR) << "get host name error";
    PostFail(kHostNotResolved);
    return;
  }
  sockaddr_in server{};
  // Takes the first address found. The hints ask for AF_INET, so it has the size of a sockaddr_in.
  std::memcpy(&server, found->ai_addr, sizeof(server));
  ::freeaddrinfo(found);
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &server.sin_addr, ip, sizeof(ip));
  server_ip_ = ip;
  port_ = parsed.port;
  ZLOG(LS_INFO) << "ip: " << server_ip_;
  ZLOG(LS_INFO) << "port: " << port_;
  ZLOG(LS_INFO) << "c_sockfd = " << socket_ << " ip = " << server_ip_ << " port = " << port_;

  {
    // Takes the two locks one after the other, never nested, and keeps just the answers.
    bool missing_open, missing_fail, missing_close;
    {
      std::lock_guard<std::mutex> lock(callback_mu_);
      missing_open = !open_fn_;
      missing_fail = !fail_fn_;
      missing_close = !close_fn_;
    }
    bool missing_message;
    {
      std::lock_guard<std::mutex> lock(message_mu_);
      missing_message = !message_fn_;
    }
    // The first gap in this order decides the code: with no callback at all the result is 401,
    // with close and message missing it is 403.
    int code = missing_open      ? kNoOpenCallback
               : missing_fail    ? kNoFailCallback
               : missing_close   ? kNoCloseCallback
               : missing_message ? kNoMessageCallback
                                 : 0;
    if (code != 0) {
      // Indexed by the distance from kNoOpenCallback, so the texts must keep the order of the
      // codes: 404 - 401 picks the fourth.
      static const char* const kTexts[] = {"c_open_func nullptr: ", "c_fail_func nullptr: ",
                                           "c_close_func nullptr: ", "c_message_func nullptr: "};
      ZLOG(LS_ERROR) << kTexts[code - kNoOpenCallback] << code;
      PostFail(code);
      return;
    }
  }
  if (connected_) {
    // A second Connect must not tear down the link that is running.
    ZLOG(LS_ERROR) << "ALREADY_CREATE";
    PostFail(kAlreadyCreated, /*keep_link=*/true);
    return;
  }
  // Workers of a link that has ended may still be on their way out. They read session_, socket_
  // and server_ without a lock, so they are joined before those change.
  if (workers_started_) JoinWorkers();

  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port_));
  server_ = server;
  // Held in a local until the setup has succeeded, so a failure leaves the previous session and
  // socket as they were.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ZLOG(LS_INFO) << "c_sockfd: " << fd;
  timeval tv{kSocketTimeoutSec, 0};
  // Connected, so that the kernel passes on only the server's datagrams.
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&server_), sizeof(server_)) != 0) {
    if (fd >= 0) ::close(fd);
    ZLOG(LS_ERROR) << "SOKCET_CREATE_FAILED";
    PostFail(kSocketFailed);
    return;
  }
  // The old descriptor is still open while the new one is created, so the two numbers differ and
  // closing the old one cannot hit the new socket.
  ReleaseLink();
  socket_ = fd;
  // Must be true before the workers start, as their loops leave at once when it is false.
  connected_ = true;

  std::random_device device("/dev/urandom");
  // The range is 0 to 2^31 - 1, so the top bit of the conversation number stays clear.
  std::uniform_int_distribution<uint32_t> draw(0, 2147483647u);
  uint32_t conv = draw(device);
  ZLOG(LS_INFO) << "kcp client c_conv: " << conv;

  session_ = std::make_shared<KcpSession>(conv, socket_, server_);
  int init = session_->Init(kResendGrowth);
  if (init != 0) {
    ZLOG(LS_ERROR) << "kcp_session init failed: " << init;
    PostFail(init);
    return;
  }
  // Silence counts from the connect on.
  session_->LastReceiveTime();
  // Queued before the update thread exists, so that its first update sends
  // it; queued after, it could wait for the next tick, which a frozen clock
  // never brings.
  int sent = session_->Send(login_text_);
  ZLOG(LS_INFO) << "send login res: " << sent;
  if (!workers_started_) {
    workers_started_ = true;
    receive_thread_ = std::thread([this] { ReceiveLoop(); });
    message_thread_ = std::thread([this] { MessageLoop(); });
    update_thread_ = std::thread([this] { UpdateLoop(); });
  }
}

// The state is tested from the outside in: 412 without a link, 413 before the open event has run,
// 414 without a session. Other results come from the session unchanged.
int KcpClient::Send(const std::string& text) {
  if (!connected_) {
    ZLOG(LS_WARNING) << "client not ready: " << connected_.load();
    return kNotReady;
  }
  if (!logged_in_) {
    ZLOG(LS_WARNING) << "session not open";
    return kSessionNotOpen;
  }
  if (!session_) {
    ZLOG(LS_WARNING) << "SESSION_CREATE_FAILED";
    return kNoSession;
  }
  int result = session_->Send(text);
  // A request leaves now rather than at the update thread's next tick.
  if (result == 0) session_->Flush();
  return result;
}

// Ends the link without joining a thread, which is why the workers and the event thread may call
// it. close_mu_ lets one caller through; a later one finds connected_ false and gets 419.
int KcpClient::InternalClose(int code) {
  std::lock_guard<std::mutex> lock(close_mu_);
  ZLOG(LS_INFO) << "internal_close code: " << code;
  if (!connected_) {
    ZLOG(LS_INFO) << "close CLINET_NOT_READY";
    return kCloseNotReady;
  }
  connected_ = false;
  logged_in_ = false;
  if (session_) {
    session_->Wake();
    ZLOG(LS_INFO) << "send_logout";
    // UDP may lose a datagram, so the logout is sent and flushed three times, before the shutdown
    // below stops further writes.
    for (int i = 0; i < kLogoutRepeats; ++i) {
      session_->Send(kLogout);
      session_->Flush();
    }
  }
  update_cv_.notify_all();
  ZLOG(LS_INFO) << "shutdown ts: " << rtc::TimeMillis();
  // Shut down only: the receive thread may still be in poll() on the
  // descriptor, which is closed once that thread has been joined.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
  // The exchange lets a single close event through, with the code of whoever ended the link first.
  if (!close_reported_.exchange(true)) PostClose(code);
  return 0;
}

void KcpClient::JoinWorkers() {
  for (std::thread* t : {&receive_thread_, &message_thread_, &update_thread_}) {
    if (!t->joinable()) continue;
    if (t->get_id() == std::this_thread::get_id()) {
      ZLOG(LS_ERROR) << "kcp client closed from its own thread";
      t->detach();
    } else {
      t->join();
    }
  }
  workers_started_ = false;
}

void KcpClient::Close(int code) {
  InternalClose(code);
  ZLOG(LS_INFO) << "closed by destructure.";
  // Set even if no link was up, so that a receive thread which starts late does not post
  // kNotReady.
  close_reported_ = true;
  // The workers go first: events they post on their way out are still run, because the event
  // thread stops when its queue is empty.
  JoinWorkers();
  StopEventThread();
}

bool KcpClient::GetStats(KcpLinkStats* stats) {
  return session_ && session_->GetStats(stats);
}

// Adds what ReceiveLoop turned away by source address to what the session itself rejected.
uint32_t KcpClient::dropped_datagrams() const {
  return foreign_datagrams_.load() + (session_ ? session_->dropped_datagrams() : 0);
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

void KcpClient::ReceiveLoop() {
  if (!connected_) {
    ZLOG(LS_ERROR) << "kcp client not ready";
    // A link closed before this thread got going (a fast time-out) has
    // been reported already; only a thread started without one is a fault.
    if (!close_reported_) PostFail(kNotReady);
    return;
  }
  ZLOG(LS_INFO) << "recvfrom start c_ready while";
  uint8_t buffer[kMaxDatagram];
  while (connected_) {
    // poll, not select: a busy process hands out descriptors past
    // FD_SETSIZE, which an fd_set cannot hold.
    pollfd readable{socket_, POLLIN, 0};
    int ready = ::poll(&readable, 1, kPollWaitMs);
    // poll ends after at most 100 ms, so a close is noticed even when nothing arrives. The
    // shutdown can also make poll return, hence the second look at connected_.
    if (ready <= 0 || !connected_) continue;
    sockaddr_in from{};
    socklen_t from_len = sizeof(from);
    ssize_t n = ::recvfrom(socket_, buffer, sizeof(buffer), 0,
                           reinterpret_cast<sockaddr*>(&from), &from_len);
    // An error, such as a refused port reported on a connected UDP socket, does not end the link;
    // the silence check in UpdateLoop decides that. A result of 0 is an empty datagram and goes on
    // to the session.
    if (n < 0) continue;
    // The socket is connected; this only guards against a kernel that would
    // pass on a datagram queued before the connect.
    if (from_len != sizeof(from) || !SameAddress(from, server_)) {
      ++foreign_datagrams_;
      continue;
    }
    size_t size = static_cast<size_t>(n);
    // This logout is bare text without a KCP header, so it has to be caught before the session
    // parses the bytes.
    if (IsRawLogout(buffer, size)) {
      ZLOG(LS_INFO) << "close by server: " << kLogout;
      InternalClose(kClosedByServer);
      break;
    }
    session_->Input(buffer, size);
    session_->Receive();
  }
  ZLOG(LS_INFO) << "kcp client run exit";
}

void KcpClient::MessageLoop() {
  while (connected_ && session_) {
    std::shared_ptr<KcpMessageQueue::Message> message =
        session_->queue()->Pop(kEventWaitMs);
    // Nothing came within the wait; the loop condition is tested again.
    if (!message) continue;
    if (message->wake) {
      ZLOG(LS_INFO) << "on receive msg: close do nothing ";
      break;
    }
    if (message->bytes.empty()) continue;
    ZLOG(LS_VERBOSE) << "on receive msg: " << message->bytes;
    // Exact matches are control words and are not delivered as messages. Longer text that merely
    // contains "logout" or "login" is passed on.
    if (message->bytes == kLogout) {
      ZLOG(LS_INFO) << "on receive msg: logout";
      InternalClose(kClosedByServer);
      break;
    }
    if (message->bytes == kLogin) {
      PostOpen();
      continue;
    }
    // Delivered on the event thread too, so that messages never overtake the
    // open callback that the login answer posted.
    PostMessage(std::move(message->bytes));
  }
  ZLOG(LS_INFO) << "message_cb exit";
}

void KcpClient::UpdateLoop() {
  int pause = kUpdatePauseMs;
  while (connected_) {
    uint32_t t0 = rtc::Time32();
    session_->Update();
    uint32_t t1 = rtc::Time32();
    int32_t d = static_cast<int32_t>(t1 - t0);
    // The pause fills a 10 ms period: an update that took 3 ms is followed by 7 ms, one that took
    // 15 ms by none. For 0 or exactly 10 ms the previous pause stays.
    if (d > kUpdatePauseMs) {
      pause = 0;
    } else if (d > 0 && d < kUpdatePauseMs) {
      pause = kUpdatePauseMs - d;
    }
    uint32_t last = session_->LastReceiveTime();
    // Both times are the same 32-bit millisecond clock: compare by difference.
    int32_t silence = static_cast<int32_t>(t1 - last);
    // The limit itself is still allowed: with 10000 ms the time-out comes at 10001. A negative
    // difference means that a datagram arrived after t1 was read. The exchange keeps later rounds
    // from reporting again.
    if (silence > 0 && silence > timeout_ms_ && !timeout_reported_.exchange(true)) {
      ZLOG(LS_WARNING) << t0 << " " << last << " kcp client connect timeout";
      // After login the link closes here, with a close event alone. Before login the event thread
      // closes it, so this loop may run on for a few rounds.
      if (logged_in_) {
        InternalClose(kSilenceTimeout);
      } else {
        PostFail(kConnectTimeout);
      }
    }
    if (!connected_) break;
    std::unique_lock<std::mutex> lock(update_mu_);
    // The wait lasts at most 10 ms, which also bounds how long the loop takes to see a close.
    update_cv_.wait_for(lock, std::chrono::milliseconds(pause),
                        [this] { return !connected_.load(); });
  }
  ZLOG(LS_INFO) << "update exit";
}

}  // namespace zelk
