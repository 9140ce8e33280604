#include "p2p/base/identity_stock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace rtc {
namespace {

// Records the threads that made identities. A maker can be held until let
// go, or fail while on another thread than the test's.
class Makers {
 public:
  IdentityStock::Maker Maker() {
    return [this]() -> std::unique_ptr<SSLIdentity> {
      std::unique_lock<std::mutex> lock(mu_);
      threads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !hold_; });
      if (fail_elsewhere_ && std::this_thread::get_id() != test_thread_) return nullptr;
      return SSLIdentity::CreateEcdsa("stock");
    };
  }
  void Hold(bool hold) {
    std::lock_guard<std::mutex> lock(mu_);
    hold_ = hold;
    changed_.notify_all();
  }
  void FailElsewhere() {
    std::lock_guard<std::mutex> lock(mu_);
    fail_elsewhere_ = true;
  }
  // Bounded: the stock's thread runs on its own.
  bool WaitForMakings(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return threads_.size() >= n; });
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mu_);
    return threads_;
  }

  const std::thread::id test_thread_ = std::this_thread::get_id();

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool hold_ = false;
  bool fail_elsewhere_ = false;
  std::vector<std::thread::id> threads_;
};

TEST(IdentityStockTest, EachTakerGetsOneMadeAheadOnTheStocksThread) {
  Makers makers;
  IdentityStock stock(makers.Maker());
  std::shared_ptr<SSLIdentity> first = stock.Take();
  std::shared_ptr<SSLIdentity> second = stock.Take();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(*first->Fingerprint("sha-256"), *second->Fingerprint("sha-256"));
  // The third is under way behind the second.
  ASSERT_TRUE(makers.WaitForMakings(3));
  for (std::thread::id id : makers.Threads()) EXPECT_NE(makers.test_thread_, id);
}

TEST(IdentityStockTest, ATakerWaitsForTheOneBeingMade) {
  Makers makers;
  makers.Hold(true);
  IdentityStock stock(makers.Maker());
  ASSERT_TRUE(makers.WaitForMakings(1));
  std::atomic<bool> returned{false};
  std::shared_ptr<SSLIdentity> taken;
  std::thread taker([&] {
    taken = stock.Take();
    returned = true;
  });
  // Nothing can come back while the one being made is held.
  EXPECT_FALSE(returned.load());
  makers.Hold(false);
  taker.join();
  ASSERT_TRUE(taken);
  // Only the stock's thread made any: the taker did not make its own.
  std::vector<std::thread::id> threads = makers.Threads();
  ASSERT_FALSE(threads.empty());
  for (std::thread::id id : threads) EXPECT_EQ(threads[0], id);
  EXPECT_NE(makers.test_thread_, threads[0]);
}

TEST(IdentityStockTest, ATakerMakesItsOwnWhenTheStocksMakingFailed) {
  Makers makers;
  makers.FailElsewhere();
  IdentityStock stock(makers.Maker());
  EXPECT_TRUE(stock.Take());
  std::vector<std::thread::id> threads = makers.Threads();
  ASSERT_FALSE(threads.empty());
  EXPECT_NE(makers.test_thread_, threads[0]);
  EXPECT_EQ(1, std::count(threads.begin(), threads.end(), makers.test_thread_));
}

}  // namespace
}  // namespace rtc
