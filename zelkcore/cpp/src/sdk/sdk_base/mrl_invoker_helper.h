#ifndef SDK_SDK_BASE_MRL_INVOKER_HELPER_H_
#define SDK_SDK_BASE_MRL_INVOKER_HELPER_H_

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "rtc_base/async_invoker.h"
#include "rtc_base/location.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace zelk {

// Runs an owner's work on its thread: fire-and-forget posts, and blocking
// invokes that log when they take 10 ms or more, time spent in the target's
// queue included. Owners test IsCurrent first and run directly on their own
// thread, so a blocking invoke to the calling thread is never made.
class MrlInvokerHelper {
 public:
  static constexpr int64_t kSlowInvokeMs = 10;

  MrlInvokerHelper(rtc::Thread* thread, const std::string& name);
  ~MrlInvokerHelper();
  MrlInvokerHelper(const MrlInvokerHelper&) = delete;
  MrlInvokerHelper& operator=(const MrlInvokerHelper&) = delete;

  bool IsCurrent() const;
  rtc::Thread* thread() const { return thread_; }
  const std::string& name() const { return name_; }

  // Runs now, on the thread, every call still pending.
  void Flush();
  // Drops every call still pending, without running it.
  void Clear();
  // Drops the pending calls posted with `id`.
  void Clear(uint32_t id);

  template <class FunctorT>
  void AsyncInvoke(const rtc::Location& posted_from, FunctorT&& functor) {
    invoker_->AsyncInvoke<void>(posted_from, thread_, std::forward<FunctorT>(functor));
  }

  // A timer: runs `functor` after `delay_ms`; `id` lets Clear cancel it.
  template <class FunctorT>
  void AsyncInvokeDelayed(const rtc::Location& posted_from, FunctorT&& functor, uint32_t delay_ms,
                          uint32_t id) {
    invoker_->AsyncInvokeDelayed<void>(posted_from, thread_, std::forward<FunctorT>(functor),
                                       delay_ms, id);
  }

  template <class ReturnT, class FunctorT>
  ReturnT Invoke(const rtc::Location& posted_from, FunctorT&& functor) {
    const int64_t start_ms = rtc::TimeMillis();
    return thread_->Invoke<ReturnT>(posted_from, [&]() -> ReturnT {
      if constexpr (std::is_void_v<ReturnT>) {
        functor();
        LogIfSlow(start_ms, posted_from);
      } else {
        ReturnT result = functor();
        LogIfSlow(start_ms, posted_from);
        return result;
      }
    });
  }

 private:
  void LogIfSlow(int64_t start_ms, const rtc::Location& posted_from) const;

  rtc::Thread* const thread_;
  const std::string name_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_INVOKER_HELPER_H_
