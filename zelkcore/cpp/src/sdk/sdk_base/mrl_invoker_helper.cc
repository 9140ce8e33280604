#include "sdk/sdk_base/mrl_invoker_helper.h"

namespace zelk {

MrlInvokerHelper::MrlInvokerHelper(rtc::Thread* thread, const std::string& name)
    : thread_(thread), name_(name), invoker_(std::make_unique<rtc::AsyncInvoker>()) {}

MrlInvokerHelper::~MrlInvokerHelper() {
  RTC_LOG(LS_VERBOSE) << "~MrlInvokerHelper: (zelkcore:) invoker_name: " << name_
                      << ", thread_name: " << (thread_ ? thread_->name() : "");
  invoker_.reset();
}

bool MrlInvokerHelper::IsCurrent() const { return thread_ && thread_->IsCurrent(); }

void MrlInvokerHelper::Flush() {
  ZLOG(LS_VERBOSE) << "invoker_name: " << name_ << ", thread_name: " << thread_->name()
                   << " invoker Flush";
  invoker_->Flush(thread_);
}

void MrlInvokerHelper::Clear() { invoker_->Clear(); }

void MrlInvokerHelper::Clear(uint32_t id) { invoker_->Clear(id); }

void MrlInvokerHelper::LogIfSlow(int64_t start_ms, const rtc::Location& posted_from) const {
  const int64_t elapsed = rtc::TimeMillis() - start_ms;
  if (elapsed < kSlowInvokeMs) return;
  RTC_LOG(LS_INFO) << "operator(): (zelkcore:) , thread_'s name: " << thread_->name()
                   << ", location: " << posted_from.ToString() << ", invoke time: " << elapsed
                   << "ms";
}

}  // namespace zelk
