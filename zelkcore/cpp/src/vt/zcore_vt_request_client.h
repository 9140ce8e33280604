#ifndef VT_ZCORE_VT_REQUEST_CLIENT_H_
#define VT_ZCORE_VT_REQUEST_CLIENT_H_

#include <atomic>
#include <memory>
#include <string>

#include "rtc_base/ref_count.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_error.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "vt/zcore_vt_answer_parser.h"
#include "vt/zcore_vt_request_observer.h"
#include "vt/zcore_vt_request_params.h"

namespace zelk {

// One VT request for one client id, on its own "vt_client_thread": the POST
// (blocking that thread while the shared HTTP thread runs it), up to three
// retries alternating the primary and backup endpoints, at most one re-send
// with the looked-up client address when the service says its address is
// not accurate, and exactly one report to the observer, unless closed first.
//
// Close never waits for a request in flight: it only stops what comes after.
// The destructor joins the thread, so release a client once busy() is false
// (ZcoreVTRequestManager keeps closed clients until then).
class ZcoreVTRequestClient : public rtc::RefCountInterface {
 public:
  static constexpr int kTimeoutMs = 8000;
  static constexpr int kMaxRetries = 3;  // after the first attempt
  static constexpr const char* kPath = "/vrm/api/auth/token/vt";
  static constexpr const char* kThreadName = "vt_client_thread";

  ZcoreVTRequestClient(const std::string& client_id, const ZcoreVTRequestParams& params,
                       ZcoreVTRequestObserver* observer);
  ~ZcoreVTRequestClient() override;
  ZcoreVTRequestClient(const ZcoreVTRequestClient&) = delete;
  ZcoreVTRequestClient& operator=(const ZcoreVTRequestClient&) = delete;

  // Any thread. Opens the client and starts the request on its thread.
  void RequestVT();
  // Any thread, never blocking on the request: no report, retry or re-send
  // follows, and a late answer is ignored.
  void Close();
  // True while an HTTP exchange of an open request is under way.
  bool busy() const;
  const std::string& client_id() const { return client_id_; }

 private:
  template <class Task>
  void Post(Task&& task);
  void RequestVTInternal(const std::string& client_ip);
  void OnGetVTResult(const std::string& answer, const MrlError& result);
  void HandleAnswer(const std::string& answer);
  bool LookUpClientIp(const std::string& ip_url, std::string* ip);
  // Runs `exchange` as busy unless closed; false when closed.
  template <class Exchange>
  bool RunExchange(Exchange&& exchange);
  void ReportFailure(int32_t code, const std::string& message);
  void ReportSuccess(const std::string& answer, const ZcoreVTResult& result);
  std::string BuildBody(const std::string& client_ip) const;

  const std::string client_id_;
  const ZcoreVTRequestParams params_;
  ZcoreVTRequestObserver* const observer_;

  // Close sets closed_ under lock_; an exchange starts and a report is made
  // under it too, so after Close neither begins.
  mutable webrtc::Mutex lock_;
  std::atomic<bool> closed_{true};
  bool busy_ = false;  // guarded by lock_

  // On the client's thread only.
  int url_toggle_ = 0;  // 0 primary, 1 backup
  int retry_count_ = 0;
  bool ip_found_ = false;
  bool resent_ = false;       // the re-send with the looked-up address went out
  std::string client_ip_;     // sent as "client_ip" once looked up
  std::string held_answer_;   // the answer that asked for the re-send

  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<MrlInvokerHelper> invoker_;
};

}  // namespace zelk

#endif  // VT_ZCORE_VT_REQUEST_CLIENT_H_
