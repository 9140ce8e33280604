#ifndef TESTS_SERVICE_KCP_NODE_KCP_NODE_H_
#define TESTS_SERVICE_KCP_NODE_KCP_NODE_H_

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <json/json.h>

#include "net/protocol/kcp/session.h"

namespace zelk {

// A signalling node's KCP side for tests: accepts logins on a loopback UDP
// port and relays each conversation's messages as JSON events; commands
// steer it (send, logout, raw logout, silence, echo). Single-threaded: the
// owner calls Poll() in a loop.
class KcpNode {
 public:
  using EventFn = std::function<void(const Json::Value&)>;

  KcpNode();
  ~KcpNode();

  // Binds `host`:`port` (an IPv4 address; port 0 for any); false on failure.
  bool Start(const std::string& host, int port);
  int port() const { return port_; }
  void SetEventSink(EventFn sink) { sink_ = std::move(sink); }

  // Waits up to `wait_ms` for datagrams, handles them, and updates every
  // conversation.
  void Poll(int wait_ms);
  // One command object (see the README); returns false for a bad command.
  bool Command(const Json::Value& command, std::string* error);

  int socket() const { return socket_; }

  // Percent-decodes a query and splits it into its parameters.
  static Json::Value ParseQuery(const std::string& query);
  static std::string PercentDecode(const std::string& text, bool* ok);

 private:
  struct Conn {
    int id = 0;
    sockaddr_in peer{};
    std::unique_ptr<KcpSession> session;
    bool logged_in = false;
    bool closed = false;
    uint32_t last_heard = 0;
  };

  void OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from);
  void Drain(Conn* conn);
  void OnMessage(Conn* conn, const std::string& text);
  Conn* Find(const Json::Value& which);
  void Emit(const Json::Value& event);
  void EmitDropped(const Conn* conn, const sockaddr_in& from, size_t size);
  void Forget(uint32_t now);
  static std::string AddressText(const sockaddr_in& addr);
  static uint64_t Key(const sockaddr_in& addr);

  int socket_ = -1;
  int port_ = 0;
  int next_id_ = 1;
  bool silent_ = false;
  bool echo_ = false;
  bool refuse_ = false;
  uint32_t dropped_ = 0;  // datagrams that opened no conversation
  std::map<uint64_t, std::unique_ptr<Conn>> conns_;
  EventFn sink_;
};

}  // namespace zelk

#endif  // TESTS_SERVICE_KCP_NODE_KCP_NODE_H_
