#ifndef ZELKCORE_ENGINE_CALLS_H_
#define ZELKCORE_ENGINE_CALLS_H_

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

#include "rtc_base/location.h"
#include "rtc_base/thread.h"

namespace zelk {

// Carries calls made on other threads onto the engine thread and waits for
// them. A call is posted, not sent by blocking invoke: the platform also
// runs blocking invokes while their target itself waits in one, and that
// would start an engine operation in the middle of another.
//
// While the engine tears down it may wait on threads whose own callbacks
// are calling in; for that span it refuses new calls and lets go of the
// waiting ones (each returns its refusal value without having run).
class EngineCalls {
 public:
  explicit EngineCalls(rtc::Thread* engine_thread) : thread_(engine_thread) {}
  EngineCalls(const EngineCalls&) = delete;
  EngineCalls& operator=(const EngineCalls&) = delete;

  bool IsCurrent() const { return thread_->IsCurrent(); }

  // Runs `fn` on the engine thread and returns its result; `refused` when
  // the call could not run there.
  template <typename R, typename F>
  R Run(const rtc::Location& from, R refused, F&& fn) {
    if (IsCurrent()) return fn();
    std::optional<R> result;
    Post(from, [&] { result.emplace(fn()); });
    return result ? std::move(*result) : std::move(refused);
  }
  template <typename F>
  void Run(const rtc::Location& from, F&& fn) {
    if (IsCurrent()) {
      fn();
      return;
    }
    Post(from, [&] { fn(); });
  }

  // On the engine thread: refuse calls from now on and release the ones
  // still waiting; Resume takes calls again.
  void Refuse();
  void Resume();

  // Callers waiting now (tests).
  size_t waiting_for_testing();

 private:
  struct Call;

  // Returns when `body` ran on the engine thread or never will.
  void Post(const rtc::Location& from, std::function<void()> body);

  rtc::Thread* const thread_;
  std::mutex mu_;
  bool refusing_ = false;                    // guarded by mu_
  std::set<std::shared_ptr<Call>> waiting_;  // guarded by mu_
};

}  // namespace zelk

#endif  // ZELKCORE_ENGINE_CALLS_H_
