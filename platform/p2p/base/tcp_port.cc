#include "p2p/base/tcp_port.h"

#include <vector>

#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace cricket {

namespace {
// Host TCP candidates rank below UDP ones (RFC 6544 4.2).
constexpr uint32_t kTcpHostTypePreference = 90;
constexpr size_t kMaxFrame = 65535;
// What one stream may hold for a slow peer before packets are dropped.
constexpr size_t kMaxOutBuffer = 1 << 20;
constexpr size_t kMaxInBuffer = 2 * (kMaxFrame + 2);
constexpr int kMaxReadsPerEvent = 64;
}  // namespace

TCPPort::TCPPort(rtc::SocketFactory* factory, const rtc::IPAddress& ip, const std::string& ufrag,
                 const std::string& pwd, uint16_t local_preference)
    : factory_(factory), local_preference_(local_preference) {
  for (Candidate* c : {&passive_, &active_}) {
    c->set_component(ICE_CANDIDATE_COMPONENT_RTP);
    c->set_protocol(TCP_PROTOCOL_NAME);
    c->set_username(ufrag);
    c->set_password(pwd);
    c->set_type(LOCAL_PORT_TYPE);
  }
  passive_.set_address(rtc::SocketAddress(ip, 0));
  passive_.set_tcptype(TCPTYPE_PASSIVE_STR);
  active_.set_address(rtc::SocketAddress(ip, 9));  // RFC 6544 4.5: the discard port
  active_.set_tcptype(TCPTYPE_ACTIVE_STR);
}

TCPPort::~TCPPort() {
  conns_.clear();
  listener_.reset();
}

bool TCPPort::Init() {
  const rtc::IPAddress ip = passive_.address().ipaddr();
  listener_.reset(factory_->CreateAsyncSocket(ip.family(), SOCK_STREAM));
  if (!listener_ || listener_->Bind(rtc::SocketAddress(ip, 0)) != 0 || listener_->Listen(5) != 0) {
    RTC_LOG(LS_WARNING) << "TCP listen on " << ip.ToString() << " failed";
    listener_.reset();
    return false;
  }
  listener_->SignalReadEvent.connect(this, &TCPPort::OnAccept);
  passive_.set_address(listener_->GetLocalAddress());
  // Passive and active share the direction-neutral part of the preference.
  uint32_t pref = local_preference_;
  passive_.set_priority(Candidate::ComputePriority(kTcpHostTypePreference, pref, 1));
  active_.set_priority(Candidate::ComputePriority(kTcpHostTypePreference, pref, 1));
  std::string foundation = std::to_string(rtc::CreateRandomId() & 0x7FFFFFFF);
  passive_.set_foundation(foundation);
  active_.set_foundation(foundation);
  return true;
}

void TCPPort::Attach(Stream* s) {
  s->socket->SignalConnectEvent.connect(this, &TCPPort::OnConnect);
  s->socket->SignalReadEvent.connect(this, &TCPPort::OnRead);
  s->socket->SignalWriteEvent.connect(this, &TCPPort::OnWrite);
  s->socket->SignalCloseEvent.connect(this, &TCPPort::OnClose);
}

void TCPPort::ConnectTo(const rtc::SocketAddress& remote) {
  if (conns_.count(remote)) return;
  auto s = std::make_unique<Stream>();
  s->remote = remote;
  s->socket.reset(factory_->CreateAsyncSocket(remote.family(), SOCK_STREAM));
  if (!s->socket) return;
  s->socket->Bind(rtc::SocketAddress(passive_.address().ipaddr(), 0));
  Attach(s.get());
  int r = s->socket->Connect(remote);
  if (r != 0 && !s->socket->IsBlocking()) {
    RTC_LOG(LS_WARNING) << "TCP connect to " << remote.ToString() << " failed: "
                        << s->socket->GetError();
    return;
  }
  s->connected = r == 0;
  conns_[remote] = std::move(s);
}

void TCPPort::OnAccept(rtc::AsyncSocket* listener) {
  for (int i = 0; i < 16; ++i) {
    rtc::SocketAddress from;
    rtc::AsyncSocket* raw = listener->Accept(&from);
    if (!raw) return;
    auto s = std::make_unique<Stream>();
    s->socket.reset(raw);
    s->remote = from;
    s->connected = true;
    Attach(s.get());
    conns_[from] = std::move(s);  // a new connection from the same address replaces the old
  }
}

TCPPort::Stream* TCPPort::FindBySocket(rtc::AsyncSocket* socket) {
  for (auto& [addr, s] : conns_) {
    if (s->socket.get() == socket) return s.get();
  }
  return nullptr;
}

void TCPPort::OnConnect(rtc::AsyncSocket* socket) {
  Stream* s = FindBySocket(socket);
  if (!s) return;
  s->connected = true;
  Flush(s);
}

void TCPPort::OnWrite(rtc::AsyncSocket* socket) {
  Stream* s = FindBySocket(socket);
  if (s) Flush(s);
}

void TCPPort::Flush(Stream* s) {
  while (s->connected && !s->out.empty()) {
    int n = s->socket->Send(s->out.data(), s->out.size());
    if (n <= 0) return;
    s->out.erase(0, static_cast<size_t>(n));
  }
}

int TCPPort::SendToSocket(const void* data, size_t len, const rtc::SocketAddress& addr) {
  auto it = conns_.find(addr);
  if (it == conns_.end() || len > kMaxFrame) {
    error_ = it == conns_.end() ? ENOTCONN : EMSGSIZE;
    return -1;
  }
  Stream* s = it->second.get();
  if (s->out.size() + len + 2 > kMaxOutBuffer) {
    error_ = EWOULDBLOCK;
    return -1;
  }
  s->out.push_back(static_cast<char>(len >> 8));
  s->out.push_back(static_cast<char>(len & 0xFF));
  s->out.append(static_cast<const char*>(data), len);
  Flush(s);
  return static_cast<int>(len);
}

void TCPPort::OnRead(rtc::AsyncSocket* socket) {
  Stream* s = FindBySocket(socket);
  if (!s) return;
  rtc::SocketAddress remote = s->remote;
  char buf[65536];
  for (int i = 0; i < kMaxReadsPerEvent; ++i) {
    int n = socket->Recv(buf, sizeof(buf), nullptr);
    if (n <= 0) break;
    s->in.append(buf, static_cast<size_t>(n));
    // Whole frames go up; a peer that floods us with a partial one is cut.
    std::vector<std::string> frames;
    size_t pos = 0;
    while (s->in.size() - pos >= 2) {
      size_t len = (static_cast<uint8_t>(s->in[pos]) << 8) | static_cast<uint8_t>(s->in[pos + 1]);
      if (s->in.size() - pos - 2 < len) break;
      frames.push_back(s->in.substr(pos + 2, len));
      pos += 2 + len;
    }
    s->in.erase(0, pos);
    bool overflow = s->in.size() > kMaxInBuffer;
    for (const std::string& f : frames) {
      DeliverPacket(f.data(), f.size(), remote, -1);
      if (!conns_.count(remote)) return;  // closed by a handler
    }
    if (overflow) {
      Drop(socket);
      return;
    }
  }
}

void TCPPort::OnClose(rtc::AsyncSocket* socket, int) { Drop(socket); }

void TCPPort::Drop(rtc::AsyncSocket* socket) {
  for (auto it = conns_.begin(); it != conns_.end(); ++it) {
    if (it->second->socket.get() != socket) continue;
    // The socket is inside its own signal: free it after the emission.
    std::shared_ptr<Stream> dead(it->second.release());
    conns_.erase(it);
    dead->socket->SignalConnectEvent.disconnect(this);
    dead->socket->SignalReadEvent.disconnect(this);
    dead->socket->SignalWriteEvent.disconnect(this);
    dead->socket->SignalCloseEvent.disconnect(this);
    rtc::Thread::Current()->PostTask(RTC_FROM_HERE, [dead]() {});
    return;
  }
}

}  // namespace cricket
