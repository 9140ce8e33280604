#ifndef TESTS_SUPPORT_SERVICE_CONTROL_CLIENT_H_
#define TESTS_SUPPORT_SERVICE_CONTROL_CLIENT_H_

#include <string>

#include <json/json.h>

namespace zelk {
namespace test {

// Talks to the control endpoint of the local test service (tests/service/README.md):
// one blocking HTTP POST per command over plain POSIX sockets on 127.0.0.1, with a
// deadline on the whole exchange. Independent of engine code on purpose, so that a
// broken HTTP stack cannot break the tests of the HTTP stack.
class ServiceControlClient {
 public:
  // Time allowed for one command, on top of the "timeout_ms" a waiting command carries.
  static constexpr int kDefaultTimeoutMs = 10000;

  explicit ServiceControlClient(int port) : port_(port) {}

  // Runs `command` (for instance "ws/rule") with `body`, a JSON object. Returns the
  // service's reply, which has "ok": true on success; a failure of the exchange itself
  // gives {"ok": false, "error": "..."} too, so callers check one member.
  Json::Value Call(const std::string& command, const Json::Value& body) const;

  // The raw exchange: POST `path` with `body`. Returns false when the service could not
  // be reached or did not answer before `timeout_ms`; `error` then says why.
  bool Post(const std::string& path, const std::string& body, int timeout_ms,
            int* status, std::string* response, std::string* error) const;

 private:
  const int port_;
};

}  // namespace test
}  // namespace zelk

#endif  // TESTS_SUPPORT_SERVICE_CONTROL_CLIENT_H_
