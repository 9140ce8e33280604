#include "tests/service/kcp_node/kcp_node.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

constexpr size_t kMaxDatagram = 1500;
constexpr size_t kMinFirstDatagram = 4 + 4;  // index and conv
constexpr size_t kMaxConns = 256;
constexpr uint32_t kForgetAfterMs = 60000;
constexpr uint32_t kForgetClosedAfterMs = 3000;
constexpr int kResendGrowth = 40;
constexpr char kAuth[] = "AUTH";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HexDecode(const std::string& hex, std::vector<uint8_t>* out) {
  if (hex.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexValue(hex[i]);
    int lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

}  // namespace

KcpNode::KcpNode() = default;

KcpNode::~KcpNode() {
  conns_.clear();
  if (socket_ >= 0) ::close(socket_);
}

bool KcpNode::Start(const std::string& host, int port) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (socket_ < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
  socklen_t len = sizeof(addr);
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  return true;
}

std::string KcpNode::PercentDecode(const std::string& text, bool* ok) {
  std::string out;
  *ok = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
      continue;
    }
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      // A stray "%" stays as it is.
      *ok = false;
      out.push_back(c);
      continue;
    }
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

Json::Value KcpNode::ParseQuery(const std::string& query) {
  Json::Value params(Json::objectValue);
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      bool ok_key = true;
      bool ok_value = true;
      std::string key = PercentDecode(pair.substr(0, eq), &ok_key);
      std::string value =
          eq == std::string::npos ? std::string() : PercentDecode(pair.substr(eq + 1), &ok_value);
      params[key] = value;
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return params;
}

std::string KcpNode::AddressText(const sockaddr_in& addr) {
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof(ip));
  return std::string(ip) + ":" + std::to_string(ntohs(addr.sin_port));
}

uint64_t KcpNode::Key(const sockaddr_in& addr) {
  return (static_cast<uint64_t>(addr.sin_addr.s_addr) << 16) | addr.sin_port;
}

void KcpNode::Emit(const Json::Value& event) {
  if (sink_) sink_(event);
}

void KcpNode::EmitDropped(const Conn* conn, const sockaddr_in& from, size_t size) {
  if (!conn) ++dropped_;
  Json::Value e;
  e["event"] = "dropped";
  if (conn) e["conn"] = conn->id;
  e["peer"] = AddressText(from);
  e["size"] = static_cast<Json::UInt>(size);
  Emit(e);
}

void KcpNode::Poll(int wait_ms) {
  pollfd p{socket_, POLLIN, 0};
  int ready = ::poll(&p, 1, wait_ms);
  if (ready > 0 && (p.revents & POLLIN)) {
    uint8_t buffer[kMaxDatagram];
    for (int i = 0; i < 256; ++i) {
      sockaddr_in from{};
      socklen_t from_len = sizeof(from);
      ssize_t n = ::recvfrom(socket_, buffer, sizeof(buffer), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n < 0) break;
      if (!silent_) OnDatagram(buffer, static_cast<size_t>(n), from);
    }
  }
  if (silent_) return;
  uint32_t now = rtc::Time32();
  for (auto& entry : conns_) {
    Conn* conn = entry.second.get();
    // A closed conversation still retransmits its last words for a while.
    conn->session->Update();
    if (!conn->closed) Drain(conn);
  }
  Forget(now);
}

void KcpNode::Forget(uint32_t now) {
  for (auto it = conns_.begin(); it != conns_.end();) {
    const Conn& c = *it->second;
    int32_t quiet = static_cast<int32_t>(now - c.last_heard);
    if (quiet > static_cast<int32_t>(c.closed ? kForgetClosedAfterMs : kForgetAfterMs)) {
      it = conns_.erase(it);
    } else {
      ++it;
    }
  }
}

void KcpNode::OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from) {
  uint64_t key = Key(from);
  auto it = conns_.find(key);
  Conn* conn = nullptr;
  if (it != conns_.end() && it->second->closed && size >= kMinFirstDatagram &&
      KcpGetU32(data + 4) != it->second->session->conv()) {
    // A new conversation from the address of one that logged out: its client
    // is gone and a new one got the freed port.
    conns_.erase(it);
    it = conns_.end();
  }
  if (it == conns_.end()) {
    // A new peer: its first datagram must name a conversation and parse.
    if (size < kMinFirstDatagram || conns_.size() >= kMaxConns) {
      EmitDropped(nullptr, from, size);
      return;
    }
    uint32_t conv = KcpGetU32(data + 4);
    auto fresh = std::make_unique<Conn>();
    fresh->peer = from;
    fresh->session = std::make_unique<KcpSession>(conv, socket_, from);
    fresh->session->Init(kResendGrowth);
    // Starts the engine's clock, so that an answer can be flushed at once.
    fresh->session->Update();
    fresh->session->Input(data, size);
    if (fresh->session->dropped_datagrams() != 0) {
      EmitDropped(nullptr, from, size);
      return;
    }
    fresh->id = next_id_++;
    fresh->last_heard = rtc::Time32();
    conn = fresh.get();
    conns_[key] = std::move(fresh);
    Json::Value e;
    e["event"] = "accept";
    e["conn"] = conn->id;
    e["peer"] = AddressText(from);
    e["conv"] = static_cast<Json::UInt>(conv);
    Emit(e);
    Drain(conn);
    return;
  }
  conn = it->second.get();
  conn->last_heard = rtc::Time32();
  uint32_t before = conn->session->dropped_datagrams();
  conn->session->Input(data, size);
  if (conn->session->dropped_datagrams() != before) EmitDropped(conn, from, size);
  // A closed conversation takes acks but delivers nothing more.
  if (!conn->closed) Drain(conn);
}

void KcpNode::Drain(Conn* conn) {
  conn->session->Receive();
  while (!conn->closed && conn->session->queue()->size() > 0) {
    std::shared_ptr<KcpMessageQueue::Message> m = conn->session->queue()->Pop(0);
    if (!m || m->wake) continue;
    OnMessage(conn, m->bytes);
  }
}

void KcpNode::OnMessage(Conn* conn, const std::string& text) {
  Json::Value e;
  e["conn"] = conn->id;
  if (!conn->logged_in) {
    if (text.compare(0, 4, kAuth) != 0) {
      e["event"] = "bad_login";
      e["text"] = text;
      Emit(e);
      conn->session->Send("logout");
      conn->session->Flush();
      conn->closed = true;
      return;
    }
    std::string query = text.substr(4);
    e["event"] = "login";
    e["auth"] = query;
    e["params"] = ParseQuery(query);
    e["peer"] = AddressText(conn->peer);
    e["conv"] = static_cast<Json::UInt>(conn->session->conv());
    e["refused"] = refuse_;
    Emit(e);
    if (refuse_) {
      conn->session->Send("logout");
      conn->session->Flush();
      conn->closed = true;
      return;
    }
    conn->logged_in = true;
    conn->session->Send("login");
    conn->session->Flush();
    return;
  }
  if (text == "logout") {
    e["event"] = "logout";
    Emit(e);
    conn->closed = true;
    return;
  }
  if (echo_) {
    conn->session->Send(text);
    conn->session->Flush();
    return;
  }
  e["event"] = "message";
  e["text"] = text;
  Emit(e);
}

KcpNode::Conn* KcpNode::Find(const Json::Value& which) {
  Conn* found = nullptr;
  if (which.isNull() || (which.isString() && which.asString() == "latest")) {
    for (auto& entry : conns_) {
      Conn* c = entry.second.get();
      if (!c->closed && (!found || c->id > found->id)) found = c;
    }
    return found;
  }
  if (!which.isInt()) return nullptr;
  for (auto& entry : conns_) {
    if (entry.second->id == which.asInt()) return entry.second.get();
  }
  return nullptr;
}

bool KcpNode::Command(const Json::Value& command, std::string* error) {
  if (!command.isObject() || !command["cmd"].isString()) {
    *error = "a command is an object with \"cmd\"";
    return false;
  }
  const std::string cmd = command["cmd"].asString();
  if (cmd == "silent" || cmd == "echo" || cmd == "refuse") {
    bool on = command.get("on", true).asBool();
    (cmd == "silent" ? silent_ : cmd == "echo" ? echo_ : refuse_) = on;
    return true;
  }
  if (cmd == "stats") {
    Json::Value e;
    e["event"] = "stats";
    e["dropped"] = dropped_;
    e["conns"] = Json::Value(Json::arrayValue);
    for (auto& entry : conns_) {
      Json::Value c;
      c["conn"] = entry.second->id;
      c["dropped"] = entry.second->session->dropped_datagrams();
      c["logged_in"] = entry.second->logged_in;
      c["closed"] = entry.second->closed;
      c["peer"] = AddressText(entry.second->peer);
      e["conns"].append(c);
    }
    Emit(e);
    return true;
  }
  Conn* conn = Find(command["conn"]);
  if (!conn) {
    *error = "no such connection";
    return false;
  }
  if (cmd == "send") {
    // "hex" carries any bytes, invalid UTF-8 included, which JSON text cannot.
    std::string text;
    std::vector<uint8_t> bytes;
    if (command["text"].isString()) {
      text = command["text"].asString();
    } else if (command["hex"].isString() && HexDecode(command["hex"].asString(), &bytes)) {
      text.assign(bytes.begin(), bytes.end());
    } else {
      *error = "send needs \"text\" or \"hex\"";
      return false;
    }
    conn->session->Send(text);
    conn->session->Flush();
    return true;
  }
  if (cmd == "logout") {
    conn->session->Send("logout");
    conn->session->Flush();
    conn->closed = true;
    return true;
  }
  if (cmd == "raw_logout" || cmd == "raw") {
    std::vector<uint8_t> bytes;
    if (cmd == "raw_logout") {
      bytes = {0, 0, 0, 0, 'l', 'o', 'g', 'o', 'u', 't'};
    } else if (!command["hex"].isString() || !HexDecode(command["hex"].asString(), &bytes)) {
      *error = "raw needs \"hex\"";
      return false;
    }
    ::sendto(socket_, bytes.data(), bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&conn->peer), sizeof(conn->peer));
    if (cmd == "raw_logout") conn->closed = true;
    return true;
  }
  *error = "unknown command " + cmd;
  return false;
}

}  // namespace zelk
