#include "vt/zcore_vt_request_manager.h"

#include <algorithm>
#include <utility>

#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {

ZcoreVTRequestManager::ZcoreVTRequestManager(rtc::Thread* work_thread, ResultCallback on_result)
    : work_thread_(work_thread),
      on_result_(std::move(on_result)),
      invoker_(std::make_unique<MrlInvokerHelper>(work_thread, "ZcoreVTRequestManager")) {}

ZcoreVTRequestManager::~ZcoreVTRequestManager() {
  // Closed first, so that no client posts while the invoker goes.
  if (client_) client_->Close();
  for (const auto& client : retired_) client->Close();
  invoker_.reset();
  client_ = nullptr;
  retired_.clear();  // joins their threads
}

void ZcoreVTRequestManager::RequestVT(const ZcoreVTRequestParams& params) {
  RTC_DCHECK(work_thread_->IsCurrent());
  const std::string client_id = MakeVTClientId(params);
  if (client_id == current_client_id_ && last_result_usable_) {
    if (on_result_) on_result_(kVTOutcomeCached, "", 0, "");
    return;
  }
  results_.erase(current_client_id_);
  current_client_id_ = client_id;
  last_result_usable_ = false;
  RetireClient();
  client_ = new rtc::RefCountedObject<ZcoreVTRequestClient>(client_id, params, this);
  client_->RequestVT();
  ZLOG(LS_INFO) << "Create a new vt client, clientId: " << client_id;
}

const ZcoreVTResult* ZcoreVTRequestManager::GetResult(const std::string& client_id) const {
  RTC_DCHECK(work_thread_->IsCurrent());
  auto it = results_.find(client_id.empty() ? current_client_id_ : client_id);
  return it == results_.end() ? nullptr : &it->second;
}

void ZcoreVTRequestManager::Clear() {
  RTC_DCHECK(work_thread_->IsCurrent());
  current_client_id_.clear();
  last_result_usable_ = false;
  RetireClient();
  results_.clear();
}

void ZcoreVTRequestManager::RetireClient() {
  if (client_) {
    client_->Close();
    retired_.push_back(std::move(client_));
    client_ = nullptr;
  }
  invoker_->Clear();
  ReleaseIdleClients();
}

void ZcoreVTRequestManager::ReleaseIdleClients() {
  // A closed client that is not busy starts no exchange again, so its thread
  // joins at once.
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                [](const rtc::scoped_refptr<ZcoreVTRequestClient>& client) {
                                  return !client->busy();
                                }),
                 retired_.end());
}

void ZcoreVTRequestManager::OnVTResultFailed(const std::string& client_id, int32_t code,
                                             const std::string& message) {
  if (!work_thread_->IsCurrent()) {
    invoker_->AsyncInvoke(RTC_FROM_HERE, [this, client_id, code, message] {
      HandleFailed(client_id, code, message);
    });
    return;
  }
  HandleFailed(client_id, code, message);
}

void ZcoreVTRequestManager::OnVTResultSucceed(const std::string& client_id,
                                              const std::string& answer,
                                              const ZcoreVTResult& result) {
  if (!work_thread_->IsCurrent()) {
    invoker_->AsyncInvoke(RTC_FROM_HERE, [this, client_id, answer, result] {
      HandleSucceed(client_id, answer, result);
    });
    return;
  }
  HandleSucceed(client_id, answer, result);
}

void ZcoreVTRequestManager::HandleFailed(const std::string& client_id, int32_t code,
                                         const std::string& message) {
  ReleaseIdleClients();
  if (client_id != current_client_id_) {
    ZLOG(LS_WARNING) << "client id diff, ignore";
    return;
  }
  current_client_id_.clear();
  last_result_usable_ = false;
  if (on_result_) on_result_(kVTOutcomeFailed, "", code, message);
}

void ZcoreVTRequestManager::HandleSucceed(const std::string& client_id, const std::string& answer,
                                          const ZcoreVTResult& result) {
  ReleaseIdleClients();
  if (client_id != current_client_id_) {
    ZLOG(LS_WARNING) << "client id diff, ignore";
    return;
  }
  last_result_usable_ = result.m == 0;
  results_[client_id] = result;
  if (on_result_) on_result_(kVTOutcomeNew, answer, 0, "");
}

}  // namespace zelk
