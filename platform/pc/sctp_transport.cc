#include "pc/sctp_transport.h"

#include <arpa/inet.h>
#include <usrsctp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "pc/dcep_message.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace cricket {

namespace {

constexpr uint32_t MSG_SCTP_TIMERS = 1;
constexpr int kTimerIntervalMs = 10;
constexpr int kStreams = 1024;
// Large enough for a 1 MiB message between two of our peers.
constexpr int kSocketBuffer = 2 * 1024 * 1024;
constexpr uint32_t kSendThreshold = kSocketBuffer / 2;
// A message reassembled from parts may not grow past this.
constexpr size_t kMaxReassembly = 16 * 1024 * 1024;
// Retransmission time-outs fit for the round trips of a call rather than
// the library's one-second floor and three-second start: a lost last
// message, which only a time-out repairs, costs a fifth of a second on a LAN.
constexpr uint32_t kRtoInitialMs = 500;
constexpr uint32_t kRtoMinMs = 200;
constexpr uint32_t kRtoMaxMs = 10000;
// Acknowledge every second packet at once and a lone one after this; the
// library's 200 ms held back every single-packet round trip.
constexpr uint32_t kSackDelayMs = 20;
constexpr uint32_t kSackFrequency = 2;

// usrsctp reaches transports by the id it was given, through this table,
// so that a callback for a transport that is gone finds nothing.
std::mutex g_mu;
std::map<uintptr_t, SctpTransport*>* g_transports = nullptr;
std::atomic<uintptr_t> g_next_id{1};
int64_t g_last_timer_ms = 0;

std::map<uintptr_t, rtc::Thread*>* g_threads = nullptr;

SctpTransport* Find(uintptr_t id, rtc::Thread** thread_out = nullptr) {
  auto it = g_transports->find(id);
  if (it == g_transports->end()) return nullptr;
  if (thread_out) *thread_out = (*g_threads)[id];
  return it->second;
}

// Runs `f` on the transport's thread if the transport is still there then.
template <class F>
void PostToTransport(uintptr_t id, F f) {
  rtc::Thread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!Find(id, &thread)) return;
  }
  thread->PostTask(RTC_FROM_HERE, [id, f]() mutable {
    SctpTransport* t;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      t = Find(id);
    }
    // Removal happens on this same thread, so `t` stays valid here.
    if (t) f(t);
  });
}

int OnSctpOutboundPacket(void* addr, void* data, size_t length, uint8_t, uint8_t) {
  std::string packet(static_cast<const char*>(data), length);
  PostToTransport(reinterpret_cast<uintptr_t>(addr),
                  [packet](SctpTransport* t) { t->HandleOutgoingPacket(packet); });
  return 0;
}

int OnSctpInboundPacket(struct socket*, union sctp_sockstore, void* data, size_t datalen,
                        struct sctp_rcvinfo rcv, int flags, void* ulp_info) {
  if (!data) return 1;
  std::string bytes(static_cast<const char*>(data), datalen);
  free(data);  // usrsctp hands over ownership
  int sid = rcv.rcv_sid;
  uint32_t ppid = ntohl(rcv.rcv_ppid);
  PostToTransport(reinterpret_cast<uintptr_t>(ulp_info), [bytes, sid, ppid, flags](SctpTransport* t) {
    t->HandleReceived(bytes, sid, ppid, flags);
  });
  return 1;
}

int OnSctpSendSpace(struct socket*, uint32_t, void* ulp_info) {
  PostToTransport(reinterpret_cast<uintptr_t>(ulp_info),
                  [](SctpTransport* t) { t->HandleSendSpace(); });
  return 0;
}

void InitUsrsctpOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_transports = new std::map<uintptr_t, SctpTransport*>();
    g_threads = new std::map<uintptr_t, rtc::Thread*>();
    // No threads of its own: timers come from our clock.
    usrsctp_init_nothreads(0, &OnSctpOutboundPacket, nullptr);
    usrsctp_sysctl_set_sctp_ecn_enable(0);
    g_last_timer_ms = rtc::TimeMillis();
  });
}

template <class T>
bool SetOpt(struct socket* s, int level, int name, const T& value) {
  return usrsctp_setsockopt(s, level, name, &value, sizeof(value)) == 0;
}

}  // namespace

SctpTransport::SctpTransport(rtc::Thread* network_thread, DtlsTransport* dtls)
    : network_thread_(network_thread), dtls_(dtls), id_(g_next_id++) {
  InitUsrsctpOnce();
  {
    std::lock_guard<std::mutex> lock(g_mu);
    (*g_transports)[id_] = this;
    (*g_threads)[id_] = network_thread_;
  }
  usrsctp_register_address(reinterpret_cast<void*>(id_));
  dtls_->SignalDtlsState.connect(this, &SctpTransport::OnDtlsState);
  dtls_->SignalReadPacket.connect(this, &SctpTransport::OnDtlsPacket);
}

SctpTransport::~SctpTransport() {
  ClearMessages();
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_transports->erase(id_);
    g_threads->erase(id_);
  }
  if (sock_) {
    usrsctp_shutdown(sock_, SHUT_RDWR);
    usrsctp_close(sock_);
  }
  usrsctp_deregister_address(reinterpret_cast<void*>(id_));
}

bool SctpTransport::Start(int local_port, int remote_port, int max_message_size) {
  if (started_) return local_port == local_port_ && remote_port == remote_port_;
  if (local_port <= 0 || local_port > 65535 || remote_port <= 0 || remote_port > 65535) {
    return false;
  }
  local_port_ = local_port;
  remote_port_ = remote_port;
  // usrsctp refuses a message larger than the send buffer only once it is
  // queued; refusing it at Send keeps a peer's generous limit from losing it.
  if (max_message_size > 0) max_message_size_ = std::min(max_message_size, kSocketBuffer);
  if (!OpenSocket()) return false;
  started_ = true;
  ScheduleTimers();
  if (dtls_->writable()) Connect();
  return true;
}

bool SctpTransport::OpenSocket() {
  sock_ = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, &OnSctpInboundPacket,
                         &OnSctpSendSpace, kSendThreshold, reinterpret_cast<void*>(id_));
  if (!sock_) {
    RTC_LOG(LS_ERROR) << "SCTP: socket failed: " << errno;
    return false;
  }
  bool ok = usrsctp_set_non_blocking(sock_, 1) == 0;
  struct linger linger_opt = {1, 0};
  ok = ok && SetOpt(sock_, SOL_SOCKET, SO_LINGER, linger_opt);
  ok = ok && SetOpt(sock_, SOL_SOCKET, SO_SNDBUF, kSocketBuffer);
  ok = ok && SetOpt(sock_, SOL_SOCKET, SO_RCVBUF, kSocketBuffer);
  struct sctp_assoc_value reset = {};
  reset.assoc_id = SCTP_ALL_ASSOC;
  reset.assoc_value = SCTP_ENABLE_RESET_STREAM_REQ;
  ok = ok && SetOpt(sock_, IPPROTO_SCTP, SCTP_ENABLE_STREAM_RESET, reset);
  uint32_t nodelay = 1;
  ok = ok && SetOpt(sock_, IPPROTO_SCTP, SCTP_NODELAY, nodelay);
  int on = 1;
  ok = ok && SetOpt(sock_, IPPROTO_SCTP, SCTP_RECVRCVINFO, on);
  struct sctp_rtoinfo rto = {};
  rto.srto_assoc_id = SCTP_FUTURE_ASSOC;
  rto.srto_initial = kRtoInitialMs;
  rto.srto_min = kRtoMinMs;
  rto.srto_max = kRtoMaxMs;
  ok = ok && SetOpt(sock_, IPPROTO_SCTP, SCTP_RTOINFO, rto);
  struct sctp_sack_info sack = {};
  sack.sack_assoc_id = SCTP_FUTURE_ASSOC;
  sack.sack_delay = kSackDelayMs;
  sack.sack_freq = kSackFrequency;
  ok = ok && SetOpt(sock_, IPPROTO_SCTP, SCTP_DELAYED_SACK, sack);
  struct sctp_initmsg init = {};
  init.sinit_num_ostreams = kStreams;
  init.sinit_max_instreams = kStreams;
  ok = ok && SetOpt(sock_, IPPROTO_SCTP, SCTP_INITMSG, init);
  for (uint16_t type : {SCTP_ASSOC_CHANGE, SCTP_SEND_FAILED_EVENT, SCTP_SENDER_DRY_EVENT,
                        SCTP_STREAM_RESET_EVENT}) {
    struct sctp_event ev = {};
    ev.se_assoc_id = SCTP_ALL_ASSOC;
    ev.se_on = 1;
    ev.se_type = type;
    ok = ok && SetOpt(sock_, IPPROTO_SCTP, SCTP_EVENT, ev);
  }
  struct sockaddr_conn local = {};
  local.sconn_family = AF_CONN;
  local.sconn_port = htons(static_cast<uint16_t>(local_port_));
  local.sconn_addr = reinterpret_cast<void*>(id_);
  ok = ok && usrsctp_bind(sock_, reinterpret_cast<struct sockaddr*>(&local), sizeof(local)) == 0;
  if (!ok) {
    RTC_LOG(LS_ERROR) << "SCTP: socket setup failed: " << errno;
    usrsctp_close(sock_);
    sock_ = nullptr;
  }
  return ok;
}

void SctpTransport::Connect() {
  if (!sock_ || connect_sent_) return;
  connect_sent_ = true;
  struct sockaddr_conn remote = {};
  remote.sconn_family = AF_CONN;
  remote.sconn_port = htons(static_cast<uint16_t>(remote_port_));
  remote.sconn_addr = reinterpret_cast<void*>(id_);
  int r = usrsctp_connect(sock_, reinterpret_cast<struct sockaddr*>(&remote), sizeof(remote));
  if (r < 0 && errno != EINPROGRESS) {
    RTC_LOG(LS_ERROR) << "SCTP: connect failed: " << errno;
  }
}

void SctpTransport::OnDtlsState(DtlsTransport*, webrtc::DtlsTransportState,
                                webrtc::DtlsTransportState state) {
  if (state == webrtc::DtlsTransportState::kConnected && started_) Connect();
  if ((state == webrtc::DtlsTransportState::kClosed ||
       state == webrtc::DtlsTransportState::kFailed) &&
      associated_) {
    associated_ = false;
    ready_to_send_ = false;
    SignalClosedAbruptly();
  }
}

void SctpTransport::OnDtlsPacket(DtlsTransport*, const char* data, size_t len, int64_t) {
  if (!sock_) return;
  // usrsctp checks the CRC32c and drops what does not parse.
  usrsctp_conninput(reinterpret_cast<void*>(id_), data, len, 0);
}

void SctpTransport::HandleOutgoingPacket(const std::string& packet) {
  if (dtls_->SendPacket(packet.data(), packet.size()) < 0) {
    RTC_LOG(LS_VERBOSE) << "SCTP: packet not sent, DTLS not writable";
  }
}

void SctpTransport::ScheduleTimers() {
  network_thread_->PostDelayed(RTC_FROM_HERE, kTimerIntervalMs, this, MSG_SCTP_TIMERS);
}

void SctpTransport::OnMessage(rtc::Message* msg) {
  if (msg->message_id != MSG_SCTP_TIMERS) return;
  uint32_t elapsed = 0;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    int64_t now = rtc::TimeMillis();
    if (now > g_last_timer_ms) {
      elapsed = static_cast<uint32_t>(now - g_last_timer_ms);
    }
    // A clock that went back (a test's fake clock replaced by the next one)
    // restarts the count instead of freezing every timer until it catches up.
    g_last_timer_ms = now;
  }
  if (elapsed) usrsctp_handle_timers(elapsed);
  ScheduleTimers();
}

bool SctpTransport::OpenStream(int sid) {
  if (sid < 0 || sid >= kStreams) return false;
  open_streams_.insert(sid);
  reset_sent_.erase(sid);
  reset_received_.erase(sid);
  return true;
}

bool SctpTransport::ResetStream(int sid) {
  if (!sock_ || !open_streams_.count(sid) || reset_sent_.count(sid)) return false;
  std::vector<uint8_t> buf(sizeof(struct sctp_reset_streams) + sizeof(uint16_t));
  auto* rs = reinterpret_cast<struct sctp_reset_streams*>(buf.data());
  rs->srs_assoc_id = SCTP_ALL_ASSOC;
  rs->srs_flags = SCTP_STREAM_RESET_OUTGOING;
  rs->srs_number_streams = 1;
  rs->srs_stream_list[0] = static_cast<uint16_t>(sid);
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_RESET_STREAMS, rs,
                         static_cast<socklen_t>(buf.size())) != 0) {
    RTC_LOG(LS_WARNING) << "SCTP: reset of stream " << sid << " failed: " << errno;
    return false;
  }
  reset_sent_.insert(sid);
  return true;
}

SendDataResult SctpTransport::SendData(const SendDataParams& params, const std::string& payload) {
  if (!sock_ || !associated_) return SendDataResult::kError;
  if (payload.size() > static_cast<size_t>(max_message_size_) && params.ppid != webrtc::kPpidDcep) {
    return SendDataResult::kError;
  }
  uint32_t ppid = params.ppid;
  std::string bytes = payload;
  // SCTP cannot carry an empty message: a single byte stands in for it.
  if (bytes.empty()) {
    ppid = ppid == webrtc::kPpidBinary ? webrtc::kPpidBinaryEmpty : webrtc::kPpidTextEmpty;
    bytes.assign(1, '\0');
  }
  struct sctp_sendv_spa spa = {};
  spa.sendv_flags = SCTP_SEND_SNDINFO_VALID;
  spa.sendv_sndinfo.snd_sid = static_cast<uint16_t>(params.sid);
  spa.sendv_sndinfo.snd_ppid = htonl(ppid);
  spa.sendv_sndinfo.snd_flags = SCTP_EOR | (params.ordered ? 0 : SCTP_UNORDERED);
  if (params.max_rtx_count || params.max_rtx_ms) {
    spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
    spa.sendv_prinfo.pr_policy = params.max_rtx_count ? SCTP_PR_SCTP_RTX : SCTP_PR_SCTP_TTL;
    spa.sendv_prinfo.pr_value =
        static_cast<uint32_t>(params.max_rtx_count ? *params.max_rtx_count : *params.max_rtx_ms);
  }
  ssize_t r = usrsctp_sendv(sock_, bytes.data(), bytes.size(), nullptr, 0, &spa, sizeof(spa),
                            SCTP_SENDV_SPA, 0);
  if (r < 0) {
    if (errno == EWOULDBLOCK || errno == EAGAIN) {
      ready_to_send_ = false;
      return SendDataResult::kBlock;
    }
    RTC_LOG(LS_WARNING) << "SCTP: send failed: " << errno;
    return SendDataResult::kError;
  }
  return SendDataResult::kSuccess;
}

void SctpTransport::HandleReceived(const std::string& data, int sid, uint32_t ppid, int flags) {
  if (flags & MSG_NOTIFICATION) {
    HandleNotification(data);
    return;
  }
  std::string& part = partial_[sid];
  if (part.size() + data.size() > kMaxReassembly) {
    RTC_LOG(LS_WARNING) << "SCTP: message on stream " << sid << " too large, dropped";
    partial_.erase(sid);
    return;
  }
  part += data;
  if (!(flags & MSG_EOR)) return;
  std::string message;
  message.swap(part);
  partial_.erase(sid);
  if (ppid == webrtc::kPpidTextEmpty || ppid == webrtc::kPpidBinaryEmpty) {
    message.clear();
    ppid = ppid == webrtc::kPpidTextEmpty ? webrtc::kPpidText : webrtc::kPpidBinary;
  }
  SignalDataReceived(sid, ppid, message);
}

void SctpTransport::HandleNotification(const std::string& data) {
  if (data.size() < sizeof(sctp_notification::sn_header)) return;
  union sctp_notification n;
  std::memset(&n, 0, sizeof(n));
  std::memcpy(&n, data.data(), std::min(data.size(), sizeof(n)));
  switch (n.sn_header.sn_type) {
    case SCTP_ASSOC_CHANGE:
      if (n.sn_assoc_change.sac_state == SCTP_COMM_UP) {
        RTC_LOG(LS_INFO) << "SCTP: association up";
        associated_ = true;
        ready_to_send_ = true;
        SignalAssociationChangeCommunicationUp();
        SignalReadyToSendData();
      } else if (n.sn_assoc_change.sac_state == SCTP_COMM_LOST ||
                 n.sn_assoc_change.sac_state == SCTP_SHUTDOWN_COMP) {
        RTC_LOG(LS_INFO) << "SCTP: association lost";
        associated_ = false;
        ready_to_send_ = false;
        SignalClosedAbruptly();
      }
      break;
    case SCTP_SENDER_DRY_EVENT:
      HandleSendSpace();
      break;
    case SCTP_STREAM_RESET_EVENT: {
      // The header is followed by the list of streams; read it from the
      // bytes we have, not past them.
      const size_t header = offsetof(struct sctp_stream_reset_event, strreset_stream_list);
      if (data.size() < header) break;
      uint16_t flags = n.sn_strreset_event.strreset_flags;
      size_t count = (data.size() - header) / sizeof(uint16_t);
      for (size_t i = 0; i < count; ++i) {
        uint16_t sid;
        std::memcpy(&sid, data.data() + header + i * sizeof(uint16_t), sizeof(sid));
        if (flags & (SCTP_STREAM_RESET_DENIED | SCTP_STREAM_RESET_FAILED)) continue;
        if (flags & SCTP_STREAM_RESET_INCOMING_SSN) {
          reset_received_.insert(sid);
          if (!reset_sent_.count(sid)) {
            SignalClosingProcedureStartedRemotely(sid);
            ResetStream(sid);
          }
        }
        if (flags & SCTP_STREAM_RESET_OUTGOING_SSN) reset_sent_.insert(sid);
        if (reset_sent_.count(sid) && reset_received_.count(sid) && open_streams_.count(sid)) {
          open_streams_.erase(sid);
          reset_sent_.erase(sid);
          reset_received_.erase(sid);
          SignalClosingProcedureComplete(sid);
        }
      }
      break;
    }
    default:
      break;
  }
}

void SctpTransport::HandleSendSpace() {
  if (!associated_ || ready_to_send_) return;
  ready_to_send_ = true;
  SignalReadyToSendData();
}

}  // namespace cricket
