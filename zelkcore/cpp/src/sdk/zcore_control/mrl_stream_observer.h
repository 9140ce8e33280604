#ifndef SDK_ZCORE_CONTROL_MRL_STREAM_OBSERVER_H_
#define SDK_ZCORE_CONTROL_MRL_STREAM_OBSERVER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/zcore_control/bean/mrl_stream_info.h"
#include "sdk/zcore_webrtc/mrl_connection_state.h"

namespace zelk {

// What a stream tells its room-level client. Called on the stream's thread,
// except the four encoded-data operations, which come from the platform's
// media threads. A stream whose notifications are muted calls none of them.
// An observer may call back into the stream from any of its operations on
// the stream's thread: the stream holds no lock while it calls.
class MrlStreamObserver {
 public:
  virtual void OnFirstAudioFrame(const std::string& user_id) = 0;
  // `stream_type`: 0 camera, 1 screen, 2 file; `elapsed_ms`: since the
  // last publish, subscribe or restart.
  virtual void OnFirstVideoFrameDecoded(const std::string& user_id, int32_t stream_type,
                                        int32_t width, int32_t height, int32_t elapsed_ms) = 0;
  // `stream_type`: 0 camera, 1 screen, 2 file; `value`: the sender's flag
  // for the frame (1 or 0).
  virtual void OnSendFirstLocalVideoFrame(int32_t stream_type, int32_t value) = 0;
  virtual void OnSendFirstLocalAudioFrame() = 0;
  virtual void OnUserVideoAvailable(const std::string& user_id, int32_t stream_type,
                                    bool available) = 0;
  virtual void OnUserAudioAvailable(const std::string& user_id, bool available) = 0;
  virtual void OnRecvSEIMsg(const std::string& user_id, const std::string& message,
                            int32_t length) = 0;
  // The media server switched the stream's video on or off.
  virtual void OnVideoSwitch(const std::string& user_id, bool enabled, bool is_local) = 0;

  // Encoded-data hooks; any thread. The room-level client takes none.
  virtual void OnLocalEncodedDataEvent(const std::string& user_id, int32_t stream_type,
                                       int32_t value) {
    (void)user_id, (void)stream_type, (void)value;
  }
  virtual void OnLocalEncodedDataNotice(const std::string& user_id, int32_t stream_type) {
    (void)user_id, (void)stream_type;
  }
  virtual void OnRemoteEncodedVideoFrame(const std::string& user_id, int32_t stream_type,
                                         const uint8_t* data, size_t size, int64_t timestamp_ms,
                                         bool key_frame, int32_t layer) {
    (void)user_id, (void)stream_type, (void)data, (void)size, (void)timestamp_ms, (void)key_frame,
        (void)layer;
  }
  virtual void OnRemoteEncodedAudioFrame(const std::string& user_id, const uint8_t* data,
                                         size_t size, int64_t timestamp_ms) {
    (void)user_id, (void)data, (void)size, (void)timestamp_ms;
  }

  // An offer to send ("publishStream" or "subscribeStream"); its answer
  // comes back through MrlStream::OnSetAnswer with the same `sdp_session`.
  virtual void OnStartStreamConnect(bool is_local, const std::string& stream_id,
                                    const MrlStreamInfo& info, const std::string& offer,
                                    uint32_t sdp_session) = 0;
  // The stream stopped: "unpublishStream" or "unsubscribeStream".
  virtual void OnStopStreamConnect(const std::string& stream_id, bool is_local) = 0;
  // A "controlStream" to send. When the server refuses it, the client hands
  // the three counters back to MrlStream::FallbackControl.
  virtual void OnControlStream(const std::string& user_id, const std::string& stream_id,
                               int32_t stream_type, bool audio_enable, bool video_enable,
                               int32_t video_profile, bool audio_changed, bool video_changed,
                               bool profile_changed, int32_t audio_seq, int32_t video_seq,
                               int32_t profile_seq) = 0;
  // Failed, Disconnected or Connected of the media connection. A connection
  // that can no longer complete (its remote description failed) is
  // reported Failed as well.
  virtual void OnConnectionStateChanged(const std::string& user_id, const std::string& stream_id,
                                        bool is_local, ConnectionState state,
                                        const std::string& remote_address) = 0;

  virtual ~MrlStreamObserver() = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_STREAM_OBSERVER_H_
