#ifndef CALL_CALL_H_
#define CALL_CALL_H_

#include <cstdint>
#include <memory>

#include "api/media_types.h"
#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/transport/webrtc_key_value_config.h"
#include "call/audio_receive_stream.h"
#include "call/audio_send_stream.h"
#include "call/audio_state.h"
#include "call/packet_receiver.h"
#include "call/video_receive_stream.h"
#include "call/video_send_stream.h"

namespace webrtc {

class VideoEncoderConfig;

enum class NetworkState { kNetworkUp, kNetworkDown };

// Start, floor and ceiling of the send-side estimate, bits per second.
struct BitrateConstraints {
  int min_bitrate_bps = 30000;
  int start_bitrate_bps = 300000;
  int max_bitrate_bps = -1;  // -1 is no ceiling
};

// The RTP/RTCP media session of one peer connection: its audio and video
// send and receive streams over one transport, with pacing, bandwidth
// estimation and bitrate allocation between them. Lives on the worker
// thread; every operation is called there.
class Call {
 public:
  struct Config {
    BitrateConstraints bitrate_config;
    rtc::scoped_refptr<AudioState> audio_state;
    TaskQueueFactory* task_queue_factory = nullptr;  // not owned, required
    const WebRtcKeyValueConfig* trials = nullptr;    // not owned, may be null
  };

  struct Stats {
    int send_bandwidth_bps = 0;
    int max_padding_bitrate_bps = 0;
    int recv_bandwidth_bps = 0;
    int64_t pacer_delay_ms = 0;
    int64_t rtt_ms = -1;
  };

  static std::unique_ptr<Call> Create(const Config& config);
  virtual ~Call() = default;

  virtual AudioSendStream* CreateAudioSendStream(const AudioSendStream::Config& config) = 0;
  virtual void DestroyAudioSendStream(AudioSendStream* stream) = 0;
  virtual AudioReceiveStream* CreateAudioReceiveStream(const AudioReceiveStream::Config& config) = 0;
  virtual void DestroyAudioReceiveStream(AudioReceiveStream* stream) = 0;
  virtual VideoSendStream* CreateVideoSendStream(VideoSendStream::Config config,
                                                 const VideoEncoderConfig& encoder_config) = 0;
  virtual void DestroyVideoSendStream(VideoSendStream* stream) = 0;
  virtual VideoReceiveStream* CreateVideoReceiveStream(VideoReceiveStream::Config config) = 0;
  virtual void DestroyVideoReceiveStream(VideoReceiveStream* stream) = 0;

  // Where the transport hands decrypted RTP and RTCP.
  virtual PacketReceiver* Receiver() = 0;

  virtual Stats GetStats() const = 0;
  virtual void SignalChannelNetworkState(cricket::MediaType media, NetworkState state) = 0;
  // Bytes of transport overhead (IP, UDP, SRTP) per packet.
  virtual void OnTransportOverheadChanged(cricket::MediaType media, int transport_overhead_per_packet) = 0;
  // A packet with this transport-wide sequence number left the socket.
  virtual void OnSentPacket(int64_t packet_id, int64_t send_time_ms) = 0;
  virtual void SetBitrateConstraints(const BitrateConstraints& constraints) = 0;
};

}  // namespace webrtc

#endif  // CALL_CALL_H_
