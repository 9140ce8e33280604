#include "support/service_control_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace zelk {
namespace test {

namespace {

// Replies are small JSON objects, but a record of many messages can reach megabytes.
constexpr size_t kMaxResponseBytes = 256 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on `fd` until the deadline; false on time-out or poll failure.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd p = {fd, events, 0};
    int n = poll(&p, 1, MillisLeft(deadline));
    if (n > 0)
      return true;
    if (n == 0)
      return false;
    if (errno != EINTR)
      return false;
  }
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0)
      close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  const int fd_;
};

std::string Errno(const char* what) {
  return std::string(what) + ": " + strerror(errno);
}

bool Connect(int fd, int port, Clock::time_point deadline, std::string* error) {
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
    return true;
  if (errno != EINPROGRESS) {
    *error = Errno("connect");
    return false;
  }
  if (!WaitFor(fd, POLLOUT, deadline)) {
    *error = "connect timed out";
    return false;
  }
  int so_error = 0;
  socklen_t len = sizeof(so_error);
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
  if (so_error != 0) {
    errno = so_error;
    *error = Errno("connect");
    return false;
  }
  return true;
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline, std::string* error) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) {
        *error = "send timed out";
        return false;
      }
      continue;
    }
    *error = Errno("send");
    return false;
  }
  return true;
}

// Reads until the service closes the connection (the request asked it to).
bool ReadAll(int fd, Clock::time_point deadline, std::string* out, std::string* error) {
  char buf[16384];
  while (true) {
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n > 0) {
      out->append(buf, static_cast<size_t>(n));
      if (out->size() > kMaxResponseBytes) {
        *error = "reply too large";
        return false;
      }
      continue;
    }
    if (n == 0)
      return true;
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(fd, POLLIN, deadline)) {
        *error = "no reply before the time-out";
        return false;
      }
      continue;
    }
    *error = Errno("recv");
    return false;
  }
}

// Splits "HTTP/1.1 200 OK\r\n...\r\n\r\nbody"; the body runs to the end of the stream.
bool ParseResponse(const std::string& raw, int* status, std::string* body, std::string* error) {
  size_t head_end = raw.find("\r\n\r\n");
  size_t line_end = raw.find("\r\n");
  if (head_end == std::string::npos || raw.compare(0, 5, "HTTP/") != 0) {
    *error = "reply is not an HTTP response";
    return false;
  }
  size_t sp = raw.find(' ');
  if (sp == std::string::npos || sp > line_end || sp + 4 > raw.size()) {
    *error = "bad status line";
    return false;
  }
  *status = std::atoi(raw.substr(sp + 1, 3).c_str());
  *body = raw.substr(head_end + 4);
  return true;
}

}  // namespace

bool ServiceControlClient::Post(const std::string& path, const std::string& body,
                                int timeout_ms, int* status, std::string* response,
                                std::string* error) const {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    *error = Errno("socket");
    return false;
  }
  if (!Connect(fd.get(), port_, deadline, error))
    return false;
  std::string request = "POST " + path + " HTTP/1.1\r\n" +
                        "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
                        "Content-Type: application/json\r\n" +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                        "Connection: close\r\n\r\n" + body;
  if (!SendAll(fd.get(), request, deadline, error))
    return false;
  std::string raw;
  if (!ReadAll(fd.get(), deadline, &raw, error))
    return false;
  return ParseResponse(raw, status, response, error);
}

Json::Value ServiceControlClient::Call(const std::string& command,
                                       const Json::Value& body) const {
  Json::Value failed(Json::objectValue);
  failed["ok"] = false;
  int timeout_ms = kDefaultTimeoutMs;
  if (body.isObject() && body["timeout_ms"].isNumeric())
    timeout_ms += body["timeout_ms"].asInt();

  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::string text = Json::writeString(writer, body.isNull() ? Json::Value(Json::objectValue) : body);
  int status = 0;
  std::string response;
  std::string error;
  if (!Post("/" + command, text, timeout_ms, &status, &response, &error)) {
    failed["error"] = command + ": " + error;
    return failed;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value reply;
  std::string parse_error;
  if (!reader->parse(response.data(), response.data() + response.size(), &reply, &parse_error) ||
      !reply.isObject()) {
    failed["error"] = command + ": HTTP " + std::to_string(status) + ", reply not JSON";
    return failed;
  }
  return reply;
}

}  // namespace test
}  // namespace zelk
