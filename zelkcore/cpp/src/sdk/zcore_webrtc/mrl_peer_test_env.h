#ifndef SDK_ZCORE_WEBRTC_MRL_PEER_TEST_ENV_H_
#define SDK_ZCORE_WEBRTC_MRL_PEER_TEST_ENV_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "rtc_base/thread.h"
#include "support/service_process.h"

namespace zelk {
namespace test {

// What the peer tests share: the engine thread the peers live on, the
// process-wide resources (gathering on 127.0.0.1 only) and the media-server
// stand-in of tests/service. Every wait is bounded.
class PeerTestEnv {
 public:
  PeerTestEnv();
  ~PeerTestEnv();

  // Starts the thread, the resources and the service with `components`;
  // false with a reason.
  bool Start(std::string* error, const std::vector<std::string>& components = {"media"});

  rtc::Thread* thread() { return thread_.get(); }
  ServiceProcess& service() { return service_; }

  void Run(std::function<void()> f);
  // Polls `cond` on the engine thread until it holds or `ms` pass.
  bool WaitFor(std::function<bool()> cond, int ms = 20000);

  // The application data channel's HTTP exchange: posts the offer body,
  // returns the answer's "sdp" ("" on failure, with the reason in `error`).
  std::string PostOffer(const std::string& path, const Json::Value& body, std::string* error);
  // "media/wait" for one more message matching `filter` after `since`.
  Json::Value WaitMessage(Json::Value filter, int since = 0);

 private:
  std::unique_ptr<rtc::Thread> thread_;
  ServiceProcess service_;
};

}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_PEER_TEST_ENV_H_
