// The client manager: active and parked clients, the main client, and which
// client a destroy reaches.
#include "sdk/zcore_control/mrl_client_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rtc_base/thread.h"

namespace zelk {
namespace {

// Runs one MrlClientManager on a started rtc::Thread. Do() blocks until its functor has run there,
// so a test body can read results captured by reference as soon as it returns. TearDown frees the
// manager on that same thread and only then stops it, because Invoke needs a running thread. The
// tests keep references of their own to the clients, and tell a destroyed client from one merely
// let go by whether its room_client() is null.
class MrlClientManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = rtc::Thread::Create();
    thread_->SetName("zelkcore_thread", nullptr);
    thread_->Start();
  }
  void TearDown() override {
    Do([this] { manager_.reset(); });
    thread_->Stop();
  }

  template <class F>
  void Do(F&& f) {
    thread_->Invoke<void>(RTC_FROM_HERE, std::forward<F>(f));
  }
  rtc::scoped_refptr<MrlClient> Create(bool is_main, const std::string& id) {
    // The null arguments leave out reporting, media and the observer: these tests exercise the
    // bookkeeping and enter no room.
    return manager_->CreateClient(is_main, id, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  thread_.get());
  }
  // A destroyed client has let its room client go.
  static bool Destroyed(const rtc::scoped_refptr<MrlClient>& c) { return !c->room_client(); }

  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<MrlClientManager> manager_ = std::make_unique<MrlClientManager>();
};

TEST_F(MrlClientManagerTest, CreateInitsAndReplacesTheSameId) {
  Do([&] {
    auto a = Create(true, "r@a");
    ASSERT_TRUE(a->room_client()) << "CreateClient calls Init";
    EXPECT_EQ(a, manager_->GetClient("r@a"));
    auto again = Create(false, "r@a");
    EXPECT_EQ(1u, manager_->active_count());
    EXPECT_EQ(again, manager_->GetClient("r@a"));
    EXPECT_FALSE(manager_->GetMainClient()) << "the replacement is not the main client";
    EXPECT_FALSE(manager_->GetClient("r@b"));
    // The id now leads to the replacement, so the first client is ended through the test's own
    // reference.
    a->Destroy();
  });
}

TEST_F(MrlClientManagerTest, MainClientIsTheFirstFlaggedInIdOrder) {
  Do([&] {
    Create(false, "r@a");
    auto b = Create(true, "r@b");
    EXPECT_EQ(b, manager_->GetMainClient());
    // "r@0" sorts before "r@b" because '0' is below 'b' in ASCII, so the later client becomes the
    // main one: id order counts, not order of creation.
    auto c = Create(true, "r@0");
    EXPECT_EQ(c, manager_->GetMainClient());
    manager_->DestroyAllClients();
  });
}

TEST_F(MrlClientManagerTest, DestroyReachesTheParkedClientFirst) {
  Do([&] {
    auto old_client = Create(true, "r@a");
    manager_->MoveClientToBak("r@a");
    EXPECT_FALSE(manager_->GetClient("r@a")) << "parked clients are not looked up";
    EXPECT_FALSE(manager_->GetMainClient());
    auto new_client = Create(true, "r@a");  // the same user enters again
    EXPECT_EQ(1u, manager_->active_count());
    EXPECT_EQ(1u, manager_->parked_count());

    // Both an active and a parked client have this id now; the first call takes the parked one,
    // and only the second reaches the active one.
    manager_->DestroyClient("r@a");
    EXPECT_TRUE(Destroyed(old_client));
    EXPECT_FALSE(Destroyed(new_client));
    EXPECT_EQ(0u, manager_->parked_count());
    EXPECT_EQ(new_client, manager_->GetClient("r@a"));

    manager_->DestroyClient("r@a");
    EXPECT_TRUE(Destroyed(new_client));
    EXPECT_EQ(0u, manager_->active_count());
  });
}

TEST_F(MrlClientManagerTest, UnknownIdsChangeNothing) {
  Do([&] {
    auto a = Create(true, "r@a");
    manager_->MoveClientToBak("r@x");
    manager_->DestroyClient("r@x");
    EXPECT_EQ(1u, manager_->active_count());
    EXPECT_EQ(0u, manager_->parked_count());
    EXPECT_FALSE(Destroyed(a));
    // A parked client parked again is replaced, not kept twice.
    manager_->MoveClientToBak("r@a");
    // The id is no longer active here, so the second move must leave the one parked entry, still
    // within DestroyClient's reach.
    manager_->MoveClientToBak("r@a");
    EXPECT_EQ(1u, manager_->parked_count());
    manager_->DestroyClient("r@a");
    EXPECT_TRUE(Destroyed(a));
  });
}

TEST_F(MrlClientManagerTest, DestroyAllTakesActiveAndParked) {
  Do([&] {
    auto a = Create(true, "r@a");
    auto b = Create(false, "r@b");
    manager_->MoveClientToBak("r@a");
    manager_->DestroyAllClients();
    EXPECT_TRUE(Destroyed(a));
    EXPECT_TRUE(Destroyed(b));
    EXPECT_EQ(0u, manager_->active_count());
    EXPECT_EQ(0u, manager_->parked_count());
  });
}

TEST_F(MrlClientManagerTest, ReleasedNotDestroyedByTheManagersEnd) {
  rtc::scoped_refptr<MrlClient> kept;
  Do([&] {
    kept = Create(true, "r@a");
    manager_.reset();
    EXPECT_FALSE(Destroyed(kept)) << "only Destroy* destroys";
    // Ended and released inside Do, so that the client goes on the engine thread and not on the
    // test's own when kept leaves scope.
    kept->Destroy();
    kept = nullptr;
  });
}

}  // namespace
}  // namespace zelk
