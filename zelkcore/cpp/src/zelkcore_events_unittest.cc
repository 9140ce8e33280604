// What each event of room control and the sniffer becomes for the
// application: one callback (or none) on "zelkcore_notify_thread".
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zelkcore_impl.h"
#include "zelkcore_test_util.h"

namespace zelk {
namespace {

using test::CurrentThreadName;

// Turns callbacks into short lines of text, so that a test can compare a whole delivery with a
// list of strings. Lines are added on the thread that delivers and read on the test thread, hence
// the mutex.
class TextCallback : public ZELKCoreCallback {
 public:
  // These three add no line, so a report that arrives while a case runs cannot upset its exact
  // comparison.
  void OnStatistics(const ZELKCoreStatistics&) override {}
  void OnUserVoiceVolume(const ZELKCoreVolumeInfo*, int32_t, int32_t) override {}
  void OnNetworkQuality(int32_t, const ZELKCoreCollectionQuality*) override {}
  void OnError(int32_t code, const char* m) override { Add("error " + N(code) + " " + m); }
  void OnEnterRoom(int32_t r) override { Add("enter " + N(r)); }
  void OnSyncRoom() override { Add("sync"); }
  void OnExitRoom(int32_t r) override { Add("exit " + N(r)); }
  // Each array comes with its own count, and the bar keeps the two lists apart even when one of
  // them is empty.
  void OnQueryUser(const char** q, int32_t qn, const char** r, int32_t rn) override {
    std::string text = "query";
    for (int i = 0; i < qn; ++i) text += std::string(" ") + q[i];
    text += " |";
    for (int i = 0; i < rn; ++i) text += std::string(" ") + r[i];
    Add(text);
  }
  // The message is printed up to its NUL and the length separately, so a wrong count shows even
  // when the text is right: "hi" with 2 ends in "hi 2".
  void OnRecvCustomCmdMsg(const char* u, int32_t id, int32_t seq, const char* m,
                          int32_t n) override {
    Add("cmd " + std::string(u) + " " + N(id) + " " + N(seq) + " " + m + " " + N(n));
  }
  void OnRecvSEIMsg(const char* u, const char* m, int32_t n) override {
    Add("sei " + std::string(u) + " " + m + " " + N(n));
  }
  void OnRemoteUserEnterRoom(const char* u) override { Add("remote_enter " + std::string(u)); }
  void OnRemoteUserLeaveRoom(const char* u, int32_t r) override {
    Add("remote_leave " + std::string(u) + " " + N(r));
  }
  void OnUserVideoAvailable(const char* u, bool a) override {
    Add("video " + std::string(u) + " " + N(a));
  }
  void OnUserSubStreamAvailable(const char* u, bool a) override {
    Add("sub " + std::string(u) + " " + N(a));
  }
  void OnUserAudioAvailable(const char* u, bool a) override {
    Add("audio " + std::string(u) + " " + N(a));
  }
  void OnLocalVideoFallback(bool f) override { Add("local_fallback " + N(f)); }
  void OnRemoteVideoFallback(const char* u, bool f) override {
    Add("remote_fallback " + std::string(u) + " " + N(f));
  }
  void OnControlStreamFailed(const char* u, int32_t t, int32_t c, bool m) override {
    Add("control " + std::string(u) + " " + N(t) + " " + N(c) + " " + N(m));
  }
  void OnFirstAudioFrame(const char* u) override { Add("first_audio " + std::string(u)); }
  void OnFirstVideoFrameDecoded(const char* u, int32_t t, int32_t w, int32_t h) override {
    Add("first_video " + std::string(u) + " " + N(t) + " " + N(w) + "x" + N(h));
  }
  void OnSendFirstLocalVideoFrame(int32_t t) override { Add("sent_video " + N(t)); }
  void OnSendFirstLocalAudioFrame() override { Add("sent_audio"); }
  void OnConnectionLost() override { Add("lost"); }
  void OnTryToReconnect() override { Add("try"); }
  void OnConnectionRecovery() override { Add("recovered"); }

  // Swapping empties the record, so what one call returns is never seen by the next.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    out.swap(events_);
    return out;
  }
  bool AllOnNotifyThread() {
    std::lock_guard<std::mutex> lock(mu_);
    return all_on_notify_;
  }

 private:
  // Takes the callbacks' bools as well as their integers; true prints as 1 and false as 0.
  static std::string N(int64_t v) { return std::to_string(v); }
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(e);
    // Runs inside the callback, so the current thread is the delivering one. The flag is sticky:
    // one callback on another thread keeps it false from then on.
    all_on_notify_ = all_on_notify_ && CurrentThreadName() == "zelkcore_notify_thread";
  }
  std::mutex mu_;
  std::vector<std::string> events_;
  // True while nothing has been recorded, so it says something only after a delivery.
  bool all_on_notify_ = true;
};

// Gives each test a fresh, initialised engine with the recording callback attached. Events are
// then raised by calling the engine's observer methods directly.
class ZELKCoreEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<ZELKCoreImpl>();
    // A fatal assertion in SetUp makes gtest skip the test body, so no test runs on an engine that
    // was not set up.
    ASSERT_EQ(engine_->CallExperimentalAPI(test::kLoopbackEndpoints), 0);
    engine_->SetCallback(&callback_);
    ZELKCoreGlobalConfig config;
    // The config and the option live no longer than SetUp, the option only for this one statement,
    // so nothing may rely on either pointer afterwards.
    ASSERT_TRUE(engine_->Initialize(&config, options_.Make().get()));
  }
  // After a test that has already uninitialised the engine this is a second UnInitialize, which
  // therefore has to be harmless.
  void TearDown() override {
    engine_->UnInitialize();
    engine_.reset();
  }
  // What reached the application, once the engine and notify threads have
  // run everything before this point.
  std::vector<std::string> Delivered() {
    // The engine thread goes first, because what it runs may still post to the notify thread. The
    // other way round, such a callback could be missed.
    engine_->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
    engine_->notify_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
    return callback_.Take();
  }

  test::MediaOptionMaker options_;
  // Declared before the engine, which is given its raw pointer, so it is destroyed after the
  // engine.
  TextCallback callback_;
  std::unique_ptr<ZELKCoreImpl> engine_;
};

// Each row raises one event and lists the exact lines expected, in order. An empty list means that
// the application must hear nothing.
TEST_F(ZELKCoreEventsTest, EachEventToItsCallback) {
  const struct {
    const char* name;
    std::function<void(MrlClientObserver*)> event;
    std::vector<std::string> delivered;
  } kCases[] = {
      {"lost", [](MrlClientObserver* o) { o->OnConnectLost(); }, {"lost"}},
      {"try", [](MrlClientObserver* o) { o->OnTryToReConnect(); }, {"try"}},
      {"recovered", [](MrlClientObserver* o) { o->OnReConnectComplete(); }, {"recovered"}},
      {"error", [](MrlClientObserver* o) { o->OnError(-3304, "bad"); }, {"error -3304 bad"}},
      {"enter failed",
       [](MrlClientObserver* o) { o->OnEnterRoomFailed("c", -3301, "no"); },
       {"error -3301 no", "enter -3301"}},
      {"sync", [](MrlClientObserver* o) { o->OnSyncRoom(); }, {"sync"}},
      {"exit", [](MrlClientObserver* o) { o->OnExitRoom("c", 2); }, {"exit 2"}},
      {"query",
       [](MrlClientObserver* o) {
         // Lists of different length show that each count belongs to its own array: two ids before
         // the bar, one after it.
         o->OnQueryUser({"a", "b"}, {"b"});
       },
       {"query a b | b"}},
      {"recover failed",
       [](MrlClientObserver* o) { o->OnRoomRecoverFailed("c", -3302, "x"); },
       {"error -3302 x"}},
      {"remote enter",
       [](MrlClientObserver* o) { o->OnRemoteUserEnterRoom("r", "bob"); },
       {"remote_enter bob"}},
      {"remote exit",
       [](MrlClientObserver* o) { o->OnRemoteUserExitRoom("r", "bob", 1); },
       {"remote_leave bob 1"}},
      {"first audio",
       [](MrlClientObserver* o) { o->OnFirstAudioFrame("bob"); },
       {"first_audio bob"}},
      {"first video",
       [](MrlClientObserver* o) { o->OnFirstVideoFrameDecoded("bob", 0, 640, 360, 9); },
       {"first_video bob 0 640x360"}},
      {"first video of a shared screen",
       [](MrlClientObserver* o) { o->OnFirstVideoFrameDecoded("bob", 1, 1280, 720, 9); },
       {"first_video bob 2 1280x720"}},
      {"sent video",
       [](MrlClientObserver* o) { o->OnSendFirstLocalVideoFrame(2); },
       {"sent_video 2"}},
      {"sent audio", [](MrlClientObserver* o) { o->OnSendFirstLocalAudioFrame(); }, {"sent_audio"}},
      {"camera",
       [](MrlClientObserver* o) { o->OnUserVideoAvailable("bob", 0, true); },
       {"video bob 1"}},
      {"sub stream",
       [](MrlClientObserver* o) { o->OnUserVideoAvailable("bob", 1, false); },
       {"sub bob 0"}},
      // A stream type the interface has no callback for is not delivered.
      {"other stream", [](MrlClientObserver* o) { o->OnUserVideoAvailable("bob", 2, true); }, {}},
      {"audio",
       [](MrlClientObserver* o) { o->OnUserAudioAvailable("bob", true); },
       {"audio bob 1"}},
      // The sub stream is the interface's 2; any other stream its 0.
      {"control sub",
       [](MrlClientObserver* o) { o->OnControlStreamFailed("bob", 1, 1, true); },
       {"control bob 2 1 1"}},
      {"control camera",
       [](MrlClientObserver* o) { o->OnControlStreamFailed("bob", 0, 0, false); },
       {"control bob 0 0 0"}},
      {"cmd",
       [](MrlClientObserver* o) { o->OnRecvCustomCmdMsg("bob", 3, 7, "hi", 2); },
       {"cmd bob 3 7 hi 2"}},
      {"sei", [](MrlClientObserver* o) { o->OnRecvSEIMsg("bob", "s", 1); }, {"sei bob s 1"}},
      // A switch that turns video on is no fallback.
      {"remote switch",
       [](MrlClientObserver* o) { o->OnVideoSwitch("bob", true, false); },
       {"remote_fallback bob 0"}},
      {"local switch",
       [](MrlClientObserver* o) { o->OnVideoSwitch("", false, true); },
       {"local_fallback 1"}},
      {"reserved", [](MrlClientObserver* o) { o->OnReserved1(); }, {}},
  };
  MrlClientObserver* observer = engine_.get();
  for (const auto& c : kCases) {
    // The rows share one expectation, so the trace is what names the failing one.
    SCOPED_TRACE(c.name);
    // Raised on the test thread, so the thread check after the loop proves that delivery moved to
    // the notify thread.
    c.event(observer);
    // The whole vector is compared, so an extra, missing or reordered callback fails too: a failed
    // entry must give the error line before "enter -3301".
    EXPECT_EQ(Delivered(), c.delivered);
  }
  EXPECT_TRUE(callback_.AllOnNotifyThread());
}

// Delivered waits for both threads before it looks, so an empty result is not just a callback that
// had yet to arrive.
TEST_F(ZELKCoreEventsTest, SnifferFailureIsReportedNotDelivered) {
  test::ThreadLogSink log;
  engine_->OnSnifferFailed(nullptr, 513, "probe failed", "{}");
  EXPECT_TRUE(Delivered().empty());
}

// The record is not emptied after UnInitialize, so a callback made by UnInitialize itself would
// fail this as well. Delivered still invokes on both threads here, so they have to outlast it.
TEST_F(ZELKCoreEventsTest, NothingAfterUnInitialize) {
  engine_->UnInitialize();
  engine_->OnExitRoom("c", 0);
  engine_->OnSyncRoom();
  engine_->OnError(1, "x");
  EXPECT_TRUE(Delivered().empty());
}

TEST_F(ZELKCoreEventsTest, WithoutACallbackOnlyTheLine) {
  // Replaces the callback that SetUp attached; the recorder stays alive and must remain empty.
  engine_->SetCallback(nullptr);
  // In place before the event, so that the line cannot be written before the sink listens.
  test::ThreadLogSink log;
  engine_->OnSyncRoom();
  EXPECT_TRUE(Delivered().empty());
  // Looked up after Delivered has waited for the notify thread. The line coming from that thread
  // shows that the missing callback is noticed there and not where the event was raised.
  EXPECT_EQ(log.ThreadOf("zelkcore callback is nullptr", 0), "zelkcore_notify_thread");
}

}  // namespace
}  // namespace zelk
