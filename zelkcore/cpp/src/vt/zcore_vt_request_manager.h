#ifndef VT_ZCORE_VT_REQUEST_MANAGER_H_
#define VT_ZCORE_VT_REQUEST_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "vt/zcore_vt_request_client.h"
#include "vt/zcore_vt_request_observer.h"
#include "vt/zcore_vt_request_params.h"
#include "vt/zcore_vt_result.h"

namespace zelk {

// The kinds of outcome the application hears of, with the values of the
// public ZELKCoreVTResultType.
enum ZcoreVTOutcome : int {
  kVTOutcomeNew = 0,     // (answer text, 0, ""): a new result
  kVTOutcomeCached = 1,  // ("", 0, ""): the cached result of the same id stands
  kVTOutcomeFailed = 2,  // ("", code, message): transport code or -1 to -6
};

// The engine's VT requests: one client for the current client id, and the
// results per client id. Lives on the engine's thread (`work_thread`):
// every operation is called there.
//
// Each outcome of a RequestVT goes to `on_result`, on the work thread, once:
// a newer RequestVT or a Clear drops the outcome of the one before. The
// engine posts it on to its notify thread for ZELKCoreVTCallback::OnVTResult
// (with the callback of the last RequestVT, taken on the work thread).
// `on_result` may be called from within RequestVT (the cached outcome).
//
// Nothing here waits for a request in flight: RequestVT and Clear close the
// current client and keep it until its HTTP exchange ends. Only the
// destructor waits for one, at most one attempt (8 s).
class ZcoreVTRequestManager : public ZcoreVTRequestObserver {
 public:
  using ResultCallback = std::function<void(int outcome, const std::string& text, int32_t code,
                                            const std::string& message)>;

  ZcoreVTRequestManager(rtc::Thread* work_thread, ResultCallback on_result);
  ~ZcoreVTRequestManager() override;
  ZcoreVTRequestManager(const ZcoreVTRequestManager&) = delete;
  ZcoreVTRequestManager& operator=(const ZcoreVTRequestManager&) = delete;

  // The cached outcome when the id is current and its result usable (m is
  // 0); otherwise a new request with these parameters.
  void RequestVT(const ZcoreVTRequestParams& params);
  // The cached result of `client_id` (empty: the current one), or null.
  // Valid on the work thread until the manager's next change.
  const ZcoreVTResult* GetResult(const std::string& client_id = std::string()) const;
  // Forgets the current id and every result, and closes the client.
  void Clear();

  const std::string& current_client_id() const { return current_client_id_; }
  // Closed clients whose HTTP exchange has not ended yet.
  size_t retired_clients_for_testing() const { return retired_.size(); }

  // ZcoreVTRequestObserver: from the clients' threads, handed over by a post.
  void OnVTResultFailed(const std::string& client_id, int32_t code,
                        const std::string& message) override;
  void OnVTResultSucceed(const std::string& client_id, const std::string& answer,
                         const ZcoreVTResult& result) override;

 private:
  // Closes the current client and keeps it until it is idle; drops every
  // outcome already posted, all of them from closed clients now.
  void RetireClient();
  void ReleaseIdleClients();
  void HandleFailed(const std::string& client_id, int32_t code, const std::string& message);
  void HandleSucceed(const std::string& client_id, const std::string& answer,
                     const ZcoreVTResult& result);

  rtc::Thread* const work_thread_;
  const ResultCallback on_result_;

  std::string current_client_id_;
  bool last_result_usable_ = false;
  rtc::scoped_refptr<ZcoreVTRequestClient> client_;
  std::vector<rtc::scoped_refptr<ZcoreVTRequestClient>> retired_;
  std::map<std::string, ZcoreVTResult> results_;
  std::unique_ptr<MrlInvokerHelper> invoker_;  // outcomes onto the work thread
};

}  // namespace zelk

#endif  // VT_ZCORE_VT_REQUEST_MANAGER_H_
