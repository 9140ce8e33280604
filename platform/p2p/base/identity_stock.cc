#include "p2p/base/identity_stock.h"

#include <utility>

#include "rtc_base/helpers.h"
#include "rtc_base/location.h"

namespace rtc {

IdentityStock::IdentityStock(Maker maker)
    : maker_(maker ? std::move(maker) : Maker([] {
        return SSLIdentity::CreateEcdsa(CreateRandomString(8));
      })),
      thread_(Thread::Create()) {
  thread_->SetName("identity_stock", nullptr);
  thread_->Start();
  std::lock_guard<std::mutex> lock(mu_);
  MakeNextLocked();
}

IdentityStock::~IdentityStock() { thread_->Stop(); }

std::shared_ptr<SSLIdentity> IdentityStock::Take() {
  std::shared_ptr<SSLIdentity> taken;
  {
    std::unique_lock<std::mutex> lock(mu_);
    made_.wait(lock, [this] { return !making_; });
    taken = std::move(ready_);
    ready_ = nullptr;
    MakeNextLocked();
  }
  if (!taken) taken = maker_();
  return taken;
}

void IdentityStock::MakeNextLocked() {
  if (making_ || ready_) return;
  making_ = true;
  thread_->PostTask(RTC_FROM_HERE, [this] {
    std::shared_ptr<SSLIdentity> made = maker_();
    std::lock_guard<std::mutex> lock(mu_);
    making_ = false;
    ready_ = std::move(made);
    made_.notify_all();
  });
}

}  // namespace rtc
