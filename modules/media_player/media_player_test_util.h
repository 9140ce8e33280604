#ifndef MODULES_MEDIA_PLAYER_MEDIA_PLAYER_TEST_UTIL_H_
#define MODULES_MEDIA_PLAYER_MEDIA_PLAYER_TEST_UTIL_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "call/audio_state.h"
#include "media/engine/media_player_mgr.h"

namespace zelk {
namespace test {

// Media made with the ffmpeg command line once per test program, in a
// folder of its own. Path("av.mp4") etc.; see the .cc for the list.
std::string MediaPath(const std::string& name);
// Runs a shell command; true on exit status 0.
bool Run(const std::string& command);

// Waits up to `timeout_ms` for `done`, checking every 5 ms.
bool WaitFor(const std::function<bool()>& done, int timeout_ms);

struct StateReport {
  int32_t state;
  int32_t reason;
  std::string message;
};

class RecordingObserver : public webrtc::MediaPlayerObserver {
 public:
  void OnPlayerStateChanged(int32_t, int32_t state, int32_t reason,
                            const std::string& message) override;
  void OnPlayProgress(int32_t, int64_t position_ms, int64_t) override;
  void OnPlayBufferUpdated(int32_t, int64_t buffered_ms) override;
  void OnPlayerEvent(int32_t, int32_t event, int64_t value, const std::string&) override;
  void OnPlayerMediaStats(int32_t, const webrtc::ZELKCoreMediaPlayerStats&) override {}
  void OnStreamInfo(int32_t, const webrtc::ZELKCoreMediaPlayerStreamInfo& info) override;

  std::vector<StateReport> states();
  std::vector<int32_t> state_values();
  std::vector<std::pair<int32_t, int64_t>> events();
  std::vector<int64_t> progress();
  std::vector<int64_t> buffers();
  int stream_infos();
  bool WaitForState(int32_t state, int timeout_ms, size_t nth = 1);
  bool WaitForEvent(int32_t event, int timeout_ms);

 private:
  std::mutex lock_;
  std::vector<StateReport> states_;
  std::vector<std::pair<int32_t, int64_t>> events_;
  std::vector<int64_t> progress_;
  std::vector<int64_t> buffers_;
  int stream_infos_ = 0;
};

struct SeenFrame {
  int width;
  int height;
  // The first and the last chroma sample of the last row and column.
  int u_first, u_last, v_first, v_last;
  int y_center;
  int64_t at_ms;  // steady clock when it reached the sink
};

int64_t SteadyMs();

class RecordingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame& frame) override;
  std::vector<SeenFrame> frames();
  size_t count();
  // The first frame handed in sleeps this long in OnFrame.
  void BlockFirstFrameFor(int ms) { block_ms_ = ms; }

 private:
  std::mutex lock_;
  std::vector<SeenFrame> frames_;
  std::atomic<int> block_ms_{0};
};

// Stands in for the voice engine's audio state: keeps the player sources
// and pulls them every 10 ms at 48 kHz as the playout would, keeping the
// last frames' peak and the number of normal frames.
class PullingAudioState : public webrtc::AudioState {
 public:
  PullingAudioState();
  ~PullingAudioState() override;

  webrtc::AudioProcessing* audio_processing() override { return nullptr; }
  webrtc::AudioTransport* audio_transport() override { return nullptr; }
  void SetPlayout(bool) override {}
  void SetRecording(bool) override {}
  webrtc::AudioMixer* mixer() override { return nullptr; }
  webrtc::AudioDeviceModule* audio_device_module() override { return nullptr; }
  void AddReceivingStream(webrtc::AudioMixer::Source*) override {}
  void RemoveReceivingStream(webrtc::AudioMixer::Source*) override {}
  void AddSendingStream(webrtc::AudioSender*, int, size_t) override {}
  void RemoveSendingStream(webrtc::AudioSender*) override {}
  void AddAudioPlayerSource(webrtc::AudioMixer::Source* source) override;
  void RemoveAudioPlayerSource(webrtc::AudioMixer::Source* source) override;
  void SetStereoChannelSwapping(bool) override {}

  size_t player_sources();
  int normal_frames() const { return normal_frames_; }
  int peak() const { return peak_; }
  void ResetPeak() { peak_ = 0; }
  // Each normal frame pulled: (steady ms, its peak).
  std::vector<std::pair<int64_t, int>> pulls();

 private:
  std::mutex lock_;
  std::set<webrtc::AudioMixer::Source*> sources_;
  std::atomic<bool> running_{true};
  std::atomic<int> normal_frames_{0};
  std::atomic<int> peak_{0};
  std::vector<std::pair<int64_t, int>> pulls_;
  std::thread thread_;
};

// Onsets of white frames at the sink and of tone bursts in the playout, and
// the largest gap between each burst and its nearest frame (ms); -1 when
// fewer than `min_pairs` pairs were seen.
int64_t AvSyncWorstMs(const std::vector<SeenFrame>& frames,
                      const std::vector<std::pair<int64_t, int>>& pulls, size_t min_pairs,
                      size_t* pairs = nullptr);

}  // namespace test
}  // namespace zelk

#endif  // MODULES_MEDIA_PLAYER_MEDIA_PLAYER_TEST_UTIL_H_
