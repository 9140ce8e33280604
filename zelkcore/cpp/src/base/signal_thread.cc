#include "base/signal_thread.h"

#include <memory>

#include "rtc_base/logging.h"
#include "rtc_base/null_socket_server.h"

namespace zelk {

SignalThread::SignalThread() : main_(rtc::Thread::Current()), worker_(this) {
  if (main_) main_->SignalQueueDestroyed.connect(this, &SignalThread::OnMainThreadDestroyed);
  worker_.SetName("SignalThread", this);
}

SignalThread::~SignalThread() {
  // Messages to us must not outlive us.
  ClearMessages();
}

void SignalThread::OnMainThreadDestroyed() {
  EnterExit ee(this);
  main_ = nullptr;
}

void SignalThread::Start() {
  EnterExit ee(this);
  if (state_ != kInit && state_ != kComplete) return;
  state_ = kRunning;
  OnWorkStart();
  worker_.Start();
}

void SignalThread::Destroy(bool wait) {
  EnterExit ee(this);
  if (state_ == kInit || state_ == kComplete) {
    refcount_--;
  } else if (state_ == kRunning || state_ == kReleasing) {
    state_ = kStopping;
    worker_.Quit();
    OnWorkStop();
    if (wait) {
      // The worker takes the lock to post its completion: let it.
      mu_.unlock();
      worker_.Stop();
      mu_.lock();
      refcount_--;
    }
  }
}

void SignalThread::Release() {
  EnterExit ee(this);
  if (state_ == kComplete) {
    refcount_--;
  } else if (state_ == kRunning) {
    state_ = kReleasing;
  }
}

bool SignalThread::ContinueWork() { return worker_.ProcessMessages(0); }

void SignalThread::OnMessage(rtc::Message* msg) {
  EnterExit ee(this);
  if (msg->message_id != ST_MSG_WORKER_DONE) return;
  OnWorkDone();
  bool do_delete = false;
  if (state_ == kRunning) {
    state_ = kComplete;
  } else {
    do_delete = true;
  }
  if (state_ != kStopping) {
    // Joined now so that Start can run the work again.
    worker_.Stop();
    SignalWorkDone(this);
  }
  if (do_delete) refcount_--;
}

void SignalThread::Run() {
  DoWork();
  EnterExit ee(this);
  if (main_) main_->Post(RTC_FROM_HERE, this, ST_MSG_WORKER_DONE);
}

SignalThread::Worker::Worker(SignalThread* parent)
    : rtc::Thread(std::make_unique<rtc::NullSocketServer>()), parent_(parent) {}

SignalThread::Worker::~Worker() { Stop(); }

void SignalThread::Worker::Run() {
  SetNotProcessingMessages();
  parent_->Run();
}

SignalThread::EnterExit::EnterExit(SignalThread* t) : t_(t) {
  t_->mu_.lock();
  t_->refcount_++;
}

SignalThread::EnterExit::~EnterExit() {
  const bool last = --t_->refcount_ == 0;
  t_->mu_.unlock();
  if (last) delete t_;
}

}  // namespace zelk
