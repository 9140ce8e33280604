#ifndef ENGINE_THREAD_CALL_H_
#define ENGINE_THREAD_CALL_H_

#include <utility>

#include "rtc_base/location.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

// An engine line under the name of the operation whose closure writes it
// (a closure's own name would be "operator()").
#define ZLOG_OP(sev, op) RTC_LOG(sev) << op << ": (zelkcore:) "

namespace zelk {

// Runs `f` on `thread` by a blocking invoke named `name` and returns its
// result; at once when there is no thread or the caller is on it. A thread
// that is stopping does not run it: the result is then R's default.
template <class R, class F>
R CallOnThread(rtc::Thread* thread, const char* name, F&& f) {
  if (thread && !thread->IsCurrent()) {
    return thread->Invoke<R>(rtc::Location(name, __FILE__, __LINE__), std::forward<F>(f));
  }
  return f();
}

}  // namespace zelk

#endif  // ENGINE_THREAD_CALL_H_
