// A publishing player's frames through its video capture and a real peer
// connection to a second one of ours on loopback: the far side receives
// them at the size the capture was given.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "api/call/call_factory_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "media/engine/media_engine.h"
#include "modules/media_player/media_player_mgr_impl.h"
#include "modules/media_player/media_player_test_util.h"
#include "modules/media_player/media_player_video_capture.h"
#include "pc/test/media_peer_pair.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

// Frames arrive on another thread than the test's, hence the atomics. The count is raised last, so
// a test that has seen it rise also sees a size that was already stored.
class SizeSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame& frame) override {
    width = frame.width();
    height = frame.height();
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<int> width{0};
  std::atomic<int> height{0};
};

// Fitting 320x240 into 320x180 shrinks the picture to 240x180 with 40 black columns on either
// side, so the expected size can only come from the capture and not from the clip.
TEST(MediaPlayerVideoCapturePcTest, PlayersFramesReachTheRemotePeerAtTheConfiguredSize) {
  auto task_queues = webrtc::CreateDefaultTaskQueueFactory();
  auto calls = webrtc::CreateCallFactory();
  auto capture = MediaPlayerVideoCapture::Create();
  // 320x240 frames into 320x180: letterboxed at the sides.
  capture->SetVideoResolution(320, 180, 25);

  cricket::MediaEngineDependencies deps;
  // Handed over as a raw pointer, as is the call factory below, so both owners are declared before
  // the pair and outlive it.
  deps.task_queue_factory = task_queues.get();
  webrtc::test::MediaPeerPair::Options options;
  options.audio = false;
  options.video = true;
  options.call_factory = calls.get();
  options.task_queue_factory = task_queues.get();
  options.caller_video_source = capture;
  auto pair = std::make_unique<webrtc::test::MediaPeerPair>(
      options, cricket::CreateMediaEngine(std::move(deps)));

  auto worker = rtc::Thread::Create();
  worker->Start();
  rtc::scoped_refptr<test::RecordingObserver> observer(
      new rtc::RefCountedObject<test::RecordingObserver>());
  auto mgr = CreateMediaPlayerMgr(false);
  mgr->SetWorkerThread(worker.get());
  mgr->SetObserver(observer);
  webrtc::MediaPlayerSourceConfig config;
  config.player_id = 1;
  config.path = test::MediaPath("video.mp4");
  config.loop_count = -1;
  ASSERT_EQ(0, mgr->Open(config));
  // Opening finishes asynchronously; the player is given its sink and started only once the
  // observer has seen the completed state.
  ASSERT_TRUE(observer->WaitForState(webrtc::kPlayerStateOpenCompleted, 10000));
  mgr->SetVideoSink(1, capture->scaling_sink());
  mgr->Play(1);  // -1 for video only, kept as documented; it plays

  ASSERT_TRUE(pair->Connect());
  rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track =
      pair->callee_observer().RemoteTrack("video");
  ASSERT_TRUE(track);
  SizeSink sink;
  auto* video = static_cast<webrtc::VideoTrackInterface*>(track.get());
  video->GetSource()->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  // Waits up to 15 seconds for ten frames, as connecting, encoding and decoding take an unknown
  // time.
  EXPECT_TRUE(webrtc::test::WaitUntil([&] { return sink.frames >= 10; }, 15000));
  EXPECT_EQ(320, sink.width);
  EXPECT_EQ(180, sink.height);
  // The sink lives on the stack and must be detached before it goes out of scope.
  video->GetSource()->RemoveSink(&sink);
  mgr->Stop(1);
  pair.reset();
  // The manager is released while its worker thread still runs, and the thread is stopped last.
  // The capture, whose sink the manager was given, is held until the test ends.
  mgr = nullptr;
  worker->Stop();
}

}  // namespace
}  // namespace zelk
