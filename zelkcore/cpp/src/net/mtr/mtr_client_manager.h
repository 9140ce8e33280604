#ifndef NET_MTR_MTR_CLIENT_MANAGER_H_
#define NET_MTR_MTR_CLIENT_MANAGER_H_

#include <map>
#include <memory>
#include <set>
#include <string>

#include "net/mtr/mtr_client.h"
#include "net/mtr/net_probe_observer.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"

namespace zelk {

// The engine's route probes: one MtrClient per target address, shared by the
// requesters that asked for it, each finished report handed to `observer`.
// Probing runs only while the interval is positive and the field trial
// "Zelk-MtrAndroid" is enabled.
//
// Every operation may be called from any thread; all state lives on the
// manager's own thread "MtrClientManager", reached by blocking invokes. The
// observer is called on that thread.
class MtrClientManager : public NetProbeObserver, public rtc::RefCountInterface {
 public:
  static constexpr int kDefaultIntervalSeconds = 120;
  static constexpr int kMinIntervalSeconds = 60;
  static constexpr char kFieldTrial[] = "Zelk-MtrAndroid";

  // `probe_factory` is for tests; by default clients trace with NetProbe.
  explicit MtrClientManager(NetProbeObserver* observer,
                            NetProbeFactory probe_factory = nullptr);

  void StartProbe(const std::string& ip,
                  const std::string& requester,
                  bool restart);
  void StopProbe(const std::string& ip, const std::string& requester);
  void SetMtrProbeInterval(int seconds);
  void SetLocalPublicIp(const std::string& ip);
  void ClearAllProbe();

  // NetProbeObserver: a client's report.
  void OnNetProbeResult(const std::string& ip,
                        const std::string& report) override;

  int mtr_probe_interval();
  size_t client_count();
  rtc::Thread* thread() const { return thread_.get(); }

 protected:
  ~MtrClientManager() override;

 private:
  template <class FunctorT>
  void RunOnThread(const rtc::Location& location, FunctorT&& functor) {
    if (invoker_->IsCurrent())
      functor();
    else
      invoker_->Invoke<void>(location, std::forward<FunctorT>(functor));
  }

  void StartProbe_w(const std::string& ip,
                    const std::string& requester,
                    bool restart);
  void StopProbe_w(const std::string& ip, const std::string& requester);
  void ClearAllProbe_w();

  NetProbeObserver* const observer_;
  const NetProbeFactory probe_factory_;
  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<MrlInvokerHelper> invoker_;

  // On the manager's thread.
  int interval_seconds_ = kDefaultIntervalSeconds;
  std::string local_public_ip_;
  std::map<std::string, std::unique_ptr<MtrClient>> clients_;
  std::map<std::string, std::set<std::string>> requesters_;
};

}  // namespace zelk

#endif  // NET_MTR_MTR_CLIENT_MANAGER_H_
