#include "net/mtr/mtr_client_manager.h"

#include <utility>

#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

namespace zelk {

#define MTR_LOCATION(name) ::rtc::Location(name, __FILE__, __LINE__)

MtrClientManager::MtrClientManager(NetProbeObserver* observer,
                                   NetProbeFactory probe_factory)
    : observer_(observer),
      probe_factory_(std::move(probe_factory)),
      thread_(rtc::Thread::Create()) {
  thread_->SetName("MtrClientManager", nullptr);
  thread_->Start();
  invoker_ = std::make_unique<MrlInvokerHelper>(thread_.get(),
                                                "MtrClientManager");
}

MtrClientManager::~MtrClientManager() {
  // Clients stop and join their probes on the thread they live on.
  RunOnThread(MTR_LOCATION("~MtrClientManager"), [this] { ClearAllProbe_w(); });
  invoker_.reset();
  thread_->Stop();
}

void MtrClientManager::StartProbe(const std::string& ip,
                                  const std::string& requester,
                                  bool restart) {
  RunOnThread(MTR_LOCATION("StartProbe"),
              [&] { StartProbe_w(ip, requester, restart); });
}

void MtrClientManager::StartProbe_w(const std::string& ip,
                                    const std::string& requester,
                                    bool restart) {
  if (interval_seconds_ <= 0 ||
      !webrtc::field_trial::IsEnabled(kFieldTrial)) {
    return;
  }
  if (ip.empty()) {
    ZLOG(LS_ERROR) << "Invalid ip.";
    return;
  }
  requesters_[ip].insert(requester);
  auto it = clients_.find(ip);
  if (it == clients_.end() || !it->second) {
    ZLOG(LS_INFO) << "Add mtr client. ip: " << ip;
    auto client = std::make_unique<MtrClient>(this, probe_factory_);
    client->StartProbe(ip, interval_seconds_, local_public_ip_);
    clients_[ip] = std::move(client);
  } else if (restart) {
    it->second->RunProbeOnce(false);
  }
}

void MtrClientManager::StopProbe(const std::string& ip,
                                 const std::string& requester) {
  RunOnThread(MTR_LOCATION("StopProbe"), [&] { StopProbe_w(ip, requester); });
}

void MtrClientManager::StopProbe_w(const std::string& ip,
                                   const std::string& requester) {
  auto it = requesters_.find(ip);
  if (it == requesters_.end())
    return;
  it->second.erase(requester);
  if (!it->second.empty())
    return;
  requesters_.erase(it);
  auto client = clients_.find(ip);
  if (client != clients_.end()) {
    if (client->second)
      client->second->Stop();
    clients_.erase(client);
  }
}

void MtrClientManager::SetMtrProbeInterval(int seconds) {
  RunOnThread(MTR_LOCATION("SetMtrProbeInterval"), [&] {
    int interval = seconds;
    if (interval < 0)
      interval = 0;  // a negative interval cannot be scheduled: off
    else if (interval > 0 && interval < kMinIntervalSeconds)
      interval = kMinIntervalSeconds;
    ZLOG(LS_INFO) << "Set mtr probe interval. interval: " << interval;
    interval_seconds_ = interval;
  });
}

void MtrClientManager::SetLocalPublicIp(const std::string& ip) {
  RunOnThread(MTR_LOCATION("SetLocalPublicIp"),
              [&] { local_public_ip_ = ip; });
}

void MtrClientManager::ClearAllProbe() {
  RunOnThread(MTR_LOCATION("ClearAllProbe"), [this] { ClearAllProbe_w(); });
}

void MtrClientManager::ClearAllProbe_w() {
  for (auto& entry : clients_) {
    if (entry.second)
      entry.second->Stop();
  }
  clients_.clear();
  requesters_.clear();
}

void MtrClientManager::OnNetProbeResult(const std::string& ip,
                                        const std::string& report) {
  if (!invoker_->IsCurrent()) {
    invoker_->AsyncInvoke(MTR_LOCATION("OnNetProbeResult"),
                          [this, ip, report] { OnNetProbeResult(ip, report); });
    return;
  }
  ZLOG(LS_INFO) << "Probe result. " << report;
  if (observer_)
    observer_->OnNetProbeResult(ip, report);
}

int MtrClientManager::mtr_probe_interval() {
  int interval = 0;
  RunOnThread(MTR_LOCATION("mtr_probe_interval"),
              [&] { interval = interval_seconds_; });
  return interval;
}

size_t MtrClientManager::client_count() {
  size_t count = 0;
  RunOnThread(MTR_LOCATION("client_count"), [&] { count = clients_.size(); });
  return count;
}

}  // namespace zelk
