#ifndef P2P_BASE_IDENTITY_STOCK_H_
#define P2P_BASE_IDENTITY_STOCK_H_

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "p2p/base/ssl_identity.h"
#include "rtc_base/thread.h"

namespace rtc {

// Certificate identities made ahead of need, one at a time, on a thread of
// its own: a new connection takes the one ready instead of generating its
// key while its call waits (a process's first key costs several
// milliseconds more than the next ones).
class IdentityStock {
 public:
  using Maker = std::function<std::unique_ptr<SSLIdentity>()>;

  // Starts making the first one at once. Without a maker: ECDSA P-256
  // identities with random names.
  explicit IdentityStock(Maker maker = nullptr);
  // Waits for a making under way.
  ~IdentityStock();

  IdentityStock(const IdentityStock&) = delete;
  IdentityStock& operator=(const IdentityStock&) = delete;

  // The one made ahead, waiting for it when it is still being made (it is
  // nearer than a fresh one); one made here only when that making failed.
  // The next is started behind it. Any thread; null when making fails.
  std::shared_ptr<SSLIdentity> Take();

 private:
  void MakeNextLocked();

  const Maker maker_;
  std::mutex mu_;
  std::condition_variable made_;
  std::shared_ptr<SSLIdentity> ready_;
  bool making_ = false;
  // Last: it stops before what its tasks use goes.
  std::unique_ptr<Thread> thread_;
};

}  // namespace rtc

#endif  // P2P_BASE_IDENTITY_STOCK_H_
