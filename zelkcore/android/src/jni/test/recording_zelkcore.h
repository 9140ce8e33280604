/*
 * Declares an engine for tests that carries nothing out and remembers what it was asked to do.
 * Calls an application makes, on the engine or on the two manager objects it hands out, end in
 * Record, which appends a line to a list behind a mutex; a test drains that list with TakeCalls.
 * Callbacks passed to some of the setters are kept as plain pointers, and getters return them so
 * that the test can send events back to the code that registered them. The engine's internal
 * notification methods are empty or return 0 and leave no trace in the list.
 */
#ifndef ZELKCORE_ANDROID_JNI_TEST_RECORDING_ZELKCORE_H_
#define ZELKCORE_ANDROID_JNI_TEST_RECORDING_ZELKCORE_H_

#include <mutex>
#include <string>
#include <vector>

#include "zelkcore.h"

namespace zelk {
namespace test {

// Records every operation of the three interfaces the natives call, with
// its arguments as text, in call order. Integer results are kResult so a
// test tells them from the natives' own no-engine values.
class RecordingZELKCore : public ZELKCore {
 public:
  // The int32_t answer of the recorded operations, volume getters included. It differs from the 0
  // that the unrecorded methods further down return.
  static constexpr int32_t kResult = 7;
  // The int64_t answer, used for times, positions and durations. Being different from kResult, it
  // shows which kind of getter a value came from.
  static constexpr int64_t kResult64 = 7007;

  // With false, GetAudioEffectManager and GetMediaPlayerManager return null, which lets a test
  // exercise callers that get no manager. The choice holds for the object's whole life.
  explicit RecordingZELKCore(bool with_managers);

  // Returns the lines gathered since the previous call and clears them, so a test can discard
  // setup calls by taking them once before the step it checks.
  std::vector<std::string> TakeCalls();

  // What the engine was handed, for driving it as the engine would.
  ZELKCoreCallback* callback() const { return callback_; }
  // Like the other getters here, returns null until the matching setter has run, then the last
  // pointer passed. The read does not take mutex_, so a test that sets on one thread and reads on
  // another has to order the two itself.
  ZELKCoreDeviceMetricsProvider* metrics() const { return metrics_; }
  ZELKCoreVTCallback* vt_callback() const { return vt_callback_; }
  ZELKCoreLogCallback* log_callback() const { return log_callback_; }
  ZELKCoreAudioFrameCallback* audio_frame_callback() const { return audio_frame_callback_; }
  ZELKCoreMusicPlayObserver* music_observer() const { return music_observer_; }
  ZELKCoreMediaPlayerObserver* player_observer() const { return player_observer_; }

  // From here to SetLogCallback, each method appends one line with its name and arguments.
  // override ties the signatures to the base class, so a parameter type changed there stops the
  // build instead of leaving a method that is never called.
  void SetCallback(ZELKCoreCallback* callback) override;
  void SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider) override;
  int32_t RequestVT(const ZELKCoreVTParams* params, ZELKCoreVTCallback* callback) override;
  bool Initialize(const ZELKCoreGlobalConfig* config) override;
  bool Initialize(const ZELKCoreGlobalConfig* config, ZELKCoreMediaOption* option) override;
  void UnInitialize() override;
  int32_t CreateDataChannel() override;
  void DestroyDataChannel() override;
  int32_t SendDataByDC(const char* data, int32_t length) override;
  void SendLogReport(const char* text, int32_t length, int32_t level, int32_t module, int32_t type) override;
  void SdkErrorReport(int32_t code, const char* message, int32_t message_length, const char* extra, int32_t extra_length) override;
  int32_t CallExperimentalAPI(const char* json) override;
  int32_t EnterRoom(const ZELKCoreRoomParams* params) override;
  void ExitRoom() override;
  int32_t SwitchRole(int32_t role) override;
  int32_t SetDefaultStreamRecvMode(bool auto_recv_audio, bool auto_recv_video) override;
  int32_t SwitchRoom() override;
  int32_t ConnectOtherRoom(const char* room_id, const char* user_id) override;
  int32_t DisconnectOtherRoom() override;
  // When data is not null and length is not negative, one byte beyond length is read as well, to
  // see whether a NUL follows. SendSEIMsg does the same; SendDataByDC stops at length.
  bool SendCustomCmdMsg(int32_t cmd_id, const char* data, int32_t length, bool reliable, bool ordered) override;
  bool SendSEIMsg(const char* data, int32_t length, int32_t repeat_count) override;
  int32_t StartLocalPreview(webrtc::VideoTrackSourceInterface* source, ZELKCoreVideoSink* view) override;
  int32_t UpdateVideoSource(int32_t stream_type, webrtc::VideoTrackSourceInterface* source) override;
  void StopLocalPreview() override;
  int32_t MuteLocalVideo(int32_t stream_type, bool mute) override;
  void SetVideoMuteImage(const ZELKCoreImageBuffer* image, int32_t fps) override;
  int32_t StartRemoteView(const char* user_id, int32_t stream_type, ZELKCoreVideoSink* view) override;
  void StopRemoteView(const char* user_id, int32_t stream_type) override;
  void StopAllRemoteView() override;
  int32_t MuteRemoteVideoStream(const char* user_id, int32_t stream_type, bool mute) override;
  int32_t MuteAllRemoteVideoStreams(bool mute) override;
  void SetVideoEncoderParam(const ZELKCoreVideoEncParam* params) override;
  void SetNetworkQosParam(const ZELKCoreNetworkQosParam* params) override;
  void SetVideoEncoderRotation(int32_t rotation) override;
  void SetVideoEncoderMirror(bool mirror) override;
  void EnableSmallVideoStream(bool enable, const ZELKCoreVideoEncParam* params) override;
  void SetRemoteVideoStreamType(const char* user_id, int32_t stream_type) override;
  void SetVideoFallbackEnable(bool enable) override;
  void SetVideoSvcEnable(bool enable, int32_t stream_type) override;
  // All width x height x 4 bytes of a non-null data are summed, so a 2 x 2 image has to supply 16
  // bytes.
  void SetWaterMark(int32_t stream_type, const uint8_t* data, int32_t src_type, int32_t width, int32_t height, bool preview, float x, float y, float w) override;
  void StartLocalAudio(int32_t quality) override;
  void StopLocalAudio() override;
  void MuteLocalAudio(bool mute) override;
  void MuteRemoteAudio(const char* user_id, bool mute) override;
  void MuteAllRemoteAudio(bool mute) override;
  void SetRemoteAudioVolume(const char* user_id, int32_t volume) override;
  void SetAudioCaptureVolume(int32_t volume) override;
  int32_t GetAudioCaptureVolume() override;
  void SetAudioPlayoutVolume(int32_t volume) override;
  int32_t GetAudioPlayoutVolume() override;
  void EnableAudioVolumeEvaluation(int32_t interval_ms, bool enable_vad) override;
  void Reserved1() override;
  void Reserved2() override;
  void Reserved3() override;
  void Reserved4() override;
  void Reserved5() override;
  void EnableVoiceEarMonitor(bool enable) override;
  void SetVoiceEarMonitorVolume(int32_t volume) override;
  void EnableFakeAudioSourcePlay(bool enable) override;
  void StartScreenCapture(int32_t stream_type, const ZELKCoreVideoEncParam* params, webrtc::VideoTrackSourceInterface* source, ZELKCoreVideoSink* view) override;
  void StopScreenCapture() override;
  void PauseScreenCapture() override;
  void ResumeScreenCapture() override;
  void SetSubStreamEncoderParam(const ZELKCoreVideoEncParam* params) override;
  void EnableCustomVideoCapture(int32_t stream_type, bool enable, webrtc::VideoTrackSourceInterface* source) override;
  void SendCustomVideoData(int32_t stream_type, const ZELKCoreVideoFrame* frame) override;
  void EnableCustomAudioCapture(bool enable) override;
  void Reserved6() override;
  void EnableMixExternalAudioFrame(bool publish, bool playout) override;
  // The provider is noted in the list but not kept, so no getter offers it.
  void SetMixExternalAudioProvider(ZELKCoreExternalAudioProvider* provider) override;
  int32_t MixExternalAudioFrame(ZELKCoreAudioFrame* frame) override;
  void SetMixExternalAudioVolume(int32_t publish_volume, int32_t playout_volume) override;
  int64_t GetCurrentTimeMs() override;
  int32_t SetLocalVideoRenderCallback(int32_t pixel_format, int32_t buffer_type, ZELKCoreVideoRenderCallback* callback) override;
  int32_t SetRemoteVideoRenderCallback(const char* user_id, int32_t pixel_format, int32_t buffer_type, ZELKCoreVideoRenderCallback* callback) override;
  int32_t SetAudioFrameCallback(ZELKCoreAudioFrameCallback* callback) override;
  int32_t Reserved7() override;
  int32_t Reserved8() override;
  int32_t Reserved9() override;
  int32_t Reserved10() override;
  void Reserved11() override;
  int32_t Reserved12() override;
  void Reserved13() override;
  int32_t Reserved14() override;
  void Reserved15() override;
  void Reserved16() override;
  void Reserved17() override;
  void Reserved18() override;
  void Reserved19() override;
  void Reserved20() override;
  void Reserved21() override;
  ZELKCoreAudioEffectManager* GetAudioEffectManager() override;
  ZELKCoreMediaPlayerManager* GetMediaPlayerManager() override;
  void SetLogLevel(int32_t level) override;
  void SetLogCallback(ZELKCoreLogCallback* callback) override;
  // The engine's own observers: not the application's to call.
  int32_t StartMediaPlayer(int32_t player_id) override { return 0; }
  // The methods from StartMediaPlayer to OnNetProbeResult never reach Record, so an expected list
  // must not name them.
  int32_t StopMediaPlayer(int32_t player_id) override { return 0; }
  int32_t PlayerMuteLocalVideo(int32_t player_id, bool mute) override { return 0; }
  void UpdatePlayerEncParam(int32_t player_id, int32_t width, int32_t height, int32_t fps, int32_t bitrate) override {}
  void OnSnifferFailed(MrlSniffer* sniffer, int32_t code, const std::string& message, const std::string& server) override {}
  void OnConnectLost() override {}
  void OnTryToReConnect() override {}
  void OnReConnectComplete() override {}
  void OnError(int32_t code, const std::string& message) override {}
  void OnEnterRoomSucceed(uint32_t elapsed_ms, MrlClient* client) override {}
  void OnEnterRoomFailed(const std::string& client_id, int32_t code, const std::string& message) override {}
  void OnSyncRoom() override {}
  void OnExitRoom(const std::string& client_id, int32_t reason) override {}
  void OnQueryUser(const std::vector<std::string>& queried_ids, const std::vector<std::string>& returned_ids) override {}
  void OnRoomRecoverFailed(const std::string& client_id, int32_t code, const std::string& message) override {}
  void OnRemoteUserEnterRoom(const std::string& room_id, const std::string& user_id) override {}
  void OnRemoteUserExitRoom(const std::string& room_id, const std::string& user_id, int32_t reason) override {}
  void OnFirstAudioFrame(const std::string& user_id) override {}
  void OnFirstVideoFrameDecoded(const std::string& user_id, int32_t stream_type, int32_t width, int32_t height, int32_t elapsed_ms) override {}
  void OnSendFirstLocalVideoFrame(int32_t api_video_stream_type) override {}
  void OnSendFirstLocalAudioFrame() override {}
  void OnUserVideoAvailable(const std::string& user_id, int32_t stream_type, bool available) override {}
  void OnUserAudioAvailable(const std::string& user_id, bool available) override {}
  void OnControlStreamFailed(const std::string& user_id, int32_t stream_type, int32_t control_type, bool enable) override {}
  void OnRecvCustomCmdMsg(const std::string& user_id, int32_t command_id, int32_t seq, const std::string& text, int32_t length) override {}
  void OnRecvSEIMsg(const std::string& user_id, const std::string& message, int32_t length) override {}
  void OnVideoSwitch(const std::string& user_id, bool enabled, bool is_local) override {}
  void OnReserved1() override {}
  void OnReserved2() override {}
  void OnReserved3() override {}
  void OnReserved4() override {}
  void OnNetProbeResult(const std::string& ip, const std::string& report) override {}
 private:
  // Audio effect side of the recorder. Its only state is the back pointer: text goes to the outer
  // object's list and the observer to music_observer_, so calls here and on the engine keep their
  // relative order.
  class Effects : public ZELKCoreAudioEffectManager {
   public:
    // Only stores the pointer. It runs while the outer object is still being built, before mutex_
    // and calls_ exist, so calling Record from here would use members that have not been
    // constructed.
    explicit Effects(RecordingZELKCore* core) : core_(core) {}
    ~Effects() override = default;
    void SetMusicObserver(int32_t music_id, ZELKCoreMusicPlayObserver* observer) override;
    void StartPlayMusic(const ZELKCoreAudioMusicParam& param) override;
    void StopPlayMusic(int32_t music_id) override;
    void PausePlayMusic(int32_t music_id) override;
    void ResumePlayMusic(int32_t music_id) override;
    void SetAllMusicVolume(int32_t volume) override;
    void SetMusicPublishVolume(int32_t music_id, int32_t volume) override;
    void SetMusicPlayoutVolume(int32_t music_id, int32_t volume) override;
    int64_t GetMusicCurrentPosInMS(int32_t music_id) override;
    int64_t GetMusicDurationInMS(const char* path) override;
    void SeekMusicToPosInTime(int32_t music_id, int32_t position_ms) override;
    void SetMusicPitch(int32_t music_id, float pitch) override;
    void SetMusicSpeedRate(int32_t music_id, float speed_rate) override;
    void SetMusicScratchSpeedRate(int32_t music_id, float speed_rate) override;

   private:
    // Names the object that contains this one. The mutex keeps the outer class from being copied
    // or moved, so the pointer cannot end up referring to a different recorder.
    RecordingZELKCore* const core_;
  };

  // Media player side, built the same way as Effects. Results are kResult, or kResult64 for
  // position and duration, whatever the player_id; no player has to be opened first.
  class Players : public ZELKCoreMediaPlayerManager {
   public:
    explicit Players(RecordingZELKCore* core) : core_(core) {}
    ~Players() override = default;
    int32_t SetObserver(ZELKCoreMediaPlayerObserver* observer) override;
    int32_t SetVideoView(int32_t player_id,
                         rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override;
    int32_t Open(const ZELKCoreMediaPlayerSource& source) override;
    int32_t Play(int32_t player_id) override;
    int32_t Stop(int32_t player_id) override;
    int32_t Seek(int32_t player_id, int64_t position_ms) override;
    int32_t Pause(int32_t player_id) override;
    int32_t Resume(int32_t player_id) override;
    int32_t MuteAudio(int32_t player_id, bool mute) override;
    int32_t SetAllAudioVolume(int32_t player_id, int32_t volume) override;
    int32_t SetAudioPublishVolume(int32_t player_id, int32_t volume) override;
    int32_t SetAudioPlayoutVolume(int32_t player_id, int32_t volume) override;
    int64_t GetCurrentPlayPosInMS(int32_t player_id) override;
    int64_t GetDurationInMS(int32_t player_id) override;
    int32_t SetAudioPitch(int32_t player_id, float pitch) override;
    int32_t SetPlaybackSpeed(int32_t player_id, float speed) override;
    int32_t SetCacheDir(int32_t player_id, const char* path) override;

   private:
    RecordingZELKCore* const core_;
  };

  // Effects and Players can call this although it is private, since nested classes have access to
  // the outer class. It takes mutex_, which is not recursive, so it must not be called with that
  // lock held.
  void Record(const std::string& call);

  const bool with_managers_;
  // The managers are members, not heap objects: they live and die with the recorder, and the
  // getters hand out their addresses.
  Effects effects_{this};
  Players players_{this};
  // Guards calls_ and nothing else; the pointers below are written and read without it.
  std::mutex mutex_;
  std::vector<std::string> calls_;
  // This and the observer pointers after it are borrowed: each is written by one setter, and this
  // class neither calls nor deletes it.
  ZELKCoreCallback* callback_ = nullptr;
  ZELKCoreDeviceMetricsProvider* metrics_ = nullptr;
  ZELKCoreVTCallback* vt_callback_ = nullptr;
  ZELKCoreLogCallback* log_callback_ = nullptr;
  ZELKCoreAudioFrameCallback* audio_frame_callback_ = nullptr;
  ZELKCoreMusicPlayObserver* music_observer_ = nullptr;
  ZELKCoreMediaPlayerObserver* player_observer_ = nullptr;
  // Set by the Initialize overload that takes a media option, when that option is not null. The
  // values are assigned by position, so reordering these members would swap the threads without a
  // compile error.
  struct Threads {
    rtc::Thread* signaling = nullptr;
    rtc::Thread* network = nullptr;
    rtc::Thread* worker = nullptr;
  } option_threads_;
};

}  // namespace test
}  // namespace zelk

#endif  // ZELKCORE_ANDROID_JNI_TEST_RECORDING_ZELKCORE_H_
