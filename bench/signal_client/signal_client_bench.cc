// Request round-trip latency and request rate of the signal client over a
// loopback WebSocket link to the local service in echo mode, against the
// client a user would otherwise pick: websocketpp (Debian's
// libwebsocketpp-dev, on Boost.Asio) on its own I/O thread, doing the same
// work per request (the request built with jsoncpp, handed to the I/O
// thread, the answer parsed back). Beside them, the floor: a bare socket
// client sending the same request texts to the same echo server (as
// pre-built frames over blocking POSIX calls), and the service's raw TCP
// echo, to show what the server's WebSocket side costs. The last line is
// the round-trip time of ours over websocketpp's (below 1: ours is
// quicker).

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/common/summary_reporter.h"
#include "benchmark/benchmark.h"
#include "net/jsonrpc2/signal_client.h"
#include "rtc_base/event.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/ssl_init.h"
#include "support/service_process.h"

namespace zelk {
namespace {

// Requests per iteration in the pipelined benchmarks. main() multiplies by it again to turn time
// per iteration into requests per second, so both must use the same value.
constexpr int kPipelineDepth = 32;
// Longest wait for a connection to settle, for the answers of one exchange, and for a single
// blocking recv().
constexpr int kWaitMs = 10000;

// Borrowed from main(), which sets it once the service is up and in echo mode and clears it after
// the benchmarks. The Open() methods dereference it unchecked.
test::ServiceProcess* g_service = nullptr;

Json::Value Params() {
  Json::Value params;
  params["roomId"] = "bench-room";
  params["userId"] = "user-0001";
  params["streamId"] = "stream-0001";
  params["options"]["audio"] = true;
  params["options"]["video"] = true;
  // The fixed filler alone puts every request above 125 bytes, so RawWebSocketClient::Frame()
  // takes its two-byte length form for all of them.
  params["payload"] = std::string(200, 'x');
  return params;
}

// The text the signal client sends for one request.
std::string RequestText(int id) {
  Json::Value request;
  request["jsonrpc"] = "2.0";
  request["method"] = "sendMessage";
  request["params"] = Params();
  request["id"] = id;
  Json::StreamWriterBuilder builder;
  // An empty indentation makes jsoncpp write compact JSON on one line, without padding around the
  // colons.
  builder["indentation"] = "";
  return Json::writeString(builder, request);
}

// Counts answers; wakes the benchmark thread when `target` is reached.
class CountingAck : public SignalAck {
 public:
  // An answer with an error code is counted too, so the waiter wakes at once and finds `failed`
  // set instead of running into its timeout. The flag is set before the count, and it stays set
  // for later exchanges.
  void OnAck(const Json::Value&, int code) override {
    if (code != 0) failed = true;
    if (++answered >= target) done.Set();
  }
  std::atomic<int> answered{0};
  std::atomic<int> target{1};
  std::atomic<bool> failed{false};
  rtc::Event done;
};

// Turns the outcome of the connection attempt into one event: success, disconnect and connect
// error all set `settled`, and `connected` tells the waiter which it was.
class Observer : public SignalClientObserver {
 public:
  void OnConnectedCompleted(rtc::scoped_refptr<SignalClient>) override {
    // Must come before Set(): the waiter reads the flag as soon as it wakes.
    connected = true;
    settled.Set();
  }
  void OnDisconnect(rtc::scoped_refptr<SignalClient>, int) override { settled.Set(); }
  void OnConnectedError(rtc::scoped_refptr<SignalClient>, int, const std::string&) override {
    settled.Set();
  }
  void OnDataError(rtc::scoped_refptr<SignalClient>, int, const std::string&) override {}
  void OnNotify(rtc::scoped_refptr<SignalClient>, const std::string&, const Json::Value&,
                int) override {}
  void OnHeartbeat(rtc::scoped_refptr<SignalClient>) override {}
  void OnSignalStatistics(const std::string&) override {}
  std::atomic<bool> connected{false};
  rtc::Event settled;
};

// A signal client on its own socket thread, as the engine runs it.
struct OurClient {
  std::unique_ptr<rtc::Thread> thread = rtc::Thread::CreateWithSocketServer();
  Observer observer;
  rtc::scoped_refptr<SignalClient> client;
  // One ack serves all exchanges of this client, so its count runs on from one to the next. It is
  // reference counted because Emit() is handed it with each request.
  rtc::scoped_refptr<CountingAck> ack{new rtc::RefCountedObject<CountingAck>()};
  const Json::Value params = Params();

  bool Open() {
    thread->SetName("bench_signal", nullptr);
    thread->Start();
    SignalClientConfig config;
    config.endpoints.emplace_back(g_service->Url("ws", "ws", "/bench"),
                                  SignalTransport::kTypeWebSocket);
    config.token = "bench";
    config.connect_timeout_ms = 5000;
    // Creating and connecting run on the client's own thread. Invoke() blocks until the lambda has
    // returned, which makes capturing the local `config` by reference valid.
    thread->Invoke<void>(RTC_FROM_HERE, [&] {
      client = SignalClient::Create(config);
      client->SetObserver(&observer);
      client->Connect();
    });
    return observer.settled.Wait(kWaitMs) && observer.connected;
  }
  // Sends `count` requests and waits for all their answers.
  bool Exchange(int count) {
    // The target is absolute and set before anything is sent. With 64 answers so far and a count
    // of 32 it becomes 96: answers 65 to 95 leave the waiter asleep and the 96th wakes it.
    // Exchanges must not overlap, or the second would move the target of the first.
    ack->target = ack->answered + count;
    // One task emits the whole batch, so a pipelined exchange pays for a single thread hand-over,
    // not one per request.
    thread->PostTask(RTC_FROM_HERE, [this, count] {
      for (int i = 0; i < count; ++i) client->Emit("sendMessage", params, ack, 0, 0);
    });
    // The event resets itself when a wait succeeds, so the next exchange blocks again until its
    // own answers are in.
    return ack->done.Wait(kWaitMs) && !ack->failed;
  }
  ~OurClient() {
    // The client is detached from the observer, disconnected and released on its own thread, and
    // Invoke() waits for that. Only then may the thread stop and the observer, a member of this
    // object, go away.
    thread->Invoke<void>(RTC_FROM_HERE, [&] {
      if (!client) return;
      client->ClearObserver();
      client->Disconnect();
      client = nullptr;
    });
    thread->Stop();
  }
};

// A blocking TCP connection to the echo server.
struct RawClient {
  int fd = -1;
  bool Open() { return ConnectTo(g_service->port("tcp-echo")); }
  // Meant for one call per object: `fd` is overwritten here and closed only in the destructor,
  // which also covers a connect() that failed.
  bool ConnectTo(int port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int one = 1;
    // Without this, Nagle's algorithm could hold back small writes until earlier data is
    // acknowledged, and the round trip would measure that delay.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // After 10 s without data recv() returns -1, which the read loops treat as failure, so a
    // silent server ends the benchmark instead of hanging it.
    timeval tv{kWaitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  bool SendAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      // send() may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer
      // into an error return, where SIGPIPE would end the whole process.
      ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool ReadInto(unsigned char* out, size_t count) {
    while (count > 0) {
      ssize_t n = recv(fd, out, count, 0);
      if (n <= 0) return false;
      out += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }
  // Reads and discards exactly `count` bytes. The std::min keeps a read from running into the next
  // frame or answer, which may already be waiting in the socket.
  bool ReadCount(size_t count) {
    char buffer[16384];
    while (count > 0) {
      ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), count), 0);
      if (n <= 0) return false;
      count -= static_cast<size_t>(n);
    }
    return true;
  }
  ~RawClient() {
    if (fd >= 0) close(fd);
  }
};

// The same echo server reached with bare POSIX calls: a fixed upgrade
// request, then pre-built masked frames out and frames read back. What it
// leaves out (no JSON, no bookkeeping, no thread hand-over, no event loop)
// is what the ratio measures.
struct RawWebSocketClient : RawClient {
  // Hides RawClient::Open() and is not virtual, so it must be called on the derived type; through
  // the base type one would get the plain TCP echo.
  bool Open() {
    if (!ConnectTo(g_service->port("ws"))) return false;
    std::string upgrade =
        "GET /bench HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n\r\n";
    if (!SendAll(upgrade)) return false;
    std::string head;
    char c;
    // Read byte by byte so that nothing after the blank line is consumed; ReadFrame() must start
    // exactly at a frame boundary. The 4096-byte cap stops a header that never ends.
    while (head.size() < 4096 && head.find("\r\n\r\n") == std::string::npos) {
      if (recv(fd, &c, 1, 0) != 1) return false;
      head.push_back(c);
    }
    // The first 12 characters hold the protocol version and the status code. A header cut off by
    // the cap is accepted if they match.
    return head.compare(0, 12, "HTTP/1.1 101") == 0;
  }
  // A masked text frame (key 0: the payload goes out as is).
  static std::string Frame(const std::string& text) {
    // 0x81 marks a final frame of type text. The explicit length builds the string from that one
    // byte.
    std::string frame("\x81", 1);
    if (text.size() <= 125) {
      frame.push_back(static_cast<char>(0x80 | text.size()));
    } else {
      // 126 in the length field announces a 16-bit length, high byte first, which holds up to
      // 65535. A text of 377 bytes gives 0xFE, 0x01, 0x79 and, with the first byte and the four
      // mask bytes, an 8-byte header.
      frame.push_back(static_cast<char>(0x80 | 126));
      frame.push_back(static_cast<char>(text.size() >> 8));
      frame.push_back(static_cast<char>(text.size() & 0xFF));
    }
    frame.append(4, '\0');
    return frame + text;
  }
  bool ReadFrame() {
    // Unsigned bytes matter here: a signed length byte of 0x80 or more would be sign-extended when
    // the two are combined. Server frames carry no mask, so the payload follows the length
    // directly.
    unsigned char header[4];
    if (!ReadInto(header, 2)) return false;
    size_t length = header[1] & 0x7F;
    if (length == 126) {
      if (!ReadInto(header + 2, 2)) return false;
      length = static_cast<size_t>(header[2]) << 8 | header[3];
    } else if (length == 127) {
      return false;  // not sent by the echo for these sizes
    }
    return ReadCount(length);
  }
};

// websocketpp's client as a user would run it: its I/O loop on a thread
// of its own, requests handed to that thread, answers parsed there.
class WebsocketppClient {
 public:
  using Client = websocketpp::client<websocketpp::config::asio_client>;

  ~WebsocketppClient() {
    if (io_thread_.joinable()) {
      // The close is posted because the connection is handled on the I/O thread. stop_perpetual()
      // then lets run() return once the remaining work is done, and join() waits for that before
      // the members used by the handlers are destroyed. If Open() failed before starting the
      // thread, there is nothing to undo.
      client_.get_io_service().post([this] {
        websocketpp::lib::error_code ec;
        if (open_) client_.close(handle_, websocketpp::close::status::normal, "", ec);
        client_.stop_perpetual();
      });
      io_thread_.join();
    }
  }

  bool Open() {
    client_.clear_access_channels(websocketpp::log::alevel::all);
    client_.clear_error_channels(websocketpp::log::elevel::all);
    websocketpp::lib::error_code ec;
    client_.init_asio(ec);
    if (ec) return false;
    // Keeps run() from returning for lack of work until the destructor calls stop_perpetual().
    client_.start_perpetual();
    client_.set_open_handler([this](websocketpp::connection_hdl) {
      open_ = true;
      settled_.Set();
    });
    client_.set_fail_handler([this](websocketpp::connection_hdl) { settled_.Set(); });
    client_.set_close_handler([this](websocketpp::connection_hdl) { open_ = false; });
    client_.set_message_handler([this](websocketpp::connection_hdl, Client::message_ptr message) {
      Json::Value answer;
      std::string errors;
      const std::string& text = message->get_payload();
      std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
      // An unreadable answer marks the exchange as failed but is still counted below, so the
      // waiter wakes without waiting for the timeout.
      if (!reader->parse(text.data(), text.data() + text.size(), &answer, &errors) ||
          !answer.isMember("id"))
        failed_ = true;
      if (++answered_ >= target_) done_.Set();
    });
    Client::connection_ptr connection =
        client_.get_connection(g_service->Url("ws", "ws", "/bench"), ec);
    if (ec) return false;
    // The handle is a weak reference and does not keep the connection alive. It is stored before
    // the I/O thread starts, so the handlers and posted sends can read it without a lock.
    handle_ = connection->get_handle();
    client_.connect(connection);
    io_thread_ = std::thread([this] { client_.run(); });
    return settled_.Wait(kWaitMs) && open_;
  }

  // Sends `count` requests and waits for all their answers.
  bool Exchange(int count) {
    target_ = answered_ + count;
    // The request texts are built on the I/O thread too, which leaves `next_id_` with a single
    // user and no need for an atomic.
    client_.get_io_service().post([this, count] {
      for (int i = 0; i < count; ++i) {
        websocketpp::lib::error_code ec;
        client_.send(handle_, RequestText(next_id_++), websocketpp::frame::opcode::text, ec);
        if (ec) failed_ = true;
      }
    });
    return done_.Wait(kWaitMs) && !failed_;
  }

 private:
  Client client_;
  websocketpp::connection_hdl handle_;
  std::thread io_thread_;
  std::atomic<bool> open_{false};
  std::atomic<bool> failed_{false};
  std::atomic<int> answered_{0};
  std::atomic<int> target_{1};
  int next_id_ = 0;  // on the I/O thread
  rtc::Event settled_;
  rtc::Event done_;
};

void BM_WebsocketppRoundTrip(benchmark::State& state) {
  WebsocketppClient client;
  if (!client.Open()) {
    state.SkipWithError("websocketpp did not connect");
    return;
  }
  // Connecting happens before the loop and is not timed. After SkipWithError() the function has to
  // leave the loop itself, hence the return.
  for (auto _ : state) {
    if (!client.Exchange(1)) {
      state.SkipWithError("no answer");
      return;
    }
  }
}

void BM_WebsocketppPipelined(benchmark::State& state) {
  WebsocketppClient client;
  if (!client.Open()) {
    state.SkipWithError("websocketpp did not connect");
    return;
  }
  for (auto _ : state) {
    if (!client.Exchange(kPipelineDepth)) {
      state.SkipWithError("no answer");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPipelineDepth);
}

void BM_SignalClientRoundTrip(benchmark::State& state) {
  OurClient ours;
  if (!ours.Open()) {
    state.SkipWithError("signal client did not connect");
    return;
  }
  for (auto _ : state) {
    if (!ours.Exchange(1)) {
      state.SkipWithError("no answer");
      return;
    }
  }
}

void BM_RawTcpRoundTrip(benchmark::State& state) {
  RawClient raw;
  if (!raw.Open()) {
    state.SkipWithError("no tcp echo");
    return;
  }
  int id = 0;
  for (auto _ : state) {
    std::string text = RequestText(id++);
    // The echo returns the same bytes without framing, so the answer is complete once as many
    // bytes have come back as were sent.
    if (!raw.SendAll(text) || !raw.ReadCount(text.size())) {
      state.SkipWithError("echo failed");
      return;
    }
  }
}

void BM_RawWebSocketRoundTrip(benchmark::State& state) {
  RawWebSocketClient raw;
  if (!raw.Open()) {
    state.SkipWithError("no websocket echo");
    return;
  }
  int id = 0;
  for (auto _ : state) {
    // RequestText() and Frame() run inside the timed loop, so building the JSON counts towards
    // this floor; parsing the answer does not, as ReadFrame() discards the payload.
    if (!raw.SendAll(RawWebSocketClient::Frame(RequestText(id++))) || !raw.ReadFrame()) {
      state.SkipWithError("echo failed");
      return;
    }
  }
}

void BM_RawWebSocketPipelined(benchmark::State& state) {
  RawWebSocketClient raw;
  if (!raw.Open()) {
    state.SkipWithError("no websocket echo");
    return;
  }
  int id = 0;
  for (auto _ : state) {
    // The whole batch, about 12 KB at 32 requests, is written before the first answer is read. The
    // socket buffers and the server have to absorb it meanwhile, which limits how deep the
    // pipeline can go.
    std::string batch;
    for (int i = 0; i < kPipelineDepth; ++i) batch += RawWebSocketClient::Frame(RequestText(id++));
    if (!raw.SendAll(batch)) {
      state.SkipWithError("echo failed");
      return;
    }
    for (int i = 0; i < kPipelineDepth; ++i) {
      if (!raw.ReadFrame()) {
        state.SkipWithError("echo failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kPipelineDepth);
}

void BM_SignalClientPipelined(benchmark::State& state) {
  OurClient ours;
  if (!ours.Open()) {
    state.SkipWithError("signal client did not connect");
    return;
  }
  for (auto _ : state) {
    if (!ours.Exchange(kPipelineDepth)) {
      state.SkipWithError("no answer");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPipelineDepth);
}

void BM_RawTcpPipelined(benchmark::State& state) {
  RawClient raw;
  if (!raw.Open()) {
    state.SkipWithError("no tcp echo");
    return;
  }
  int id = 0;
  for (auto _ : state) {
    std::string batch;
    for (int i = 0; i < kPipelineDepth; ++i) batch += RequestText(id++);
    if (!raw.SendAll(batch) || !raw.ReadCount(batch.size())) {
      state.SkipWithError("echo failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPipelineDepth);
}

// Real time is needed because much of the work happens on other threads and in the service; the
// CPU time of the benchmark thread would leave out its waiting.
BENCHMARK(BM_SignalClientRoundTrip)->UseRealTime()->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_WebsocketppRoundTrip)->UseRealTime()->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_RawWebSocketRoundTrip)->UseRealTime()->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_RawTcpRoundTrip)->UseRealTime()->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_SignalClientPipelined)->UseRealTime()->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_WebsocketppPipelined)->UseRealTime()->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_RawWebSocketPipelined)->UseRealTime()->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_RawTcpPipelined)->UseRealTime()->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);

// Keeps each benchmark's real time per iteration for the summary lines:
// of its repetitions, the median.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Single repetitions are stored as well, each overwriting the last, until the median arrives
  // after them and replaces the value. Failed runs are left out, so a benchmark that only failed
  // has no entry.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      std::string name = run.benchmark_name();
      // The name is cut at the first slash, which drops the settings and the aggregate suffix:
      // BM_RawTcpRoundTrip/min_time:0.500/..._median becomes BM_RawTcpRoundTrip. The time is in
      // nanoseconds, the library's default unit.
      times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace zelk

int main(int argc, char** argv) {
  rtc::InitializeSSL();
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);
  zelk::test::ServiceProcess service;
  if (!service.Start({"ws", "tcp-echo"})) {
    fprintf(stderr, "service: %s\n", service.error().c_str());
    return 1;
  }
  Json::Value mode;
  mode["server"] = "ws";
  mode["echo"] = true;
  mode["record"] = false;
  // Echo mode has to be on before any benchmark connects, since each request counts on an answer.
  // A reply without "ok" reads as false and ends the run.
  if (!service.Control("ws/mode", mode)["ok"].asBool()) {
    fprintf(stderr, "service: echo mode refused\n");
    return 1;
  }
  zelk::g_service = &service;
  zelk::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  zelk::g_service = nullptr;
  auto& t = reporter.times;
  // An iteration is 32 requests and its time is in nanoseconds: 64000 ns gives 1e9 * 32 / 64000 =
  // 500000 requests per second. A benchmark without a result shows as 0.
  auto rate = [&](const char* name) {
    return t.count(name) && t[name] > 0 ? 1e9 * zelk::kPipelineDepth / t[name] : 0.0;
  };
  auto us = [&](const char* name) { return t.count(name) ? t[name] / 1000.0 : 0.0; };
  printf("round trip (us, median of %d runs): signal client %.1f, websocketpp %.1f; floor: bare "
         "socket websocket %.1f, raw tcp echo %.1f\n",
         zelk::bench::kRepetitions, us("BM_SignalClientRoundTrip"), us("BM_WebsocketppRoundTrip"),
         us("BM_RawWebSocketRoundTrip"), us("BM_RawTcpRoundTrip"));
  printf("requests/s (%d in flight): signal client %.0f, websocketpp %.0f; floor: bare socket "
         "websocket %.0f, raw tcp echo %.0f\n",
         zelk::kPipelineDepth, rate("BM_SignalClientPipelined"), rate("BM_WebsocketppPipelined"),
         rate("BM_RawWebSocketPipelined"), rate("BM_RawTcpPipelined"));
  printf("ours over the bare socket floor: round trip %.2f\n",
         t.count("BM_RawWebSocketRoundTrip") && t["BM_RawWebSocketRoundTrip"] > 0
             ? t["BM_SignalClientRoundTrip"] / t["BM_RawWebSocketRoundTrip"]
             : 0.0);
  printf("compared: request round-trip time, signal client over websocketpp to the same echo "
         "server (lower is better)\n");
  // The reference: the same requests to the same echo server from the
  // client a user would otherwise pick.
  const char* ours = "BM_SignalClientRoundTrip";
  const char* reference = "BM_WebsocketppRoundTrip";
  if (t.count(ours) && t.count(reference) && t[reference] > 0) {
    // Both times are in the same unit, so it cancels out: 50 us against 100 us prints 0.50.
    printf("signal_client_rtt: ours/reference = %.2f\n", t[ours] / t[reference]);
  } else {
    printf("signal_client_rtt: ours/reference = nan\n");
  }
  return 0;
}
