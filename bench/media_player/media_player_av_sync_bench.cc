// A player's picture against its sound: a file with a white frame and a
// tone burst at the start of every second plays through the manager, the
// frames to a video sink and the audio to a playout that pulls every 10 ms.
// For each burst, the gap to its white frame at the sink. The last line is
// the worst gap over the 40 ms budget: at most 1 keeps every pair within it,
// lower is better.

#include <cstdio>

#include "modules/media_player/media_player_mgr_impl.h"
#include "modules/media_player/media_player_test_util.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"

int main() {
  rtc::LogMessage::LogToDebug(rtc::LS_NONE);
  auto worker = rtc::Thread::Create();
  worker->Start();
  rtc::scoped_refptr<zelk::test::PullingAudioState> playout(
      new rtc::RefCountedObject<zelk::test::PullingAudioState>());
  rtc::scoped_refptr<zelk::test::RecordingObserver> observer(
      new rtc::RefCountedObject<zelk::test::RecordingObserver>());
  zelk::test::RecordingSink sink;
  auto mgr = zelk::CreateMediaPlayerMgr(false);
  mgr->SetWorkerThread(worker.get());
  mgr->RegisterAudioState(playout);
  mgr->SetObserver(observer);
  webrtc::MediaPlayerSourceConfig config;
  config.player_id = 1;
  config.path = zelk::test::MediaPath("sync.mkv");
  config.loop_count = 2;  // 3 x 4 s
  mgr->Open(config);
  if (!observer->WaitForState(webrtc::kPlayerStateOpenCompleted, 10000)) return 1;
  mgr->SetVideoSink(1, &sink);
  mgr->Play(1);
  observer->WaitForState(webrtc::kPlayerStatePlayCompleted, 30000);
  size_t pairs = 0;
  const int64_t worst = zelk::test::AvSyncWorstMs(sink.frames(), playout->pulls(), 1, &pairs);
  mgr->Stop(1);
  mgr->RegisterAudioState(nullptr);
  mgr = nullptr;
  worker->Stop();
  printf("player_av_sync: worst gap between a tone burst in the playout and its white frame at "
         "the sink %lld ms over %zu pairs; budget 40 ms (lower is better)\n",
         static_cast<long long>(worst), pairs);
  if (worst < 0 || pairs == 0) {
    printf("player_av_sync: ours/reference = nan\n");
  } else {
    printf("player_av_sync: ours/reference = %.2f\n", worst / 40.0);
  }
  return 0;
}
