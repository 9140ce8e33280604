#ifndef NET_JSONRPC2_SIGNAL_CLIENT_TEST_UTIL_H_
#define NET_JSONRPC2_SIGNAL_CLIENT_TEST_UTIL_H_

// Recorders of what a signal client reports: its observer's calls and the
// answers its acks get.

#include <json/json.h>

#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "net/jsonrpc2/signal_ack.h"
#include "net/jsonrpc2/signal_client.h"
#include "net/jsonrpc2/signal_client_observer.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace test {

class RecordingAck : public SignalAck {
 public:
  static rtc::scoped_refptr<RecordingAck> Create() {
    return rtc::scoped_refptr<RecordingAck>(new rtc::RefCountedObject<RecordingAck>());
  }
  void OnAck(const Json::Value& value, int code) override {
    values.push_back(value);
    codes.push_back(code);
  }
  size_t calls() const { return codes.size(); }

  std::vector<Json::Value> values;
  std::vector<int> codes;
};

struct Notification {
  std::string method;
  Json::Value params;
  int seq;
};

class RecordingObserver : public SignalClientObserver {
 public:
  void OnConnectedCompleted(rtc::scoped_refptr<SignalClient>) override {
    events.push_back("connected");
  }
  void OnDisconnect(rtc::scoped_refptr<SignalClient>, int code) override {
    events.push_back("disconnect:" + std::to_string(code));
  }
  void OnConnectedError(rtc::scoped_refptr<SignalClient>, int code,
                        const std::string&) override {
    events.push_back("error:" + std::to_string(code));
  }
  void OnDataError(rtc::scoped_refptr<SignalClient>, int code, const std::string&) override {
    events.push_back("data_error:" + std::to_string(code));
  }
  void OnNotify(rtc::scoped_refptr<SignalClient>, const std::string& method,
                const Json::Value& params, int seq) override {
    notifications.push_back({method, params, seq});
  }
  void OnHeartbeat(rtc::scoped_refptr<SignalClient>) override { ++heartbeats; }
  void OnSignalStatistics(const std::string& report) override { reports.push_back(report); }

  std::vector<std::string> events;
  std::vector<Notification> notifications;
  int heartbeats = 0;
  std::vector<std::string> reports;
};

}  // namespace test
}  // namespace zelk

#endif  // NET_JSONRPC2_SIGNAL_CLIENT_TEST_UTIL_H_
