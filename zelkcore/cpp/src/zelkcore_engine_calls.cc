#include "zelkcore_engine_calls.h"

namespace zelk {

// One waiting caller. `body` lives on the caller's stack: it is run only
// while the caller still waits.
struct EngineCalls::Call {
  std::mutex mu;
  std::condition_variable cv;
  std::function<void()>* body = nullptr;
  bool started = false;
  bool finished = false;

  // Ends the wait without running the body, unless it is running already.
  void Release() {
    std::lock_guard<std::mutex> lock(mu);
    if (!started) finished = true;
    cv.notify_all();
  }
};

namespace {

// Lets the caller go when the posted task is dropped without having run
// (the engine thread stopping).
struct DropGuard {
  explicit DropGuard(std::function<void()> release) : release(std::move(release)) {}
  ~DropGuard() { release(); }
  std::function<void()> release;
};

}  // namespace

void EngineCalls::Post(const rtc::Location& from, std::function<void()> body) {
  auto call = std::make_shared<Call>();
  call->body = &body;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (refusing_) return;
    waiting_.insert(call);
  }
  auto guard = std::make_shared<DropGuard>([call] { call->Release(); });
  thread_->PostTask(from, [call, guard] {
    {
      std::lock_guard<std::mutex> lock(call->mu);
      if (call->finished) return;  // released: the caller has gone
      call->started = true;
    }
    (*call->body)();
    std::lock_guard<std::mutex> lock(call->mu);
    call->finished = true;
    call->cv.notify_all();
  });
  guard.reset();
  {
    std::unique_lock<std::mutex> lock(call->mu);
    call->cv.wait(lock, [&] { return call->finished; });
  }
  std::lock_guard<std::mutex> lock(mu_);
  waiting_.erase(call);
}

void EngineCalls::Refuse() {
  std::set<std::shared_ptr<Call>> waiting;
  {
    std::lock_guard<std::mutex> lock(mu_);
    refusing_ = true;
    waiting = waiting_;
  }
  // On the engine thread no posted call is running now, so each of these
  // is let go before it starts.
  for (const auto& call : waiting) call->Release();
}

size_t EngineCalls::waiting_for_testing() {
  std::lock_guard<std::mutex> lock(mu_);
  return waiting_.size();
}

void EngineCalls::Resume() {
  std::lock_guard<std::mutex> lock(mu_);
  refusing_ = false;
}

}  // namespace zelk
