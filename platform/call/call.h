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
#include "call/flexfec_receive_stream.h"
#include "call/packet_receiver.h"
#include "call/video_receive_stream.h"
#include "call/video_send_stream.h"
#include "api/peer_connection_added_settings.h"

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
// thread; every operation is called there. The system's added operations
// (PeerConnectionAddedTarget) reach its streams from here, and the values
// it keeps are given to streams made later.
class Call : public PeerConnectionAddedTarget {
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
    // Datagrams the receiver dropped: unparsable RTP, RTP of an SSRC no
    // stream takes, and unparsable RTCP.
    uint64_t rtp_packets_malformed = 0;
    uint64_t rtp_packets_unknown_ssrc = 0;
    uint64_t rtcp_packets_malformed = 0;
  };

  // On the worker thread (rtc::Thread::Current()), which runs its timers.
  static std::unique_ptr<Call> Create(const Config& config);
  ~Call() override = default;

  virtual AudioSendStream* CreateAudioSendStream(const AudioSendStream::Config& config) = 0;
  virtual void DestroyAudioSendStream(AudioSendStream* stream) = 0;
  virtual AudioReceiveStream* CreateAudioReceiveStream(const AudioReceiveStream::Config& config) = 0;
  virtual void DestroyAudioReceiveStream(AudioReceiveStream* stream) = 0;
  virtual VideoSendStream* CreateVideoSendStream(VideoSendStream::Config config,
                                                 const VideoEncoderConfig& encoder_config) = 0;
  virtual void DestroyVideoSendStream(VideoSendStream* stream) = 0;
  virtual VideoReceiveStream* CreateVideoReceiveStream(VideoReceiveStream::Config config) = 0;
  virtual void DestroyVideoReceiveStream(VideoReceiveStream* stream) = 0;
  // The FEC (FlexFEC or CRs FEC) on its own SSRC of a media stream received
  // here; what it rebuilds is received as if from the network. A Call that
  // takes no FEC makes none.
  virtual FlexfecReceiveStream* CreateFlexfecReceiveStream(const FlexfecReceiveStream::Config& config) {
    (void)config;
    return nullptr;
  }
  virtual void DestroyFlexfecReceiveStream(FlexfecReceiveStream* stream) { (void)stream; }

  // Where the transport hands decrypted RTP and RTCP.
  virtual PacketReceiver* Receiver() = 0;

  virtual Stats GetStats() const = 0;
  virtual void SignalChannelNetworkState(cricket::MediaType media, NetworkState state) = 0;
  // Bytes of transport overhead (IP, UDP, SRTP) per packet.
  virtual void OnTransportOverheadChanged(cricket::MediaType media, int transport_overhead_per_packet) = 0;
  // A packet with this transport-wide sequence number left the socket.
  virtual void OnSentPacket(int64_t packet_id, int64_t send_time_ms) = 0;
  virtual void SetBitrateConstraints(const BitrateConstraints& constraints) = 0;
  // Hands video adaptation to the user (true) or back to the system: the
  // bitrate allocator takes it as its SVC value and every video send
  // stream is told.
  virtual void SetUserControlAdaption(bool user_control) { (void)user_control; }
};

}  // namespace webrtc

#endif  // CALL_CALL_H_
