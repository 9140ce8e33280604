#ifndef BENCH_PEER_CONNECTION_TWO_PROCESS_PEER_H_
#define BENCH_PEER_CONNECTION_TWO_PROCESS_PEER_H_

// Two of our peers in two processes, as users meet them: the offerer in the
// benchmark, the answerer a copy of the benchmark program started with
// kAnswererFlag. Offer and answer, candidates in their SDP, go as JSON lines
// over a loopback TCP socket. A benchmark's main hands argv to
// MaybeRunAnswerer first; the answerer may be given what to do with the
// data channels it receives.
//
//   TwoProcessOfferer offerer;
//   if (offerer.Start()) offerer.Connect(factory, &pair) ...

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench/peer_connection/pc_bench_util.h"
#include "support/child_process.h"

namespace webrtc {
namespace bench {

constexpr char kAnswererFlag[] = "--answerer-peer-port";

// One line-based TCP connection on 127.0.0.1; every wait is bounded.
class LineSocket {
 public:
  LineSocket() = default;
  LineSocket(const LineSocket&) = delete;
  LineSocket& operator=(const LineSocket&) = delete;
  ~LineSocket() { Close(); }

  // Listens on a free port, returned in `*port`.
  bool Listen(int* port) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return false;
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof(addr);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(listen_fd_, 1) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return false;
    }
    *port = ntohs(addr.sin_port);
    return true;
  }

  bool Accept(int timeout_ms) {
    if (!WaitFd(listen_fd_, POLLIN, timeout_ms)) return false;
    fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return fd_ >= 0;
  }

  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(port);
    return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }

  bool WriteJson(const Json::Value& value) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    std::string line = Json::writeString(b, value) + "\n";
    size_t off = 0;
    while (off < line.size()) {
      ssize_t n = send(fd_, line.data() + off, line.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  bool ReadJson(Json::Value* value, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t eol;
    while ((eol = buffer_.find('\n')) == std::string::npos) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0 || !WaitFd(fd_, POLLIN, left)) return false;
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof(buf), 0);
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<size_t>(n));
      if (buffer_.size() > (1u << 20)) return false;
    }
    std::string line = buffer_.substr(0, eol);
    buffer_.erase(0, eol + 1);
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    std::string errs;
    return reader->parse(line.data(), line.data() + line.size(), value, &errs) &&
           value->isObject();
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    if (listen_fd_ >= 0) close(listen_fd_);
    fd_ = listen_fd_ = -1;
  }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
  }
  static bool WaitFd(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, timeout_ms) == 1 && (p.revents & (events | POLLHUP)) != 0;
  }

  int listen_fd_ = -1;
  int fd_ = -1;
  std::string buffer_;
};

inline PeerConnectionInterface::RTCConfiguration BenchConfig() {
  PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = SdpSemantics::kUnifiedPlan;
  return config;
}

// What the answerer does with a data channel it receives (kept for the
// connection's life); none by default.
using RemoteChannelHandler = std::function<void(DataChannelInterface* channel)>;

// The answerer's process: one connection per offer, each kept until the
// offerer says it is done; returns when the socket closes.
inline int RunAnswerer(int port, const RemoteChannelHandler& on_channel) {
  auto factory = LoopbackFactory();
  LineSocket socket;
  if (!socket.Connect(port)) return 1;
  Json::Value msg;
  while (socket.ReadJson(&msg, 120000) && msg.isMember("offer")) {
    test::RecordingObserver observer;
    auto pc = factory->CreatePeerConnection(BenchConfig(), nullptr, nullptr, &observer);
    bool ok = Pair::Set(pc.get(), false,
                        CreateSessionDescription(SdpType::kOffer, msg["offer"].asString())) &&
              Pair::Set(pc.get(), true, Pair::Create(pc.get(), false));
    Json::Value answer;
    if (ok) {
      std::string text;
      pc->local_description()->ToString(&text);
      answer["answer"] = text;
    } else {
      answer["error"] = "could not answer";
    }
    if (!socket.WriteJson(answer)) ok = false;
    if (ok && on_channel) {
      if (WaitReal([&] { return observer.channel_count() > 0; }, 10000)) {
        std::lock_guard<std::mutex> lock(observer.mu);
        on_channel(observer.channels[0].get());
      }
    }
    // Kept until the offerer is done with it.
    bool more = ok && socket.ReadJson(&msg, 120000) && msg.isMember("done");
    pc->Close();
    if (!more) break;
  }
  return 0;
}

// Runs the answerer when `argv` asks for it; -1 when this is not an
// answerer's process.
inline int MaybeRunAnswerer(int argc, char** argv, const RemoteChannelHandler& on_channel = {}) {
  if (argc < 3 || std::string(argv[1]) != kAnswererFlag) return -1;
  return RunAnswerer(std::atoi(argv[2]), on_channel);
}

// The benchmark's side: starts the answerer's process and connects to it.
class TwoProcessOfferer {
 public:
  ~TwoProcessOfferer() {
    socket_.Close();
    child_.Stop();
  }

  bool Start() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return false;
    self[n] = '\0';
    int port = 0;
    if (!socket_.Listen(&port)) return false;
    return child_.Start({self, kAnswererFlag, std::to_string(port)}) && socket_.Accept(10000);
  }

  // One connection: our offer out, the answer in and applied. On success
  // `pair->a`, `pair->channel` and `pair->open_ms` (applying the answer to
  // the channel's open) are set; Done() ends the answerer's side.
  bool Connect(PeerConnectionFactoryInterface* factory, Pair* pair) {
    pair->a = factory->CreatePeerConnection(BenchConfig(), nullptr, nullptr, &pair->oa);
    pair->channel = pair->a->CreateDataChannel("bench", nullptr);
    if (!Pair::Set(pair->a.get(), true, Pair::Create(pair->a.get(), true))) return false;
    std::string text;
    pair->a->local_description()->ToString(&text);
    Json::Value offer;
    offer["offer"] = text;
    Json::Value answer;
    if (!socket_.WriteJson(offer) || !socket_.ReadJson(&answer, 10000) ||
        !answer.isMember("answer")) {
      return false;
    }
    answer_text_ = answer["answer"].asString();
    auto start = std::chrono::steady_clock::now();
    if (!Pair::Set(pair->a.get(), false,
                   CreateSessionDescription(SdpType::kAnswer, answer_text_))) {
      return false;
    }
    if (!WaitReal([&] { return pair->channel->state() == DataChannelInterface::kOpen; },
                  10000)) {
      return false;
    }
    pair->open_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    return true;
  }

  bool Done() {
    Json::Value done;
    done["done"] = true;
    return socket_.WriteJson(done);
  }

  // The last answer, as it came over the socket.
  const std::string& answer_text() const { return answer_text_; }

 private:
  zelk::test::ChildProcess child_;
  LineSocket socket_;
  std::string answer_text_;
};

}  // namespace bench
}  // namespace webrtc

#endif  // BENCH_PEER_CONNECTION_TWO_PROCESS_PEER_H_
