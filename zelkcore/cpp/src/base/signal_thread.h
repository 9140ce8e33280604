#ifndef BASE_SIGNAL_THREAD_H_
#define BASE_SIGNAL_THREAD_H_

#include <mutex>
#include <string>

#include "rtc_base/message_handler.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"

namespace zelk {

// A one-shot worker: DoWork runs on a thread of its own and SignalWorkDone is
// emitted on the thread that created the object. Reusable after completion.
// Users never delete it: they call Destroy or Release, and the object deletes
// itself when its last reference (one per public call in progress) is gone.
class SignalThread : public sigslot::has_slots<>, public rtc::MessageHandler {
 public:
  SignalThread();
  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

  // Owner thread. From init or complete: runs OnWorkStart, starts the work.
  void Start();
  // Any thread, as the last use. While working: stops it, without the
  // signal; with `wait`, joins the worker first.
  void Destroy(bool wait);
  // Owner thread. While working: the object goes once the work is done
  // and the signal emitted. After completion: it goes now.
  void Release();

  sigslot::signal1<SignalThread*> SignalWorkDone;

  enum { ST_MSG_WORKER_DONE = 0, ST_MSG_FIRST_AVAILABLE };

 protected:
  ~SignalThread() override;

  rtc::Thread* worker() { return &worker_; }

  virtual void OnWorkStart() {}
  virtual void DoWork() = 0;
  // For long work: false once the worker was told to stop.
  bool ContinueWork();
  virtual void OnWorkStop() {}
  virtual void OnWorkDone() {}
  void OnMessage(rtc::Message* msg) override;

 private:
  enum State { kInit = 0, kRunning = 1, kReleasing = 2, kComplete = 3, kStopping = 4 };

  class Worker : public rtc::Thread {
   public:
    explicit Worker(SignalThread* parent);
    ~Worker() override;
    void Run() override;

   private:
    SignalThread* const parent_;
  };

  // Holds one reference for the length of a call, under the lock.
  class EnterExit {
   public:
    explicit EnterExit(SignalThread* t);
    ~EnterExit();

   private:
    SignalThread* const t_;
  };

  void Run();
  void OnMainThreadDestroyed();

  rtc::Thread* main_;
  Worker worker_;
  std::recursive_mutex mu_;
  State state_ = kInit;
  int refcount_ = 1;
};

}  // namespace zelk

#endif  // BASE_SIGNAL_THREAD_H_
