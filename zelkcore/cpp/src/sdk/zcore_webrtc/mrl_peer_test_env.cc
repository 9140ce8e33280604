#include "sdk/zcore_webrtc/mrl_peer_test_env.h"

#include "base/json_helpers.h"
#include "net/http/mrl_http_client.h"
#include "rtc_base/event.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace test {
namespace {
constexpr int kTeardownWaitMs = 30000;
}  // namespace

PeerTestEnv::PeerTestEnv() = default;

PeerTestEnv::~PeerTestEnv() {
  if (thread_) {
    // Posted, not invoked: an invoke would also run inside a task that is
    // itself waiting on the platform threads (a set-description still in
    // flight), and the threads it waits on would be destroyed under it. A
    // posted task runs only once that task is done.
    rtc::Event done;
    thread_->PostTask(RTC_FROM_HERE, [&done] {
      ZcoreGlobalRtcResource::DestroyInstance();
      done.Set();
    });
    done.Wait(kTeardownWaitMs);
    thread_->Stop();
  }
  service_.Stop();
}

bool PeerTestEnv::Start(std::string* error, const std::vector<std::string>& components) {
  thread_ = rtc::Thread::Create();
  thread_->SetName("zelkcore_thread", nullptr);
  if (!thread_->Start()) {
    *error = "engine thread did not start";
    return false;
  }
  bool ok = false;
  Run([&ok] {
    ZcoreGlobalRtcResource* resource = ZcoreGlobalRtcResource::Instance(true);
    resource->InitWebrtcThread(nullptr, nullptr, nullptr);
    resource->Initialize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!resource->pc_factory()) return;
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    resource->pc_factory()->SetOptions(options);
    ok = true;
  });
  if (!ok) {
    *error = "no peer-connection factory";
    return false;
  }
  if (!service_.Start(components)) {
    *error = service_.error();
    return false;
  }
  return true;
}

void PeerTestEnv::Run(std::function<void()> f) { thread_->Invoke<void>(RTC_FROM_HERE, f); }

bool PeerTestEnv::WaitFor(std::function<bool()> cond, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (thread_->Invoke<bool>(RTC_FROM_HERE, cond)) return true;
    rtc::Thread::SleepMs(10);
  }
  return thread_->Invoke<bool>(RTC_FROM_HERE, cond);
}

std::string PeerTestEnv::PostOffer(const std::string& path, const Json::Value& body,
                                   std::string* error) {
  std::string text;
  MrlError http_error;
  MrlHttpClient::RequestPost(8000,
                             "http://127.0.0.1:" + std::to_string(service_.port("media")) + path,
                             JsonValueToString(body),
                             [&](const std::string& answer, const MrlError& e) {
                               text = answer;
                               http_error = e;
                             });
  if (http_error.code != 0) {
    *error = "http: " + http_error.message;
    return std::string();
  }
  Json::Value answer;
  if (!ParseJson(text, &answer) || !answer.isObject()) {
    *error = "answer is not JSON: " + text;
    return std::string();
  }
  const Json::Value& sdp = answer.isMember("data") ? answer["data"]["sdp"] : answer["sdp"];
  if (!sdp.isString()) {
    *error = "no sdp in " + text;
    return std::string();
  }
  return sdp.asString();
}

Json::Value PeerTestEnv::WaitMessage(Json::Value filter, int since) {
  filter["what"] = "message";
  filter["since"] = since;
  filter["timeout_ms"] = 10000;
  return service_.Control("media/wait", filter);
}

}  // namespace test
}  // namespace zelk
