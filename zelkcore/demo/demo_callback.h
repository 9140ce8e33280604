/*
 * Receives what the engine reports, keeps a record of it and passes a few results on to the run.
 * One object takes on six engine interfaces, so Side registers the same pointer in each role.
 * Callbacks may come on other threads while the run's main loop reads the last statistics and the
 * peak volume, which is why a mutex and an atomic stand beside those fields. Side mostly learns of
 * results by looking up callback names in the journal; the two hooks serve what must be answered
 * at once.
 */
#ifndef ZELKCORE_DEMO_DEMO_CALLBACK_H_
#define ZELKCORE_DEMO_DEMO_CALLBACK_H_

// The demo's receiver of every engine callback: each one goes to the
// journal with its thread; the few the run reacts to also reach hooks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "demo_journal.h"
#include "zelkcore.h"

namespace zelk {
namespace demo {

// The figures of the last statistics callback, for the per-second line.
struct LastStatistics {
  // Until statistics arrive the struct holds these defaults, and the per-second line then prints
  // zeros. That line shows rtt in milliseconds, the losses in percent and the rates in kbit/s.
  int64_t t_ms = -1;
  uint32_t rtt = 0;
  uint32_t upload_loss = 0;
  uint32_t download_loss = 0;
  int send_kbps = 0;
  int recv_kbps = 0;
};

// Side owns this object through a unique_ptr and hands the engine raw pointers to it, so it has to
// live until the engine instance is destroyed. Side::Run destroys the instance before Side's
// members go.
class DemoCallback : public ZELKCoreCallback,
                     public ZELKCoreVTCallback,
                     public ZELKCoreMediaPlayerObserver,
                     public ZELKCoreMusicPlayObserver,
                     public ZELKCoreLogCallback,
                     public ZELKCoreDeviceMetricsProvider {
 public:
  // `log` receives the engine's log lines (not owned, may be null).
  DemoCallback(Journal* journal, FILE* log) : journal_(journal), log_(log) {}

  // Hooks, set before the engine can call; run on the callback's thread.
  std::function<void(const std::string& user, int stream_type, bool available)> on_video;
  // Side sets peer_left_ from this hook, and the side that leaves second waits for that flag
  // before it exits the room.
  std::function<void(const std::string& user)> on_remote_leave;

  // Returns by value, so the caller prints from its own copy while later callbacks go on.
  LastStatistics last_statistics() const;
  int peak_volume() const { return peak_volume_.load(); }

  // ZELKCoreCallback.
  void OnError(int32_t code, const char* message) override;
  void OnWarning(int32_t code, const char* message) override;
  // Side::Start polls the journal for this name and reads the `result` argument: zero or more
  // means the room was entered, a negative value that it was not.
  void OnEnterRoom(int32_t result) override;
  void OnSyncRoom() override;
  // Side::Leave waits up to 5 s for this name in the journal before it closes the data channel and
  // uninitializes the engine.
  void OnExitRoom(int32_t reason) override;
  void OnSwitchRole(int32_t code, const char* message) override;
  void OnQueryUser(const char** queried, int32_t queried_count, const char** returned,
                   int32_t returned_count) override;
  void OnRecvCustomCmdMsg(const char* user_id, int32_t cmd_id, int32_t seq, const char* message,
                          int32_t length) override;
  void OnMissCustomCmdMsg(const char* user_id, int32_t cmd_id, int32_t error_code,
                          int32_t missed) override;
  void OnRecvSEIMsg(const char* user_id, const char* message, int32_t length) override;
  // The main loop compares how often this name and OnRemoteUserLeaveRoom stand in the journal to
  // tell whether the peer is present, so renaming either entry would break that test.
  void OnRemoteUserEnterRoom(const char* user_id) override;
  void OnRemoteUserLeaveRoom(const char* user_id, int32_t reason) override;
  void OnUserVideoAvailable(const char* user_id, bool available) override;
  void OnUserSubStreamAvailable(const char* user_id, bool available) override;
  void OnUserAudioAvailable(const char* user_id, bool available) override;
  void OnLocalVideoFallback(bool fallback) override;
  void OnRemoteVideoFallback(const char* user_id, bool fallback) override;
  void OnControlStreamFailed(const char* user_id, int32_t stream_type, int32_t control_type,
                             bool mute) override;
  void OnFirstAudioFrame(const char* user_id) override;
  void OnFirstVideoFrameDecoded(const char* user_id, int32_t stream_type, int32_t width,
                                int32_t height) override;
  void OnSendFirstLocalVideoFrame(int32_t stream_type) override;
  void OnSendFirstLocalAudioFrame() override;
  void OnUserVideoSizeChanged(const char* user_id, int32_t stream_type, int32_t width,
                              int32_t height) override;
  void OnStatistics(const ZELKCoreStatistics& statistics) override;
  void OnConnectionLost() override;
  void OnTryToReconnect() override;
  void OnConnectionRecovery() override;
  void OnUserVoiceVolume(const ZELKCoreVolumeInfo* entries, int32_t count,
                         int32_t total_volume) override;
  void OnScreenCaptureStarted() override;
  void OnScreenCapturePaused(int32_t reason) override;
  void OnScreenCaptureResumed(int32_t reason) override;
  void OnScreenCaptureStoped(int32_t reason) override;
  void OnNetworkQuality(int32_t count, const ZELKCoreCollectionQuality* entries) override;

  // ZELKCoreVTCallback.
  void OnVTResult(ZELKCoreVTResultType type, const char* text, int32_t code,
                  const char* message) override;

  // ZELKCoreMediaPlayerObserver: states, events and stream facts; the
  // progress reports are left out.
  void OnPlayerStateChanged(int32_t player_id, int32_t state, int32_t reason,
                            const char* message) override;
  // The music observer's progress has the same slot: both are ignored.
  void OnPlayProgress(int32_t, int64_t, int64_t) override {}
  void OnPlayBufferUpdated(int32_t, int64_t) override {}
  void OnPlayerEvent(int32_t player_id, int32_t event, int64_t value,
                     const char* message) override;
  void OnPlayerMediaStats(int32_t, const ZELKCoreMediaPlayerStats&) override {}
  void OnStreamInfo(int32_t player_id, const ZELKCoreMediaPlayerStreamInfo& info) override;

  // ZELKCoreMusicPlayObserver.
  void OnStart(int32_t music_id, int32_t error_code) override;
  void OnComplete(int32_t music_id, int32_t error_code) override;

  // ZELKCoreLogCallback.
  bool IsVerboseLogEnabled() override { return false; }
  void OnLog(const std::string& text, int level, const std::string& tag) override;

  // ZELKCoreDeviceMetricsProvider: a quiet machine on a wired network.
  int32_t GetAppCpu() override { return 5; }
  // The figures are constants, so what the engine gets does not depend on the real load of the
  // host.
  int32_t GetAppMemUsage() override { return 100; }
  int32_t GetSysCpu() override { return 10; }
  int32_t GetMemUsage() override { return 1000; }
  int32_t GetWifiStrength() override { return 0; }
  std::string GetNetworkType() override { return "ethernet"; }
  std::string GetVideoRenderStates(const std::string&, int32_t) override { return ""; }

 private:
  Journal* const journal_;
  // Side opens this file and closes it only after the engine instance is destroyed; it is null
  // when the open failed.
  FILE* const log_;
  std::mutex log_mu_;
  // Mutable because the const getter last_statistics() has to be able to lock it.
  mutable std::mutex stats_mu_;
  LastStatistics last_;
  uint64_t last_sent_ = 0, last_received_ = 0;
  int64_t last_bytes_t_ms_ = -1;
  std::atomic<int> peak_volume_{0};
};

}  // namespace demo
}  // namespace zelk

#endif  // ZELKCORE_DEMO_DEMO_CALLBACK_H_
