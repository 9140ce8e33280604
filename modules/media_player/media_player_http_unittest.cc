// The player over a loopback HTTP server that serves a TS file, stalls
// part-way or resets mid-body.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "gtest/gtest.h"
#include "modules/media_player/media_player_mgr_impl.h"
#include "modules/media_player/media_player_test_util.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"
#include "support/service_process.h"

namespace zelk {
namespace {

using test::MediaPath;
using test::RecordingObserver;
using test::WaitFor;

constexpr int kWait = 15000;

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

class MediaPlayerHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Start({"http"})) << service_.error();
    worker_ = rtc::Thread::Create();
    worker_->Start();
    audio_state_ = rtc::scoped_refptr<test::PullingAudioState>(
        new rtc::RefCountedObject<test::PullingAudioState>());
    observer_ = rtc::scoped_refptr<RecordingObserver>(new rtc::RefCountedObject<RecordingObserver>());
    mgr_ = CreateMediaPlayerMgr(false);
    mgr_->SetWorkerThread(worker_.get());
    mgr_->RegisterAudioState(audio_state_);
    mgr_->SetObserver(observer_);
  }
  void TearDown() override {
    if (mgr_) {
      mgr_->Clear();
      mgr_->RegisterAudioState(nullptr);
      mgr_ = nullptr;
    }
    if (worker_) worker_->Stop();
  }

  // Serves `file` (net.ts by default) at `path` with the extra rule members.
  void Serve(const std::string& path, Json::Value rule, const std::string& file = "net.ts") {
    rule["server"] = "http";
    rule["path"] = path;
    rule["body_file"] = MediaPath(file);
    rule["headers"]["Content-Type"] = "video/mp2t";
    ASSERT_TRUE(service_.Control("http/rule", rule)["ok"].asBool());
  }
  void Open(const std::string& path) {
    webrtc::MediaPlayerSourceConfig config;
    config.player_id = 1;
    config.path = "http://127.0.0.1:" + std::to_string(service_.port("http")) + path;
    ASSERT_EQ(0, mgr_->Open(config));
  }

  test::ServiceProcess service_;
  std::unique_ptr<rtc::Thread> worker_;
  rtc::scoped_refptr<test::PullingAudioState> audio_state_;
  rtc::scoped_refptr<RecordingObserver> observer_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> mgr_;
};

TEST_F(MediaPlayerHttpTest, TransportStreamPlaysToTheEnd) {
  Serve("/net.ts", Json::Value(Json::objectValue));
  test::RecordingSink sink;
  Open("/net.ts");
  ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStateOpenCompleted, kWait));
  mgr_->SetVideoSink(1, &sink);
  EXPECT_EQ(0, mgr_->Play(1));
  ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStatePlayCompleted, kWait));
  EXPECT_GE(sink.count(), 40u);
  EXPECT_GT(audio_state_->peak(), 1000);
}

// A stall part-way: still PLAYING through it, then the stream plays out.
// The reader and the frame delivery share one thread, so the buffer report
// stands still while a read waits on the network (a blocked read also holds
// the video): the test waits for that before it ends the stall.
TEST_F(MediaPlayerHttpTest, StallKeepsPlayingAndRecovers) {
  Json::Value rule;
  // A third in, so seconds of stream remain once the stall ends.
  rule["stall_after_bytes"] = static_cast<Json::Int64>(FileSize(MediaPath("net6.ts")) / 3);
  // Held until the player is seen waiting: the bytes before the stall may sit
  // in socket buffers, so a timed stall could end on a loaded machine before
  // the player had read up to it.
  rule["stall_gate"] = "stall";
  rule["stall_ms"] = 20000;
  Serve("/stall.ts", rule, "net6.ts");
  Open("/stall.ts");
  test::RecordingSink sink;
  ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStateOpenCompleted, kWait));
  mgr_->SetVideoSink(1, &sink);
  EXPECT_EQ(0, mgr_->Play(1));
  // Waiting on the network: three reports in a row alike.
  size_t stuck = 0;
  auto waiting = [&] {
    const auto buffers = observer_->buffers();
    for (size_t i = 2; i < buffers.size(); ++i) {
      if (buffers[i] > 0 && buffers[i] == buffers[i - 1] && buffers[i] == buffers[i - 2]) {
        stuck = i;
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(waiting, kWait))
      << "buffer reports: " << ::testing::PrintToString(observer_->buffers());
  const size_t frames_in_stall = sink.count();
  Json::Value gate;
  gate["gate"] = "stall";
  ASSERT_TRUE(service_.Control("http/release", gate)["ok"].asBool());
  ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStatePlayCompleted, kWait));
  for (int32_t s : observer_->state_values()) EXPECT_NE(webrtc::kPlayerStateFailed, s);
  const auto buffers = observer_->buffers();
  bool moved = false;
  for (size_t k = stuck + 1; k < buffers.size(); ++k) moved |= buffers[k] != buffers[stuck];
  EXPECT_TRUE(moved) << "buffer reports: " << ::testing::PrintToString(buffers);
  // The two thirds after the stall reach the sink.
  EXPECT_GE(sink.count(), frames_in_stall + 40u);
}

// A server that stops sending for good, during the open and mid-stream:
// Stop returns at once all the same.
TEST_F(MediaPlayerHttpTest, StopReturnsInAnEndlessStall) {
  struct Case {
    const char* path;
    long stall_after;
    bool playing;
  } cases[] = {{"/hang-open.ts", 2000, false},
               {"/hang-play.ts", FileSize(MediaPath("net.ts")) / 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Json::Value rule;
    rule["stall_after_bytes"] = static_cast<Json::Int64>(c.stall_after);
    rule["stall_ms"] = 0;
    Serve(c.path, rule);
    Open(c.path);
    if (c.playing) {
      ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStateOpenCompleted, kWait));
      EXPECT_EQ(0, mgr_->Play(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.playing ? 1500 : 300));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0, mgr_->Stop(1));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  }
}

// The connection reset mid-body fails the player with FFmpeg's reason.
TEST_F(MediaPlayerHttpTest, ResetMidBodyFails) {
  Json::Value rule;
  rule["reset_after_bytes"] = static_cast<Json::Int64>(FileSize(MediaPath("net.ts")) / 2);
  Serve("/reset.ts", rule);
  Open("/reset.ts");
  ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStateOpenCompleted, kWait));
  EXPECT_EQ(0, mgr_->Play(1));
  ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStateFailed, kWait));
  const auto last = observer_->states().back();
  EXPECT_EQ(webrtc::kPlayerStateFailed, last.state);
  EXPECT_EQ(webrtc::kPlayerReasonUnknown, last.reason);
  EXPECT_FALSE(last.message.empty());
  EXPECT_EQ(webrtc::kPlayerStateFailed, mgr_->GetPlayerState(1));
  EXPECT_EQ(-1, mgr_->Resume(1));
}

}  // namespace
}  // namespace zelk
